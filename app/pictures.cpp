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

QString sharpPicturePath(int resource) {
    QString path = picturePath(resource);
    if (!path.isEmpty()) {
        path.insert(path.size() - int(sizeof(".png") - 1), QStringLiteral("@2x"));
    }
    return path;
}

QImage loadPicture(int resource, qreal devicePixelRatio) {
    if (devicePixelRatio > 1) {
        QImage sharp(sharpPicturePath(resource));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            return sharp;
        }
    }
    return QImage(picturePath(resource));
}

QIcon loadIcon(int resource) {
    QIcon icon;
    icon.addFile(picturePath(resource));
    icon.addFile(sharpPicturePath(resource));
    return icon;
}

}  // namespace zundial::app
