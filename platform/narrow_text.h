// Conversion between the UTF-16 text held in memory and the narrow text of the locale's encoding
// (LC_CTYPE) that goes on the wire and into the settings file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zundial::platform {

// Writes `text` into slot[0 .. slotSize - 1] as narrow text, always zero-terminated, so at most
// slotSize - 1 bytes of text. A text that does not fit is cut at a character boundary, never
// inside a multi-byte character. A character the encoding cannot represent becomes '?'.
// Returns the number of text bytes written. slotSize must be at least 1.
std::size_t toNarrow(std::u16string_view text, char* slot, std::size_t slotSize);

// The length in bytes of the longest prefix of zero-terminated narrow text that has at most
// maxBytes bytes and ends on a character boundary.
std::size_t narrowPrefixLength(const char* text, std::size_t maxBytes);

// Narrow text up to its end or its first zero byte. An invalid byte becomes U+FFFD.
std::u16string fromNarrow(std::string_view text);

}  // namespace zundial::platform
