#include "app/pictures.h"

#include <QHash>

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
    // Each drawing is decoded once; the images share their pixels with the copies handed out.
    // Window thread.
    static QHash<int, QImage> decoded;
    const bool wantSharp = devicePixelRatio > 1;
    const int key = wantSharp ? -resource : resource;
    auto found = decoded.constFind(key);
    if (found != decoded.constEnd()) {
        return *found;
    }
    QImage picture;
    if (wantSharp) {
        picture = QImage(sharpPicturePath(resource));
        picture.setDevicePixelRatio(2);
    }
    if (picture.isNull()) {
        picture = QImage(picturePath(resource));
    }
    decoded.insert(key, picture);
    return picture;
}

QIcon loadIcon(int resource) {
    QIcon icon;
    icon.addFile(picturePath(resource));
    icon.addFile(sharpPicturePath(resource));
    return icon;
}

}  // namespace zundial::app
