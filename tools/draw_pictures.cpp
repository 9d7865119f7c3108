// Draws the phone's pictures and writes them as PNG files into the folder given on the command
// line. The files are committed under app/pictures/; run this again after changing a drawing:
//   build/tools/zundial-draw-pictures app/pictures
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor screenBlue(37, 123, 251);

// The dial box's arrow, 20 x 21: a light button face with a dark downward chevron, on the
// screen's blue.
QImage drawDialArrow() {
    QImage image(20, 21, QImage::Format_RGB888);
    image.fill(screenBlue);
    QPainter painter(&image);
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

bool save(const QImage& image, const QDir& folder, const char* name) {
    QString path = folder.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    return save(drawDialArrow(), folder, "dial_arrow.png") ? 0 : 1;
}
