/*
 * Loads the skin's three 1x and three 2x drawings, each converted to 32-bit RGB so cutShape can
 * read rows as QRgb, and cuts the window shape from the normal drawing. The colour of that
 * drawing's pixel (1, 1) is the key colour; cutShape removes each key-coloured pixel together with
 * a two-pixel margin around it and returns what remains as one-pixel-high rectangles.
 */
#include "app/skin.h"

#include <vector>

#include "app/pictures.h"

namespace zundial::app {

Skin buildSkin() {
    Skin skin;
    skin.pressed = QImage(picturePath(skinPressedPicture)).convertToFormat(QImage::Format_RGB32);
    skin.hover = QImage(picturePath(skinHoverPicture)).convertToFormat(QImage::Format_RGB32);
    skin.normal = QImage(picturePath(skinNormalPicture)).convertToFormat(QImage::Format_RGB32);
    const auto sharp = [](const Picture& picture) {
        return QImage(sharpPicturePath(picture)).convertToFormat(QImage::Format_RGB32);
    };
    skin.pressed2x = sharp(skinPressedPicture);
    skin.hover2x = sharp(skinHoverPicture);
    skin.normal2x = sharp(skinNormalPicture);
    // The size is taken before the null check, so a missing drawing gives a 0x0 skin with the
    // default key colour and an empty shape.
    skin.skinWidth = skin.normal.width();
    skin.skinHeight = skin.normal.height();
    if (skin.normal.isNull()) {
        return skin;  // no picture: no shape either
    }
    skin.keyColour = skin.normal.pixel(1, 1);
    skin.shape = cutShape(skin.normal, skin.keyColour);
    return skin;
}

QRegion cutShape(const QImage& picture, QRgb keyColour) {
    const int width = picture.width();
    const int height = picture.height();
    // Removed pixels: each key-coloured pixel widened by 2 along its row, then along columns.
    std::vector<unsigned char> across(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        unsigned char* out = &across[std::size_t(y) * std::size_t(width)];
        for (int x = 0; x < width; ++x) {
            // Alpha is masked off so only red, green and blue decide; a key pixel at x = 5 marks x
            // = 3 to 7, clipped at the row's ends.
            if ((line[x] & 0xFFFFFF) == (keyColour & 0xFFFFFF)) {
                for (int dx = std::max(0, x - 2); dx <= std::min(width - 1, x + 2); ++dx) {
                    out[dx] = 1;
                }
            }
        }
    }
    std::vector<QRect> runs;
    runs.reserve(std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        int start = -1;
        for (int x = 0; x <= width; ++x) {
            // Treating x == width as removed closes a run that reaches the right edge.
            bool removed = x == width;
            // A pixel is removed when any row up to two above or below marked it, so each key
            // pixel removes a 5x5 square.
            for (int dy = std::max(0, y - 2); !removed && dy <= std::min(height - 1, y + 2); ++dy) {
                removed = across[std::size_t(dy) * std::size_t(width) + std::size_t(x)] != 0;
            }
            if (!removed && start < 0) {
                start = x;
            } else if (removed && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion shape;
    shape.setRects(runs.data(), static_cast<int>(runs.size()));
    return shape;
}

}  // namespace zundial::app
