// The phone's pictures, compiled into the program and named by their resource numbers.
#pragma once

#include <QString>

namespace zundial::app {

inline constexpr int appIconPicture = 128;
inline constexpr int skinHoverPicture = 129;
inline constexpr int skinNormalPicture = 130;
inline constexpr int skinPressedPicture = 133;
inline constexpr int dialArrowPicture = 143;

// The resource path of a picture; empty for a number that names none.
QString picturePath(int resource);

}  // namespace zundial::app
