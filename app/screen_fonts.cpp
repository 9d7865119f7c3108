#include "app/screen_fonts.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace zundial::app {

QFont dialogFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    // DejaVu Sans draws its digits wider than the phone's screen was laid out for: at 12 pixels
    // "hh:mm:ss" stays inside the call time field.
    font.setPixelSize(12);
    return font;
}

QFont fontWithCell(const QFont& base, int height, int width) {
    QFont font = base;
    int pixels = height;
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > height) {
        font.setPixelSize(--pixels);
    }
    int average = QFontMetrics(font).averageCharWidth();
    if (average > 0) {
        font.setStretch(std::clamp(100 * width / average, 1, 4000));
    }
    return font;
}

}  // namespace zundial::app
