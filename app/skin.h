// The phone's three pictures and the window's shape cut from them.
#pragma once

#include <QImage>
#include <QRegion>

namespace zundial::app {

struct Skin {
    QImage normal;   // resource 130: the window's background and shape
    QImage hover;    // resource 129: an area under the pointer
    QImage pressed;  // resource 133: an area being pressed
    // The same three drawn at twice the resolution, for screens scaled above 1; null if missing.
    QImage normal2x;
    QImage hover2x;
    QImage pressed2x;
    int skinWidth = 0;
    int skinHeight = 0;
    QRgb keyColour = 0;  // the colour around the phone: the normal picture at (1, 1)
    QRegion shape;
};

// Loads the pictures and cuts the shape. The shape is in 1x pixels, the window's own units; the
// window system scales it with the window.
Skin buildSkin();

// The picture's area less a 5 x 5 square around every pixel of exactly `keyColour`, built from
// runs of each row rather than one subtraction per pixel.
QRegion cutShape(const QImage& picture, QRgb keyColour);

}  // namespace zundial::app
