/*
 * Checks the protocol's record builders byte by byte. Each builder writes into a PlainBuffer and
 * returns a length, and every record starts with "GET\r" and a type byte at offset 4. Text lands
 * in zero-terminated slots at fixed offsets, with the bytes behind the record zero. The random
 * generator is seeded in SetUp, so the lengths it picks repeat from run to run.
 */
#include "protocol/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>

#include "tests/support/known_messages.h"

namespace zundial::protocol {
namespace {

// Reads `width` bytes from `at` and requires the slot's last byte to be zero. It returns the text
// up to the first zero, so a short value and its zero padding compare as the value alone.
std::string slot(const PlainBuffer& plain, std::size_t at, std::size_t width) {
    std::string text(reinterpret_cast<const char*>(plain.data() + at), width);
    EXPECT_EQ(text.back(), '\0') << "the slot's last byte is always zero";
    return text.substr(0, text.find('\0'));
}

// True when every byte in [from, to) is zero; an empty range counts as zero.
bool zeroFrom(const PlainBuffer& plain, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (plain[i] != 0) {
            return false;
        }
    }
    return true;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        // The slots are filled through the locale's multibyte encoding, which depends on LC_CTYPE.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // A fixed seed makes the filler lengths, and so the returned sizes, the same on every run.
        random.seed(3);
    }
    platform::RandomGenerator random;
    PlainBuffer plain;
};

TEST_F(Messages, CallSetupFieldsAtTheirOffsets) {
    struct Case {
        std::u16string account, callerId, number;
        std::string wantAccount, wantCallerId, wantNumber;
    };
    // Worked case for the accented account: eight é need 16 bytes, but the 16-byte slot leaves 15
    // before its zero. Seven é (14 bytes) fit, the eighth does not, and the trailing "1" is never
    // reached. The long cases keep 15 and 23 characters for the same reason.
    const Case cases[] = {
        {u"123456", u"4930123", u"0049301234", "123456", "4930123", "0049301234"},
        {u"77", u"", u"5", "77", "001", "5"},                   // empty caller id setting
        {u"77", u"abc", u"5", "77", "", "5"},                   // filtered to nothing
        {u"9", u"12x45", u"0049 (30) 123", "9", "12", "0049"},  // cut at the first blank
        {u"12345678901234567890", u"12345678901234567890", u"123456789012345678901234567890",
         "123456789012345", "123456789012345", "12345678901234567890123"},  // cut to the slots
        {u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e91", u"*#0", u"*31#",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "*#0", "*31#"},  // whole chars
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wantNumber));
        std::size_t n = buildCallSetup(plain, c.account, c.callerId, c.number, random);
        // The record itself ends at byte 100; what lies between 104 and 135 comes from the random
        // filler length.
        EXPECT_GE(n, 104u);
        EXPECT_LE(n, 135u);
        EXPECT_EQ(std::memcmp(plain.data(), "GET\r", 4), 0);
        EXPECT_EQ(plain[4], 1);
        EXPECT_EQ(plain[5], 20);
        EXPECT_TRUE(zeroFrom(plain, 6, 12));
        EXPECT_EQ(slot(plain, 12, 16), c.wantAccount);
        EXPECT_EQ(slot(plain, 28, 24), c.wantNumber);
        EXPECT_EQ(slot(plain, 52, 16), c.wantCallerId);
        EXPECT_EQ(slot(plain, 68, 32), "zembrolite-prepaid");
        // The check covers everything from byte 100 to the end of the buffer, so stale bytes from
        // the previous case would fail it.
        EXPECT_TRUE(zeroFrom(plain, 100, plainBufferLength)) << "byte 100, the rest and the filler";
    }
}

