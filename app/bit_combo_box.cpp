#include "app/bit_combo_box.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>

#include "app/pictures.h"
#include "app/screen_colours.h"

namespace zundial::app {

CBitComboBox::CBitComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The list holds the recent numbers, which the call control maintains itself.
    setInsertPolicy(QComboBox::NoInsert);
    // No inline completion from the list: Enter must dial what was typed, not a longer recent
    // number that merely starts with it. The recent numbers stay on offer behind the arrow.
    setCompleter(nullptr);
    setFrame(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, dialBoxBlue);
    palette.setColor(QPalette::Text, fieldText);
    palette.setColor(QPalette::Window, dialBoxBlue);
    setPalette(palette);
    lineEdit()->setFrame(false);
    lineEdit()->setPalette(palette);
    view()->setPalette(palette);
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CBitComboBox::setArrowPicture(const Picture& picture) {
    arrowPicture_ = picture;
    update();
}

void CBitComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (arrowPicture_.path != nullptr) {
        QImage arrow = loadPicture(arrowPicture_, devicePixelRatioF());
        painter.drawImage(QPointF(width() - arrow.deviceIndependentSize().width(), 0), arrow);
    }
}

}  // namespace zundial::app
