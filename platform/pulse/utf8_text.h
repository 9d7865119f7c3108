// Text from the sound server (UTF-8) as the UTF-16 the application holds.
#pragma once

#include <string>
#include <string_view>

namespace zundial::platform {

// An invalid or truncated sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace zundial::platform
