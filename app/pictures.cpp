#include "app/pictures.h"

#include <QHash>

namespace zundial::app {

QString picturePath(const Picture& picture) {
    return QString::fromLatin1(picture.path);
}

QString sharpPicturePath(const Picture& picture) {
    QString path = picturePath(picture);
    path.insert(path.size() - int(sizeof(".png") - 1), QStringLiteral("@2x"));
    return path;
}

QImage loadPicture(const Picture& picture, qreal devicePixelRatio) {
    // Each drawing is decoded once; the images share their pixels with the copies handed out.
    // Found by the resource number, negated for the 2x drawing, so that a paint builds no path.
    // Window thread.
    static QHash<int, QImage> decoded;
    const bool wantSharp = devicePixelRatio > 1;
    const int key = wantSharp ? -picture.resource : picture.resource;
    auto found = decoded.constFind(key);
    if (found != decoded.constEnd()) {
        return *found;
    }
    QImage image;
    if (wantSharp) {
        image = QImage(sharpPicturePath(picture));
        image.setDevicePixelRatio(2);
    }
    if (image.isNull()) {
        image = QImage(picturePath(picture));
    }
    decoded.insert(key, image);
    return image;
}

QIcon loadIcon(const Picture& picture) {
    QIcon icon;
    icon.addFile(picturePath(picture));
    icon.addFile(sharpPicturePath(picture));
    return icon;
}

}  // namespace zundial::app
