// The drawing of the phone: body, screen, keys and their labels, in one of three looks.
#pragma once

#include <QImage>

namespace zundial::tools {

enum class SkinLook { Normal, Hover, Pressed };

// 241 x 500 times `scale` (1 or 2), RGB32, drawn without antialiasing so that no edge pixel
// takes the background's colour by chance. Every scale is drawn from the same shapes, so the keys
// of a 2x picture lie at twice the 1x positions.
QImage drawPhone(SkinLook look, int scale = 1);

// The 8-bit picture with a colour table that the phone loads; the background colour survives
// exactly.
QImage toIndexed(const QImage& picture);

}  // namespace zundial::tools
