/*
 * Turns the settings record into a fixed byte image and back, and stores that image scrambled in
 * the settings file. buildSettingsImage lays the record out as bytes. saveSettings compares that
 * image with savedImage_ and writes the scrambled, padded image only when the two differ.
 * loadSettings unscrambles the file into savedImage_ and fills phoneSettings from it, correcting
 * device and volume values that are out of range. savedImage_ keeps the uncorrected bytes, so any
 * corrected value makes the next save rewrite the file.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/narrow_text.h"
#include "protocol/scramble.h"

namespace zundial::settings {
namespace {

constexpr std::size_t accountAt = 0;
constexpr std::size_t callerIdAt = 24;
constexpr std::size_t textSlot = 24;
constexpr std::size_t accountTypeAt = 48;
constexpr std::size_t micDeviceAt = 49;
constexpr std::size_t speakerDeviceAt = 50;
constexpr std::size_t speakerVolumeAt = 51;
constexpr std::size_t micVolumeAt = 52;
constexpr std::size_t storedImageBytes = 53;  // bytes 53 and 54 are reserved and stay zero
constexpr std::size_t fileReadLength = settingsImageLength + 2;

// A stored byte with its high bit set, which would be a negative device, becomes device 0: 0xff
// gives 0, while 3 stays 3.
std::int8_t correctedDevice(std::uint8_t stored) {
    return (stored & 0x80) != 0 ? 0 : static_cast<std::int8_t>(stored);
}

// Volumes outside 10..100 become 50. A stored 5 gives 50, a stored 200 reads as -56 and also gives
// 50, and 100 stays 100.
std::int8_t correctedVolume(std::uint8_t stored) {
    auto volume = static_cast<std::int8_t>(stored);
    return (volume < 10 || volume > 100) ? 50 : volume;
}

// textAt reads at most 23 bytes of the 24-byte slot, so a slot without a terminating zero still
// ends inside its own slot.
std::u16string textAt(const SettingsImage& image, std::size_t at) {
    const char* text = reinterpret_cast<const char*>(image.data() + at);
    return platform::fromNarrow(std::string_view(text, strnlen(text, textSlot - 1)));
}

}  // namespace

SettingsImage buildSettingsImage(const PhoneSettings& settings) {
    SettingsImage image{};
    platform::toNarrow(settings.account, reinterpret_cast<char*>(image.data() + accountAt),
                       textSlot);
    platform::toNarrow(settings.callerId, reinterpret_cast<char*>(image.data() + callerIdAt),
                       textSlot);
    image[accountTypeAt] = settings.accountType;
    image[micDeviceAt] = static_cast<std::uint8_t>(settings.micDevice);
    image[speakerDeviceAt] = static_cast<std::uint8_t>(settings.speakerDevice);
    image[speakerVolumeAt] = static_cast<std::uint8_t>(settings.speakerVolume);
    image[micVolumeAt] = static_cast<std::uint8_t>(settings.micVolume);
    return image;
}

std::filesystem::path defaultSettingsDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. Without HOME, the directory becomes /.config/zundial.
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "zundial";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".config" / "zundial";
}

SettingsFile::SettingsFile(std::filesystem::path directory, platform::RandomGenerator& random,
                           platform::Clock& clock)
    : directory_(std::move(directory)), random_(random), clock_(clock) {}

void SettingsFile::loadSettings() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    phoneSettings = PhoneSettings{};
    savedImage_.fill(0);

    int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;  // no file yet: the defaults stand
    }
    std::uint8_t wire[fileReadLength] = {};
    std::size_t got = 0;
    while (got < fileReadLength) {
        ssize_t n = ::read(fd, wire + got, fileReadLength - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    clock_.sleepMs(100);
    ::close(fd);

    // A short file leaves the image bytes it does not reach at zero.
    std::uint8_t plain[fileReadLength - 1] = {};
    protocol::unscrambleBlock(plain, wire, got);
    // A full 57-byte file gives 55 plain bytes, of which 53 are copied. A file of 2 bytes or fewer
    // leaves the image all zero: both texts come out empty, the devices 0, the volumes 50, and the
    // account type stays 0.
    std::size_t plainBytes = got > 2 ? got - 2 : 0;
    std::memcpy(savedImage_.data(), plain, std::min(plainBytes, storedImageBytes));

    phoneSettings.callerId = textAt(savedImage_, callerIdAt);
    phoneSettings.account = textAt(savedImage_, accountAt);
    phoneSettings.accountType = savedImage_[accountTypeAt];
    phoneSettings.micDevice = correctedDevice(savedImage_[micDeviceAt]);
    phoneSettings.speakerDevice = correctedDevice(savedImage_[speakerDeviceAt]);
    phoneSettings.speakerVolume = correctedVolume(savedImage_[speakerVolumeAt]);
    phoneSettings.micVolume = correctedVolume(savedImage_[micVolumeAt]);
}

void SettingsFile::saveSettings() {
    SettingsImage image = buildSettingsImage(phoneSettings);
    if (image == savedImage_) {
        return;
    }
    // The capacity is 64 bytes: 55 image bytes, 2 header bytes and a tail of up to 7 bytes.
    std::uint8_t wire[settingsImageLength + 2 + 7];
    std::size_t length = protocol::scrambleBlock(wire, image.data(), image.size(), random_);
    // A tail of n copied bytes that carries nothing and is never read.
    std::size_t tail = static_cast<std::size_t>(random_.next() & 7);
    std::memmove(wire + length, wire + tail, tail);
    length += tail;
    // Only a file that was written in full counts as saved; a failed save is tried again at the
    // next save.
    if (writeFile(wire, length)) {
        savedImage_ = image;
    }
}

bool SettingsFile::writeFile(const std::uint8_t* bytes, std::size_t length) {
    std::error_code ignored;
    // Directory errors are dropped here; only the result of replaceFile decides whether the save
    // counts.
    std::filesystem::create_directories(directory_, ignored);
    return platform::replaceFile(path(), bytes, length, [this] { clock_.sleepMs(100); });
}

}  // namespace zundial::settings
