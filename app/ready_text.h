#pragma once

#include <string_view>

namespace zundial::app {

// The status line at rest: the product line, then "Ready".
inline constexpr std::u16string_view readyText = u"Zundial 4.03b\nReady";

}  // namespace zundial::app
