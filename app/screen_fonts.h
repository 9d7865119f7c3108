// The fonts of the phone's screen.
#pragma once

#include <QFont>

namespace zundial::app {

// The window's own font: "MS Sans Serif" where it exists, else DejaVu Sans.
QFont dialogFont();

// `base` made to a character cell of `height` pixels and an average character width of `width`
// pixels, as a logical font of that height and width would be.
QFont fontWithCell(const QFont& base, int height, int width);

}  // namespace zundial::app
