// The phone's three pictures and the window's shape cut from them.
#pragma once

#include <QImage>
#include <QRegion>

namespace zundial::app {

struct Skin {
    QImage normal;   // resource 130: the window's background and shape
    QImage hover;    // resource 129: an area under the pointer
    QImage pressed;  // resource 133: an area being pressed
    int skinWidth = 0;
    int skinHeight = 0;
    QRgb keyColour = 0;  // the colour around the phone: the normal picture at (1, 1)
    QRegion shape;
};

// Loads the pictures and cuts the shape.
Skin buildSkin();

// The picture's area less a 5 x 5 square around every pixel of exactly `keyColour`, built from
// runs of each row rather than one subtraction per pixel.
QRegion cutShape(const QImage& picture, QRgb keyColour);

}  // namespace zundial::app