// Each builder runs 2000 times with the random filler, and the smallest and largest lengths seen
// must equal the range's ends exactly, not merely fall inside them.
TEST_F(Messages, LengthsCoverTheirWholeRanges) {
    struct Range {
        const char* name;
        std::function<std::size_t()> build;
        std::size_t low, high;
        std::uint8_t type;
    };
    const Range ranges[] = {
        {"CallSetup", [&] { return buildCallSetup(plain, u"1", u"2", u"3", random); }, 104, 135, 1},
        {"Release", [&] { return buildRelease(plain, random); }, 8, 39, 5},
        {"Digit", [&] { return buildDigit(plain, '#', random); }, 12, 27, 6},
        {"VoiceReport", [&] { return buildVoiceReport(plain, 1, random); }, 12, 43, 11},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        // 1000 lies above every range's top, so the first length seen replaces it.
        std::size_t seenLow = 1000, seenHigh = 0;
        for (int i = 0; i < 2000; ++i) {
            std::size_t n = r.build();
            seenLow = std::min(seenLow, n);
            seenHigh = std::max(seenHigh, n);
            ASSERT_EQ(plain[4], r.type);
            ASSERT_EQ(std::memcmp(plain.data(), "GET\r", 4), 0);
        }
        EXPECT_EQ(seenLow, r.low);
        EXPECT_EQ(seenHigh, r.high);
    }
}

TEST_F(Messages, WholeRecordsAreTheKnownOnes) {
    std::size_t n = buildCallSetup(plain, u"8812345", u"4930 555", u"0049 (30) 123", random);
    EXPECT_TRUE(
        std::equal(test::knownCallSetup.begin(), test::knownCallSetup.end(), plain.begin()));
    EXPECT_TRUE(zeroFrom(plain, 104, n)) << "the filler";
    // The balance query has no filler: it always returns 104, and bytes 102 and 103 stay zero.
    EXPECT_EQ(buildBalanceQuery(plain, u"8812345", u"", true), 104u);
    EXPECT_TRUE(
        std::equal(test::knownBalanceQuery.begin(), test::knownBalanceQuery.end(), plain.begin()));
    EXPECT_TRUE(zeroFrom(plain, 102, 104));
}

TEST_F(Messages, DigitAndVoiceReportCarryTheirValues) {
    buildDigit(plain, '7', random);
    EXPECT_EQ(plain[8], '7');
    EXPECT_TRUE(zeroFrom(plain, 5, 8));
    EXPECT_TRUE(zeroFrom(plain, 9, plainBufferLength));
    // The 32-bit value is stored low byte first at bytes 8 to 11, so 0x01020304 puts 0x04 at byte
    // 8 and 0x01 at byte 11.
    buildVoiceReport(plain, 0x01020304, random);
    EXPECT_EQ(plain[8], 0x04);
    EXPECT_EQ(plain[11], 0x01);
    EXPECT_TRUE(zeroFrom(plain, 12, plainBufferLength));
}

// The flag picks byte 5 (10 or 11), the number slot ("0" or empty) and the text in the last slot.
// An empty caller id with the flag set becomes "000".
TEST_F(Messages, BalanceQueryFollowsTheAccountType) {
    EXPECT_EQ(buildBalanceQuery(plain, u"123456", u"", true), 104u);
    EXPECT_EQ(plain[4], 10);
    EXPECT_EQ(plain[5], 10);
    EXPECT_EQ(slot(plain, 12, 16), "123456");
    EXPECT_EQ(slot(plain, 28, 24), "0");
    EXPECT_EQ(slot(plain, 52, 16), "000");
    EXPECT_EQ(slot(plain, 68, 32), "zembrolite-prepaid");

    buildBalanceQuery(plain, u"123456", u"ab 12", false);
    EXPECT_EQ(plain[4], 10);
    EXPECT_EQ(plain[5], 11);
    EXPECT_EQ(slot(plain, 28, 24), "");
    EXPECT_EQ(slot(plain, 52, 16), "ab 12") << "the caller id is not filtered here";
    EXPECT_EQ(slot(plain, 68, 32), "zembrolite-other");

    buildBalanceQuery(plain, u"12", u"555", true);
    EXPECT_EQ(plain[4], 0) << "an account this short stops the record after its field";
    EXPECT_EQ(plain[5], 10);
    EXPECT_EQ(slot(plain, 12, 16), "12");
    EXPECT_TRUE(zeroFrom(plain, 28, plainBufferLength));
}

// Only digits, '*' and '#' are kept: '+' ends the text, and a leading letter leaves it empty.
TEST(FilterDialString, CutsAtTheFirstCharacterOutsideTheDialSet) {
    char text[] = "0123456789*#+1";
    filterDialString(text);
    EXPECT_STREQ(text, "0123456789*#");
    char letter[] = "a123";
    filterDialString(letter);
    EXPECT_STREQ(letter, "");
}

}  // namespace
}  // namespace zundial::protocol
