// Judges a screenshot of the phone on a real display:
//   zundial-shot-check [--desktop DESKTOP.png] [--lit ROW hover|pressed] [--pointer X Y]
//                      SHOT.png SCALE PICTURES-DIR
// finds the phone by the top left corner of its screen, prints "origin X Y" (its window's top
// left in screen pixels) and checks that
//   - no pixel of the whole screenshot has the colour around the phone on its pictures,
//     RGB(250,189,42);
//   - every key shows, pixel for pixel, the normal picture drawn for the scale (the 2x picture
//     at 2: a stretched 1x picture fails); the key of row ROW its hover or pressed picture;
//   - with a screenshot of the desktop taken before the phone started: around the phone's
//     outline the desktop shows through unchanged.
// With --pointer, the square right of and below the pointer's hot spot at X Y is not compared.
// At a fractional scale (1.5) the pictures are resampled: only the first check is made and the
// origin is found to a pixel.
// Exit status 0 when all hold, 1 when one fails, 3 when the phone is not on the screenshot,
// 2 for bad arguments.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstring>

#include "app/hot_areas.h"

namespace {

const QRgb keyColour = qRgb(250, 189, 42);
const QRgb screenBlue = qRgb(37, 123, 251);
constexpr int screenLeft = 40;
constexpr int screenTop = 79;

QRgb rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000;
}

// The first pixel, row by row, of a screen-blue block of at least 4 x 4 pixels (the status text
// begins 5 pixels further right).
bool findScreen(const QImage& shot, QPoint& found) {
    for (int y = 0; y + 4 < shot.height(); ++y) {
        for (int x = 0; x + 4 < shot.width(); ++x) {
            if (rgb(shot, x, y) != screenBlue) {
                continue;
            }
            bool block = true;
            for (int d = 1; d < 4 && block; ++d) {
                block = rgb(shot, x + d, y) == screenBlue && rgb(shot, x, y + d) == screenBlue &&
                        rgb(shot, x + d, y + d) == screenBlue;
            }
            if (block) {
                found = QPoint(x, y);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QString desktopPath;
    int litRow = -1;
    QString litLook;
    QPoint pointer(-1000, -1000);
    int arg = 1;
    while (argc - arg > 3) {
        if (std::strcmp(argv[arg], "--desktop") == 0) {
            desktopPath = QString::fromLocal8Bit(argv[arg + 1]);
            arg += 2;
        } else if (std::strcmp(argv[arg], "--pointer") == 0 && argc - arg > 5) {
            pointer = QPoint(std::atoi(argv[arg + 1]), std::atoi(argv[arg + 2]));
            arg += 3;
        } else if (std::strcmp(argv[arg], "--lit") == 0 && argc - arg > 5) {
            litRow = std::atoi(argv[arg + 1]);
            litLook = QString::fromLocal8Bit(argv[arg + 2]);
            arg += 3;
        } else {
            break;
        }
    }
    if (argc - arg != 3 || litRow >= int(zundial::app::hotAreas.size()) ||
        (litRow >= 0 && litLook != "hover" && litLook != "pressed")) {
        std::fprintf(stderr,
                     "usage: %s [--desktop DESKTOP.png] [--lit ROW hover|pressed] [--pointer X Y] "
                     "SHOT.png SCALE PICTURES-DIR\n",
                     argv[0]);
        return 2;
    }
    const QImage shot =
        QImage(QString::fromLocal8Bit(argv[arg])).convertToFormat(QImage::Format_RGB32);
    const double scaleFactor = std::atof(argv[arg + 1]);
    const bool whole = scaleFactor == 1 || scaleFactor == 2;
    const int scale = whole ? int(scaleFactor) : 2;  // the picture drawn for it
    const QString pictures = QString::fromLocal8Bit(argv[arg + 2]);
    const QImage normal =
        QImage(pictures + (scale == 1 ? "/skin_normal.png" : "/skin_normal@2x.png"))
            .convertToFormat(QImage::Format_RGB32);
    const QImage lit =
        litRow < 0 ? normal
                   : QImage(pictures + "/skin_" + litLook + (scale == 1 ? ".png" : "@2x.png"))
                         .convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || normal.isNull() || lit.size() != normal.size() || scaleFactor < 1 ||
        scaleFactor > 2 || normal.width() != 241 * scale) {
        std::fprintf(stderr, "shot-check: cannot read the screenshot or the scale's picture\n");
        return 2;
    }
    bool ok = true;

    long background = 0;
    QPoint firstBackground;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (rgb(shot, x, y) == keyColour && background++ == 0) {
                firstBackground = QPoint(x, y);
            }
        }
    }
    std::printf("background-pixels %ld\n", background);
    if (background != 0) {
        std::fprintf(stderr, "FAIL: %ld pixels of RGB(250,189,42), the first at %d,%d\n",
                     background, firstBackground.x(), firstBackground.y());
        ok = false;
    }

    QPoint screen;
    if (!findScreen(shot, screen)) {
        std::printf("absent\n");
        return ok ? 3 : 1;
    }
    const QPoint origin = screen - QPoint(screenLeft, screenTop) * scaleFactor;
    std::printf("origin %d %d\n", origin.x(), origin.y());
    if (!whole) {
        return ok ? 0 : 1;
    }

    // Where the display server draws its pointer into the screenshot (Weston does), from its hot
    // spot to the right and down.
    const QRect pointerPicture(pointer - QPoint(4, 4) * scale, QSize(48, 48) * scale);
    long keyPixels = 0;
    long keyMatches = 0;
    for (const auto& area : zundial::app::hotAreas) {
        const QImage& picture = area.action == litRow ? lit : normal;
        const QRect drawn = area.drawn();
        const QRect scaled(drawn.topLeft() * scale, drawn.size() * scale);
        long matches = 0;
        long compared = 0;
        for (int y = scaled.top(); y <= scaled.bottom(); ++y) {
            for (int x = scaled.left(); x <= scaled.right(); ++x) {
                const QPoint at = origin + QPoint(x, y);
                if (pointerPicture.contains(at)) {
                    continue;
                }
                ++compared;
                matches +=
                    shot.rect().contains(at) && rgb(shot, at.x(), at.y()) == rgb(picture, x, y);
            }
        }
        keyPixels += compared;
        keyMatches += matches;
        if (matches != compared || compared == 0) {
            std::fprintf(stderr, "FAIL: key %d shows %ld of its %ld pixels\n", area.action, matches,
                         compared);
            ok = false;
        }
    }
    std::printf("key-pixels %ld of %ld\n", keyMatches, keyPixels);

    if (!desktopPath.isEmpty()) {
        const QImage desktop = QImage(desktopPath).convertToFormat(QImage::Format_RGB32);
        long around = 0;
        long through = 0;
        for (int y = 0; y < normal.height(); ++y) {
            for (int x = 0; x < normal.width(); ++x) {
                const QPoint at = origin + QPoint(x, y);
                if (rgb(normal, x, y) != keyColour || !shot.rect().contains(at) ||
                    !desktop.rect().contains(at) || pointerPicture.contains(at)) {
                    continue;
                }
                ++around;
                through += rgb(shot, at.x(), at.y()) == rgb(desktop, at.x(), at.y());
            }
        }
        std::printf("desktop-through %ld of %ld\n", through, around);
        if (around == 0 || through != around) {
            std::fprintf(stderr, "FAIL: around the phone %ld of %ld pixels show the desktop\n",
                         through, around);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
