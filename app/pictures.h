// The phone's pictures, compiled into the program. Each is drawn at 1x and at 2x (Qt's "@2x"
// name beside the 1x file) for screens scaled above 1.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace zundial::app {

struct Picture {
    int resource;      // the number the phone's resources give the picture
    const char* path;  // its 1x drawing
};

inline constexpr Picture appIconPicture{128, ":/pictures/zundial.png"};
inline constexpr Picture skinHoverPicture{129, ":/pictures/skin_hover.png"};
inline constexpr Picture skinNormalPicture{130, ":/pictures/skin_normal.png"};
inline constexpr Picture skinPressedPicture{133, ":/pictures/skin_pressed.png"};
inline constexpr Picture dialArrowPicture{143, ":/pictures/dial_arrow.png"};

// The resource path of a picture's 1x drawing, and of the same picture drawn at twice the
// resolution.
QString picturePath(const Picture& picture);
QString sharpPicturePath(const Picture& picture);

// The drawing that suits a screen of this pixel ratio: the 2x one, marked as such, above 1;
// else the 1x one. Null for a picture that has no drawing.
QImage loadPicture(const Picture& picture, qreal devicePixelRatio);

// An icon with both drawings, whatever the scale of the screen it is shown on.
QIcon loadIcon(const Picture& picture);

}  // namespace zundial::app
