#include "app/pictures.h"

namespace zundial::app {

QString picturePath(int resource) {
    switch (resource) {
        case appIconPicture:
            return QStringLiteral(":/pictures/zundial.png");
        case skinHoverPicture:
            return QStringLiteral(":/pictures/skin_hover.png");
        case skinNormalPicture:
            return QStringLiteral(":/pictures/skin_normal.png");
        case skinPressedPicture:
            return QStringLiteral(":/pictures/skin_pressed.png");
        case dialArrowPicture:
            return QStringLiteral(":/pictures/dial_arrow.png");
        default:
            return {};
    }
}

}  // namespace zundial::app
