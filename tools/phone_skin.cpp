/*
 * Draws the phone's skin picture in one of three looks and reduces it to the 8-bit indexed form.
 * `drawPhone` fills the whole picture with the background colour and scales the painter so that
 * every shape is given in 1x coordinates. It then paints in a fixed order, later layers covering
 * earlier ones: the body, the six small keys, then each entry of the key table in turn.
 * `toIndexed` takes that output, rounds every shade except the background and the screen, and
 * converts it to a colour table.
 */
#include "tools/phone_skin.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace zundial::tools {
namespace {

// The tool that writes the pictures tests for this exact RGB(250,189,42) at the corner and
// flood-fills it, so body shapes must never produce it.
const QColor keyColour(250, 189, 42);  // everything around the phone
const QColor screenBlue(37, 123, 251);

struct Key {
    // Both corners are inclusive, as `area` builds the rectangle from two points.
    QRect area;  // the hot area: left, top, right, bottom as in the phone's table
    QString label;
    enum Kind { Digit, Call, HangUp, Small, Round, Text } kind;
};

// With the `QPoint` pair form of `QRect`, area(40, 327, 89, 358) is 50 pixels wide and 32 high,
// not 49 by 31.
QRect area(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The phone's keys at the rectangles of its hot-area table.
const std::vector<Key>& keys() {
    // A function-local static, built on the first call and shared by every later call and every
    // look.
    static const std::vector<Key> table = {
        {area(40, 327, 89, 358), "1", Key::Digit},
        {area(93, 327, 143, 358), "2", Key::Digit},
        {area(147, 327, 197, 358), "3", Key::Digit},
        {area(42, 363, 89, 395), "4", Key::Digit},
        {area(93, 363, 143, 395), "5", Key::Digit},
        {area(147, 363, 197, 395), "6", Key::Digit},
        {area(47, 399, 89, 431), "7", Key::Digit},
        {area(93, 399, 143, 431), "8", Key::Digit},
        {area(147, 399, 197, 431), "9", Key::Digit},
        {area(89, 434, 116, 468), "0", Key::Digit},
        {area(53, 434, 88, 464), "*", Key::Digit},
        {area(148, 434, 184, 461), "#", Key::Digit},
        {area(39, 298, 88, 323), "", Key::Call},
        {area(160, 298, 199, 324), "", Key::HangUp},
        {area(35, 14, 70, 30), "CDR", Key::Text},
        {area(119, 434, 148, 468), "CLR", Key::Digit},
        {area(65, 260, 78, 279), "+", Key::Small},
        {area(31, 255, 44, 269), "-", Key::Small},
        {area(159, 262, 178, 276), "+", Key::Small},
        {area(198, 255, 209, 269), "-", Key::Small},
        {area(186, 19, 198, 30), "x", Key::Text},
        {area(171, 17, 181, 26), "_", Key::Text},
        {area(105, 269, 134, 291), "menu", Key::Round},
    };
    return table;
}

// Normal falls through to the default, so any look not listed also gets the pale grey.
QColor labelColour(SkinLook look) {
    switch (look) {
        case SkinLook::Hover:
            return QColor(255, 255, 255);
        case SkinLook::Pressed:
            return QColor(255, 214, 96);
        default:
            return QColor(214, 222, 236);
    }
}

void drawBody(QPainter& p) {
    // Each later fill covers part of the one before, so the order of these steps sets what stays
    // visible.
    QRect body(18, 4, 205, 491);
    // Shaded in a few even steps: a dark rim, the body, a lighter middle.
    p.setPen(QPen(QColor(24, 24, 40), 2));
    p.setBrush(QColor(40, 40, 56));
    p.drawRoundedRect(body, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(56, 56, 72));
    p.drawRoundedRect(body.adjusted(6, 6, -6, -6), 30, 30);
    p.setBrush(QColor(72, 72, 88));
    p.drawRoundedRect(body.adjusted(40, 8, -40, -8), 24, 24);
    // A bezel around the screen and the brand strip above it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 26, 32));
    p.drawRoundedRect(QRect(34, 73, 171, 140), 8, 8);
    p.setPen(QColor(150, 160, 180));
    QFont brand(QStringLiteral("DejaVu Sans"), 9, QFont::Bold);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(brand);
    p.drawText(QRect(18, 40, 205, 24), Qt::AlignCenter, QStringLiteral("ZUNDIAL"));
    // The screen.
    p.fillRect(QRect(QPoint(40, 79), QPoint(198, 206)), screenBlue);
    // The navigation ring around the menu key.
    p.setBrush(QColor(52, 56, 66));
    p.setPen(QPen(QColor(96, 104, 120), 2));
    // Drawn before the key table, so the round menu key is painted on top of this ring.
    p.drawEllipse(QPoint(120, 272), 40, 26);
}

void drawSmallKeys(QPainter& p) {
    // Six small keys below the screen: no action of their own.
    for (int i = 0; i < 6; ++i) {
        // The keys start at x = 36, 65, 94, 123, 152 and 181; the last one ends at x = 204, inside
        // the body's edge.
        QRect key(36 + i * 29, 216, 23, 12);
        p.setPen(QPen(QColor(30, 32, 40), 1));
        p.setBrush(QColor(88, 94, 108));
        p.drawRoundedRect(key, 4, 4);
    }
}

void drawKey(QPainter& p, const Key& key, SkinLook look) {
    // The face is inset one pixel from the table rectangle, so keys that share an edge, such as
    // CLR and # at x = 148, do not overlap.
    QRect r = key.area.adjusted(1, 1, -1, -1);
    QColor text = labelColour(look);
    QColor top(108, 116, 134), bottom(64, 70, 84);
    // Swapping the gradient ends makes a pressed key dark at the top and light at the bottom.
    if (look == SkinLook::Pressed) {
        std::swap(top, bottom);
    }
    p.setPen(QPen(QColor(26, 28, 36), 1));
    switch (key.kind) {
        case Key::Digit: {
            QLinearGradient face(r.topLeft(), r.bottomLeft());
            face.setColorAt(0, top);
            face.setColorAt(1, bottom);
            p.setBrush(face);
            p.drawRoundedRect(r, 9, 9);
            // Multi-letter labels such as CLR get 8 points so they fit; single characters get 13.
            QFont font(QStringLiteral("DejaVu Sans"), key.label.size() > 1 ? 8 : 13, QFont::Bold);
            p.setFont(font);
            p.setPen(text);
            p.drawText(r, Qt::AlignCenter, key.label);
            break;
        }
        case Key::Call:
        case Key::HangUp: {
            QColor base = key.kind == Key::Call ? QColor(38, 160, 72) : QColor(200, 44, 44);
            QLinearGradient face(r.topLeft(), r.bottomLeft());
            // As with the digits, the pressed look reverses the shading: darker at the top,
            // lighter at the bottom.
            face.setColorAt(0, look == SkinLook::Pressed ? base.darker(130) : base.lighter(125));
            face.setColorAt(1, look == SkinLook::Pressed ? base.lighter(110) : base.darker(120));
            p.setBrush(face);
            p.drawRoundedRect(r, 10, 10);
            // A handset: a thick arc with two ear pieces.
            QColor handset = look == SkinLook::Normal ? QColor(236, 240, 244) : text;
            p.setPen(QPen(handset, 4, Qt::SolidLine, Qt::RoundCap));
            // A 22 x 16 box centred on the key face.
            QRect arc(r.center().x() - 11, r.center().y() - 6, 22, 16);
            if (key.kind == Key::Call) {
                // Qt measures angles in sixteenths of a degree, counter-clockwise. From 200° to
                // 340° the arc passes the bottom at 270°, a bowl; the hang-up key's 20° to 160°
                // passes the top at 90°, inverted and raised 4 pixels.
                p.drawArc(arc, 200 * 16, 140 * 16);
            } else {
                p.drawArc(arc.translated(0, -4), 20 * 16, 140 * 16);
            }
            break;
        }
        case Key::Small: {
            p.setBrush(look == SkinLook::Pressed ? QColor(40, 44, 54) : QColor(80, 86, 100));
            p.drawEllipse(r);
            p.setPen(QPen(text, 2));
            QPoint c = r.center();
            p.drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
            // The minus bar is drawn for both labels; only "+" adds the upright bar.
            if (key.label == QLatin1String("+")) {
                p.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
            }
            break;
        }
        case Key::Round: {
            // The radius is the whole width, so the lightest point is at the centre and the edge
            // of the ellipse gets only part of the way to `bottom`.
            QRadialGradient face(r.center(), r.width());
            face.setColorAt(0, top.lighter(115));
            face.setColorAt(1, bottom);
            p.setBrush(face);
            p.drawEllipse(r);
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 6, QFont::Bold));
            p.setPen(text);
            p.drawText(r, Qt::AlignCenter, key.label);
            break;
        }
        case Key::Text: {
            p.setPen(QPen(text, 2));
            // "x" and "_" are drawn as lines rather than text; any other Text label, such as CDR,
            // is written in an 8-point font.
            if (key.label == QLatin1String("x")) {
                p.drawLine(r.topLeft(), r.bottomRight());
                p.drawLine(r.topRight(), r.bottomLeft());
            } else if (key.label == QLatin1String("_")) {
                p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
            } else {
                p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8, QFont::Bold));
                p.drawText(r, Qt::AlignCenter, key.label);
            }
            break;
        }
    }
}

}  // namespace

