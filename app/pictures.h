// The phone's pictures, compiled into the program and named by their resource numbers. Each is
// drawn at 1x and at 2x (Qt's "@2x" name beside the 1x file) for screens scaled above 1.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace zundial::app {

inline constexpr int appIconPicture = 128;
inline constexpr int skinHoverPicture = 129;
inline constexpr int skinNormalPicture = 130;
inline constexpr int skinPressedPicture = 133;
inline constexpr int dialArrowPicture = 143;

// The resource path of a picture's 1x drawing; empty for a number that names none.
QString picturePath(int resource);
// The resource path of the same picture drawn at twice the resolution.
QString sharpPicturePath(int resource);

// The drawing that suits a screen of this pixel ratio: the 2x one, marked as such, above 1;
// else the 1x one. Null for a number that names no picture.
QImage loadPicture(int resource, qreal devicePixelRatio);

// An icon with both drawings, whatever the scale of the screen it is shown on.
QIcon loadIcon(int resource);

}  // namespace zundial::app
