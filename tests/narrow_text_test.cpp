/*
 * Checks toNarrow and fromNarrow. toNarrow writes UTF-16 text into a fixed slot in the locale's
 * encoding, adds a terminating zero, never splits a character and returns the bytes written.
 * fromNarrow converts back, stops at a zero byte and turns invalid bytes into U+FFFD.
 */
#include "platform/narrow_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace zundial::platform {
namespace {

TEST(NarrowText, CutsToTheSlotOnACharacterBoundary) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    struct Case {
        std::u16string text;
        std::size_t slot;
        std::string want;
    };
    // The slot size includes the zero, so "12345" in 4 bytes keeps "123". Two € would need 6 bytes
    // plus the zero, so only one fits in 6.
    const Case cases[] = {
        {u"12345", 4, "123"},
        {u"a\u00e9b", 3, "a"},                     // é (2 bytes) does not fit after "a"
        {u"\u20ac\u20ac", 6, "\xe2\x82\xac"},      // € is 3 bytes
        {u"\U0001F600x", 6, "\xf0\x9f\x98\x80x"},  // a surrogate pair is one character
        {u"ab\0cd", 10, "ab"},                     // stops at a zero character
        {u"", 1, ""},
    };
    for (const Case& c : cases) {
        char slot[16];
        // A marker fill shows whether anything was written past the slot.
        std::memset(slot, 0x55, sizeof slot);
        std::size_t n = toNarrow(c.text, slot, c.slot);
        EXPECT_EQ(std::string(slot), c.want);
        EXPECT_EQ(n, c.want.size());
        EXPECT_EQ(slot[c.slot], 0x55) << "nothing past the slot";
    }
    EXPECT_EQ(fromNarrow("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
    EXPECT_EQ(fromNarrow(std::string_view("ab\0cd", 5)), u"ab");
    EXPECT_EQ(fromNarrow("a\xffz"), u"a\uFFFDz");
}

TEST(NarrowText, CharactersOutsideTheEncodingBecomeQuestionMarks) {
    std::setlocale(LC_CTYPE, "C");
    char slot[8];
    toNarrow(u"a\u00e9b", slot, sizeof slot);
    EXPECT_STREQ(slot, "a?b");
    // Restores the UTF-8 locale for the tests that run after this one in the same process.
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace
}  // namespace zundial::platform
