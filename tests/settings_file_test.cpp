/*
 * Tests how SettingsFile keeps the phone's settings in Zundial.quc: a 55-byte image, scrambled
 * behind a two-byte header into 57 bytes, followed by a tail of up to 7 bytes drawn from the
 * generator. Loading fills in what is missing with zero bytes and corrects out-of-range devices
 * and volumes. Saving skips a record that has not changed, creates missing directories, and counts
 * a failed save as not done. The fixture seeds one generator and keeps one directory, so every
 * SettingsFile it makes shares them and a reread sees only what reached the disk.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fake/virtual_clock.h"
#include "protocol/scramble.h"
#include "tests/support/known_messages.h"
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
        // The image is scrambled under the fixed header 0x1234 into 57 bytes, 2 of header and 55
        // of image, and only the first keepBytes are written, so a smaller count leaves a cut-off
        // file with no tail.
        std::uint8_t wire[57];
        protocol::scrambleBlockWithHeader(wire, image.data(), image.size(), 0x1234);
        std::ofstream(dir.path() / "Zundial.quc", std::ios::binary)
            .write(reinterpret_cast<const char*>(wire), static_cast<std::streamsize>(keepBytes));
    }

    std::vector<char> fileBytes() const {
        std::ifstream in(dir.path() / "Zundial.quc", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Each call makes a new SettingsFile over the same directory, generator and clock, so nothing
    // is carried over in memory from an earlier one.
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
    // The image layout: 24 bytes of account, 24 of caller id, then at 48 the account type, at 49
    // and 50 the microphone and speaker devices, at 51 and 52 the speaker and microphone volumes,
    // and 2 reserved bytes, 55 in all.
    const std::vector<std::uint8_t> defaults = {
        0x30, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // "0"
        0x30, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // "0"
        1,    0, 0, 50, 50,  // prepaid, devices 0 and 0, volumes 50 and 50
        0,    0};            // reserved
    EXPECT_EQ(test::decodeWithKnownKey(reinterpret_cast<const std::uint8_t*>(bytes.data()), 57),
              defaults);
    // A file of 57 to 64 bytes has a tail of t = 0 to 7, which must equal bytes t to 2t - 1; with
    // t = 3 the file is 60 bytes and bytes 57..59 equal bytes 3..5.
    std::size_t tail = bytes.size() - 57;
    EXPECT_TRUE(std::equal(bytes.begin() + 57, bytes.end(), bytes.begin() + tail))
        << "the tail repeats the bytes from its own length on";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Zundial.quc.tmp"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

// A whole file, worked out by hand: the generator seeded with 1 draws the header 0x0029 and
// then a tail of 3; the image is scrambled from key index 41 on and bytes 3 to 5 follow it.
TEST_F(SettingsFileTest, KnownFileIsWrittenWhole) {
    // Reseeding before fresh() makes the header and tail the hand-worked ones; the fixture's seed
    // of 11 would draw others.
    random.seed(1);
    SettingsFile file = fresh();
    file.loadSettings();
    PhoneSettings& s = file.phoneSettings;
    s.account = u"8812345";
    s.callerId = u"4930555";
    s.accountType = 1;
    s.micDevice = 2;
    s.speakerDevice = 1;
    s.speakerVolume = 70;
    s.micVolume = 60;
    file.saveSettings();
    const std::vector<std::uint8_t> known = {
        0x29, 0x00,  // header
        0x98, 0x18, 0x4d, 0xcf, 0x68, 0x6c, 0x70, 0x85, 0xde, 0xdc, 0x04, 0x4c, 0xf0, 0x4f,  //
        0x67, 0xc8, 0x2f, 0x9c, 0x41, 0xa6, 0xb3, 0x67, 0x90, 0xe7, 0x18, 0xab, 0x36, 0x3f,  //
        0xe8, 0x00, 0x4b, 0xfc, 0x32, 0x3a, 0x01, 0x76, 0x58, 0x16, 0x03, 0xc4, 0x75, 0xbe,  //
        0x2b, 0x11, 0x23, 0x45, 0x2e, 0xe6, 0x4f, 0x38, 0xbe, 0xeb, 0xdf, 0x3c, 0xce,        //
        0x18, 0x4d, 0xcf};                                                                   // tail
    std::vector<char> bytes = fileBytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), known);
}

// A file of another run: account "31337", caller id "0049301", account type 2, devices 3 and
// 0x81, volumes 100 and 5, under the header 0x5abc with a tail of 5.
TEST_F(SettingsFileTest, KnownFileIsReadAndCorrected) {
    const std::uint8_t known[] = {
        0xbc, 0x5a,  // header
        0x60, 0x77, 0xa1, 0x56, 0x3d, 0xf9, 0x75, 0xd6, 0xda, 0x0a, 0xe2, 0xa9, 0x69, 0xa7,  //
        0xaf, 0x94, 0xe3, 0xcd, 0x83, 0x96, 0x51, 0xe0, 0x2b, 0xbe, 0xd4, 0xe6, 0x9c, 0xf2,  //
        0x20, 0x89, 0xfe, 0x28, 0x38, 0x06, 0xa9, 0x5b, 0x6c, 0x5f, 0xab, 0x14, 0x3d, 0x73,  //
        0xf6, 0x79, 0xcd, 0x45, 0xc5, 0xab, 0x2a, 0x8b, 0x0c, 0x0e, 0x6d, 0x4b, 0x49,        //
        0x56, 0x3d, 0xf9, 0x75, 0xd6};                                                       // tail
    std::ofstream(dir.path() / "Zundial.quc", std::ios::binary)
        .write(reinterpret_cast<const char*>(known), sizeof known);
    SettingsFile file = fresh();
    file.loadSettings();
    const PhoneSettings& s = file.phoneSettings;
    EXPECT_EQ(s.account, u"31337");
    EXPECT_EQ(s.callerId, u"0049301");
    EXPECT_EQ(s.accountType, 2);
    EXPECT_EQ(s.micDevice, 3);
    EXPECT_EQ(s.speakerDevice, 0) << "a device byte with its top bit set";
    EXPECT_EQ(s.speakerVolume, 100);
    EXPECT_EQ(s.micVolume, 50) << "a volume below 10";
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
    // The same inode and the same modification nanoseconds show that the save neither replaced the
    // file nor wrote into it, and a size of 57 shows that no tail was added.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(fileBytes().size(), 57u);

    // Once a value changes the next save does write, and the reread shows that the unchanged
    // speaker volume came through as well.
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
    // Volumes from 10 to 100 are kept, and any other value becomes 50: 9 gives 50, 10 gives 10,
    // 0xC8 (200) gives 50.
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
        // Device bytes of 0x80 and up have the top bit set and load as 0, and lower ones are kept:
        // 0x7F gives 127, 0x80 gives 0.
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
    // The 32 bytes are the header plus 30 image bytes: the account's 24 and the first 6 of the
    // caller id, enough for "4930". The account type byte is missing and reads 0, while the
    // missing volume bytes read 0 and are corrected to 50.
    writeImage(buildSettingsImage(stored), 2 + 30);  // ends inside the caller id
    SettingsFile file = fresh();
    file.loadSettings();
    EXPECT_EQ(file.phoneSettings.account, u"12345");
    EXPECT_EQ(file.phoneSettings.callerId, u"4930");
    EXPECT_EQ(file.phoneSettings.accountType, 0);
    EXPECT_EQ(file.phoneSettings.speakerVolume, 50);

    // A zero-length file loads as an image of all zeros, so the account is empty and the device is
    // 0.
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
    // In UTF-8 each é takes 2 bytes, so 11 of them take 22 bytes; a 12th would need 24, past the
    // limit of 23, so it is dropped whole rather than split.
    EXPECT_EQ(reread.phoneSettings.account, std::u16string(11, u'\u00e9'));  // 22 bytes
    EXPECT_EQ(reread.phoneSettings.callerId, u"abcdefghijklmnopqrstuvw");
}

TEST_F(SettingsFileTest, LoadsOncePerProcessAndRetriesAFailedSave) {
    SettingsFile file = fresh();
    file.loadSettings();
    file.phoneSettings.account = u"555";
    file.loadSettings();
    // Once loaded, loadSettings does not read the file again, so the edit made in memory stands.
    EXPECT_EQ(file.phoneSettings.account, u"555") << "a second load changes nothing";

    // The directory cannot be made: the save fails and is not taken as done.
    SettingsFile blocked(dir.path() / "blocker" / "zundial", random, clock);
    // A plain file named blocker stands where a directory has to be made, so the save cannot
    // create its directory.
    std::ofstream(dir.path() / "blocker");
    blocked.loadSettings();
    blocked.phoneSettings.account = u"777";
    blocked.saveSettings();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocker" / "zundial" / "Zundial.quc"));
    std::filesystem::remove(dir.path() / "blocker");
    // After the blocker is gone the same save succeeds, so the failed one was not recorded as
    // done, and both missing directory levels are created.
    blocked.saveSettings();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "blocker" / "zundial" / "Zundial.quc"));
}

}  // namespace
}  // namespace zundial::settings
