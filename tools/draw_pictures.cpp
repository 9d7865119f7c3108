// Draws the phone's pictures and writes them as PNG files into the folder given on the command
// line. The files are committed under app/pictures/; run this again after changing a drawing:
//   build/tools/zundial-draw-pictures app/pictures
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <set>

#include "tools/phone_skin.h"

namespace {

const QColor screenBlue(37, 123, 251);

// The dial box's arrow, 20 x 21 times `scale`: a light button face with a dark downward
// chevron, on the screen's blue.
QImage drawDialArrow(int scale) {
    QImage image(20 * scale, 21 * scale, QImage::Format_RGB888);
    image.fill(screenBlue);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF face(1.5, 1.5, 17, 18);
    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    shade.setColorAt(0, QColor(246, 248, 252));
    shade.setColorAt(1, QColor(196, 206, 224));
    painter.setPen(QPen(QColor(70, 84, 110), 1));
    painter.setBrush(shade);
    painter.drawRoundedRect(face, 3, 3);
    QPainterPath chevron;
    chevron.moveTo(5.5, 8);
    chevron.lineTo(10, 13);
    chevron.lineTo(14.5, 8);
    painter.setPen(QPen(QColor(30, 36, 48), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
    return image;
}

bool save(const QImage& image, const QDir& folder, const QString& name) {
    QString path = folder.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

// The picture must keep its background colour exactly and have none of it inside the phone,
// where each such pixel would punch a hole in the window.
bool checkSkin(const QImage& indexed, const QString& file) {
    const QByteArray name = file.toLocal8Bit();
    const QRgb key = qRgb(250, 189, 42);
    std::set<QRgb> colours;
    QImage rgb = indexed.convertToFormat(QImage::Format_RGB32);
    if (rgb.pixel(1, 1) != key) {
        std::fprintf(stderr, "%s: the background is not RGB(250,189,42)\n", name.constData());
        return false;
    }
    // Outside = key-coloured pixels reachable from the corner; any other is a hole.
    std::vector<char> outside(std::size_t(rgb.width() * rgb.height()), 0);
    std::vector<QPoint> todo{{0, 0}};
    while (!todo.empty()) {
        QPoint at = todo.back();
        todo.pop_back();
        if (!rgb.rect().contains(at)) {
            continue;
        }
        char& seen = outside[std::size_t(at.y() * rgb.width() + at.x())];
        if (seen || rgb.pixel(at) != key) {
            continue;
        }
        seen = 1;
        todo.insert(todo.end(),
                    {at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)});
    }
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) == key && !outside[std::size_t(y * rgb.width() + x)]) {
                std::fprintf(stderr, "%s: a background-coloured pixel inside the phone at %d,%d\n",
                             name.constData(), x, y);
                return false;
            }
        }
    }
    return true;
}

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    using zundial::tools::SkinLook;
    const std::pair<SkinLook, const char*> skins[] = {{SkinLook::Normal, "skin_normal"},
                                                      {SkinLook::Hover, "skin_hover"},
                                                      {SkinLook::Pressed, "skin_pressed"}};
    bool ok = true;
    // Each picture at 1x and, for screens scaled above 1, at 2x under Qt's "@2x" name.
    for (int scale : {1, 2}) {
        const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png");
        ok = save(drawDialArrow(scale), folder, "dial_arrow" + suffix) && ok;
        for (const auto& [look, name] : skins) {
            const QString file = QString::fromLatin1(name) + suffix;
            QImage indexed = zundial::tools::toIndexed(zundial::tools::drawPhone(look, scale));
            ok = checkSkin(indexed, file) && save(indexed, folder, file) && ok;
        }
        // The window's icon, 64 x 64 times the scale: the phone, small.
        QImage phone = zundial::tools::drawPhone(SkinLook::Normal, 2).copy(20, 0, 442, 1000);
        QImage square(1000, 1000, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        QPainter(&square).drawImage((1000 - phone.width()) / 2, 0, phone);
        const int side = 64 * scale;
        ok = save(square.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation), folder,
                  "zundial" + suffix) &&
             ok;
    }
    // The large icon of software centres and high-density screens, 256 x 256: the whole phone,
    // its full height, centred on a transparent square.
    QImage tall = zundial::tools::drawPhone(SkinLook::Normal)
                      .copy(10, 0, 221, 500)
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tall.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tall.scanLine(y));
        for (int x = 0; x < tall.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (qRgb(250, 189, 42) & 0xFFFFFF)) {
                line[x] = qRgba(0, 0, 0, 0);  // the background around the phone
            }
        }
    }
    QImage large(256, 256, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    QImage phone = tall.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter(&large).drawImage((256 - phone.width()) / 2, 0, phone);
    ok = save(large, folder, "zundial_256.png") && ok;
    return ok ? 0 : 1;
}
