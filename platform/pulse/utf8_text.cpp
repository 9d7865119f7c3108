/*
 * Decodes UTF-8 one code point at a time and re-encodes each as one UTF-16 unit or a surrogate
 * pair. nextCodePoint never fails: any bad sequence comes back as U+FFFD, and at least the lead
 * byte is consumed, so the loop in utf16FromUtf8 always moves forward.
 */
#include "platform/pulse/utf8_text.h"

namespace zundial::platform {
namespace {

constexpr char32_t replacement = 0xFFFD;

// The code point starting at text[i], advancing i past it (past one byte when invalid).
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i++);
    if (lead < 0x80) {
        return lead;
    }
    int extra;
    char32_t cp;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return replacement;
    }
    // When a sequence runs past the end, only the lead byte is consumed. Each trailing
    // continuation byte then decodes on its own as another U+FFFD.
    if (i + extra > text.size()) {
        return replacement;
    }
    for (int k = 0; k < extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return replacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra;
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    // Overlong forms (C0 80 gives cp 0, below least 0x80), values above U+10FFFF and surrogates
    // become a single U+FFFD, with the whole sequence consumed.
    return cp < least || cp > 0x10FFFF || surrogate ? replacement : cp;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit (a 4-byte sequence yields 2), so this reserve
    // is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = nextCodePoint(text, i);
        // For U+1F600: cp - 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the
        // low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

}  // namespace zundial::platform
