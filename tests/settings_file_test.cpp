#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fake/virtual_clock.h"
#include "server/scramble.h"
#include "tests/support/temp_dir.h"

namespace zundial::settings {
namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        random.seed(11);
    }

    // A file as another run would have written it, from an image of our making.
    void writeImage(const SettingsImage& image, std::size_t keepBytes = 57) {
        std::uint8_t wire[57];
        server::scrambleBlockWithHeader(wire, image.data(), image.size(), 0x1234);
        std::ofstream(dir.path() / "Zundial.quc", std::ios::binary)
            .write(reinterpret_cast<const char*>(wire), static_cast<std::streamsize>(keepBytes));
    }

    std::vector<char> fileBytes() const {
        std::ifstream in(dir.path() / "Zundial.quc", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    SettingsFile fresh() { return SettingsFile(dir.path(), random, clock); }

    test::TempDir dir;
    platform::RandomGenerator random;
    platform::VirtualClock clock;
};

TEST_F(SettingsFileTest, FirstRunHasDefaultsAndTheFirstSaveWritesTheImage) {
    SettingsFile file = fresh();
    file.loadSettings();
    const PhoneSettings& s = file.phoneSettings;
    EXPECT_EQ(s.account, u"0");
    EXPECT_EQ(s.callerId, u"0");
    EXPECT_EQ(s.accountType, 1);
    EXPECT_EQ(s.micDevice, 0);
    EXPECT_EQ(s.speakerDevice, 0);
    EXPECT_EQ(s.speakerVolume, 50);
    EXPECT_EQ(s.micVolume, 50);

    file.saveSettings();
    std::vector<char> bytes = fileBytes();
    ASSERT_GE(bytes.size(), 57u);
    ASSERT_LE(bytes.size(), 64u);
    std::uint8_t plain[56];
    server::unscrambleBlock(plain, reinterpret_cast<const std::uint8_t*>(bytes.data()), 57);
    SettingsImage image = buildSettingsImage(PhoneSettings{});
    EXPECT_TRUE(std::equal(image.begin(), image.end(), plain));
    std::size_t tail = bytes.size() - 57;
    EXPECT_TRUE(std::equal(bytes.begin() + 57, bytes.end(), bytes.begin() + tail))
        << "the tail repeats the bytes from its own length on";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Zundial.quc.tmp"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

TEST_F(SettingsFileTest, UnchangedRecordIsNotRewritten) {
    PhoneSettings stored;
    stored.account = u"31337";
    stored.speakerVolume = 70;
    writeImage(buildSettingsImage(stored));
    struct stat before {};
    ASSERT_EQ(::stat((dir.path() / "Zundial.quc").c_str(), &before), 0);

    SettingsFile file = fresh();
    file.loadSettings();
    EXPECT_EQ(file.phoneSettings.account, u"31337");
    file.saveSettings();
    struct stat after {};
    ASSERT_EQ(::stat((dir.path() / "Zundial.quc").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(fileBytes().size(), 57u);

    file.phoneSettings.micVolume = 60;
    file.saveSettings();
    SettingsFile reread = fresh();
    reread.loadSettings();
    EXPECT_EQ(reread.phoneSettings.micVolume, 60);
    EXPECT_EQ(reread.phoneSettings.speakerVolume, 70);
}

TEST_F(SettingsFileTest, StoredValuesAreCorrectedOnLoad) {
    struct Case {
        std::uint8_t stored, wantVolume;
    };
    for (Case c : {Case{0, 50}, Case{5, 50}, Case{9, 50}, Case{10, 10}, Case{100, 100},
                   Case{101, 50}, Case{0xC8, 50}}) {
        SCOPED_TRACE(int(c.stored));
        SettingsImage image = buildSettingsImage(PhoneSettings{});
        image[51] = c.stored;
        image[52] = c.stored;
        writeImage(image);
        SettingsFile file = fresh();
        file.loadSettings();
        EXPECT_EQ(file.phoneSettings.speakerVolume, c.wantVolume);
        EXPECT_EQ(file.phoneSettings.micVolume, c.wantVolume);
    }
    for (std::uint8_t device : {0x00, 0x05, 0x7F, 0x80, 0xFF}) {
        SettingsImage image = buildSettingsImage(PhoneSettings{});
        image[49] = device;
        image[50] = device;
        image[48] = 7;  // the account type is taken as it is
        writeImage(image);
        SettingsFile file = fresh();
        file.loadSettings();
        std::int8_t want = device >= 0x80 ? 0 : static_cast<std::int8_t>(device);
        EXPECT_EQ(file.phoneSettings.micDevice, want);
        EXPECT_EQ(file.phoneSettings.speakerDevice, want);
        EXPECT_EQ(file.phoneSettings.accountType, 7);
    }
}

TEST_F(SettingsFileTest, ShortFileLoadsWithItsMissingBytesAsZero) {
    PhoneSettings stored;
    stored.account = u"12345";
    stored.callerId = u"4930";
    writeImage(buildSettingsImage(stored), 2 + 30);  // ends inside the caller id
    SettingsFile file = fresh();
    file.loadSettings();
    EXPECT_EQ(file.phoneSettings.account, u"12345");
    EXPECT_EQ(file.phoneSettings.callerId, u"4930");
    EXPECT_EQ(file.phoneSettings.accountType, 0);
    EXPECT_EQ(file.phoneSettings.speakerVolume, 50);

    std::ofstream(dir.path() / "Zundial.quc", std::ios::binary | std::ios::trunc);  // empty
    SettingsFile empty = fresh();
    empty.loadSettings();
    EXPECT_EQ(empty.phoneSettings.account, u"");
    EXPECT_EQ(empty.phoneSettings.micDevice, 0);
}

TEST_F(SettingsFileTest, LongTextIsCutAt23BytesOnACharacterBoundary) {
    SettingsFile file = fresh();
    file.loadSettings();
    file.phoneSettings.account = std::u16string(15, u'\u00e9');  // 30 bytes in UTF-8
    file.phoneSettings.callerId = u"abcdefghijklmnopqrstuvwxyz";
    file.saveSettings();
    SettingsFile reread = fresh();
    reread.loadSettings();
    EXPECT_EQ(reread.phoneSettings.account, std::u16string(11, u'\u00e9'));  // 22 bytes
    EXPECT_EQ(reread.phoneSettings.callerId, u"abcdefghijklmnopqrstuvw");
}

TEST_F(SettingsFileTest, LoadsOncePerProcessAndRetriesAFailedSave) {
    SettingsFile file = fresh();
    file.loadSettings();
    file.phoneSettings.account = u"555";
    file.loadSettings();
    EXPECT_EQ(file.phoneSettings.account, u"555") << "a second load changes nothing";

    // The directory cannot be made: the save fails and is not taken as done.
    SettingsFile blocked(dir.path() / "blocker" / "zundial", random, clock);
    std::ofstream(dir.path() / "blocker");
    blocked.loadSettings();
    blocked.phoneSettings.account = u"777";
    blocked.saveSettings();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocker" / "zundial" / "Zundial.quc"));
    std::filesystem::remove(dir.path() / "blocker");
    blocked.saveSettings();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "blocker" / "zundial" / "Zundial.quc"));
}

}  // namespace
}  // namespace zundial::settings