QImage drawPhone(SkinLook look, int scale) {
    // 241 x 500 at 1x, 482 x 1000 at 2x; all areas outside the drawn shapes keep the fill colour.
    QImage picture(241 * scale, 500 * scale, QImage::Format_RGB32);
    picture.fill(keyColour);
    QPainter p(&picture);
    // All coordinates in the key table and the drawing functions are 1x. This scaling alone places
    // them at the right size in a 2x picture.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    drawBody(p);
    drawSmallKeys(p);
    // Each key in the table is drawn with the same look. No single key is shown hovered or pressed
    // on its own.
    for (const Key& key : keys()) {
        drawKey(p, key, look);
    }
    return picture;
}

QImage toIndexed(const QImage& picture) {
    // Shades are rounded to 16 levels a channel, which leaves fewer than 256 colours, so the
    // conversion keeps every colour; the background and the screen keep theirs exactly.
    QImage rounded = picture.convertToFormat(QImage::Format_RGB32);
    // Both colours are compared as whole `QRgb` values, so only exact matches are spared the
    // rounding.
    const QRgb background = keyColour.rgb();
    const QRgb screen = screenBlue.rgb();
    for (int y = 0; y < rounded.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(rounded.scanLine(y));
        for (int x = 0; x < rounded.width(); ++x) {
            if (line[x] != background && line[x] != screen) {
                // Keeps the upper four bits of each channel and sets the middle of the step. For
                // example, 108 (0x6C) becomes 0x68 = 104, and 24 (0x18) also becomes 24.
                line[x] = qRgb((qRed(line[x]) & 0xF0) | 8, (qGreen(line[x]) & 0xF0) | 8,
                               (qBlue(line[x]) & 0xF0) | 8);
            }
        }
    }
    // With dithering avoided, each pixel maps straight to its own table entry rather than a mix of
    // neighbours.
    return rounded.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace zundial::tools
