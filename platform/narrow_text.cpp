/*
 * Converts between UTF-16 and the current C locale's multibyte encoding, one code point at a time
 * through wchar_t, with the shift state local to each call. Text ends at the first NUL. A code
 * point the locale cannot encode becomes '?', bytes it cannot decode become U+FFFD, and each of
 * these resets the shift state.
 */
#include "platform/narrow_text.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace zundial::platform {
namespace {

// A wchar_t must hold any code point, since each one is cast straight to it.
static_assert(sizeof(wchar_t) == 4, "narrow text conversion assumes 32-bit wchar_t");

// Next code point of UTF-16 text; an unpaired surrogate is returned as itself.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i) {
    char32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size()) {
        char32_t low = text[i];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 gives U+1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

std::size_t toNarrow(std::u16string_view text, char* slot, std::size_t slotSize) {
    // slotSize must be at least 1, since one byte is kept for the terminator.
    const std::size_t capacity = slotSize - 1;
    std::size_t written = 0;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = nextCodePoint(text, i);
        if (cp == 0) {
            break;
        }
        std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
        if (n == static_cast<std::size_t>(-1)) {
            state = std::mbstate_t{};
            bytes[0] = '?';
            n = 1;
        }
        // A character that does not fit whole ends the text, so no multibyte sequence is split:
        // with slotSize 4 in UTF-8, 'aéb' writes 'aé' and returns 3.
        if (written + n > capacity) {
            break;
        }
        std::memcpy(slot + written, bytes, n);
        written += n;
    }
    slot[written] = '\0';
    return written;
}

std::size_t narrowPrefixLength(const char* text, std::size_t maxBytes) {
    std::size_t length = 0;
    std::mbstate_t state{};
    while (text[length] != '\0') {
        std::size_t n = std::mbrlen(text + length, MB_LEN_MAX, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            state = std::mbstate_t{};
            n = 1;  // an invalid byte counts as a character of its own
        }
        // Same whole-character rule: with maxBytes 2 in UTF-8, 'aé' gives 1.
        if (length + n > maxBytes) {
            break;
        }
        length += n;
    }
    return length;
}

std::u16string fromNarrow(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (n == 0) {
            break;
        }
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            state = std::mbstate_t{};
            out.push_back(u'\uFFFD');
            // Skips only one byte, so the bytes after an invalid lead byte are tried again as
            // characters.
            ++i;
            continue;
        }
        appendUtf16(out, static_cast<char32_t>(wc));
        i += n;
    }
    return out;
}

}  // namespace zundial::platform
