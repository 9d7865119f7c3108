#include "app/zundial_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "app/key_table.h"
#include "app/ready_text.h"
#include "app/resource_ids.h"
#include "app/screen_colours.h"

namespace zundial::app {

CZundialDlg::CZundialDlg(const PhoneServices& services, QWidget* parent)
    : QDialog(parent),
      core_(std::make_unique<PhoneCore>(services,
                                        MainWindowServices{fields_, timers_, messageBox_})) {
    setFixedSize(Width, Height);
    // The fields on the phone's screen, at their pixel rectangles (left, top, right, bottom).
    makeField(ids::StatusField, QRect(QPoint(45, 80), QPoint(197, 114)));
    makeField(ids::RateField, QRect(QPoint(45, 115), QPoint(197, 134)));
    makeField(ids::ChargeField, QRect(QPoint(45, 135), QPoint(195, 154)));
    makeField(ids::CallTimeField, QRect(QPoint(126, 155), QPoint(190, 171)))->setWordWrap(false);
}

CZundialDlg::~CZundialDlg() {
    qApp->removeEventFilter(this);
    OnDestroy();
}

QLabel* CZundialDlg::makeField(int id, const QRect& rect) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("field%1").arg(id));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, screenBlue);
    palette.setColor(QPalette::WindowText, fieldText);
    label->setPalette(palette);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    label->setFont(font);
    fields_.bind(id, label);
    return label;
}

int CZundialDlg::DoModal() {
    OnInitDialog();
    int result = exec();
    OnDestroy();
    return result;
}

void CZundialDlg::OnInitDialog() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    setWindowTitle(QStringLiteral("Zundial"));
    // No caption and no border: the window is the phone picture alone. It keeps its task-bar
    // button and system menu.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(Width, Height);
    move(0, 0);  // placed at the desktop's origin, not centred
    // The skin and the window's shape, the hot areas, the fonts and the dial box's arrow come
    // with the keypad and the dial box.
    fields_.setItemText(ids::StatusField, readyText);
    fields_.setItemText(ids::StatusField, readyText);
    core_->start();
    fields_.setItemText(ids::StatusField, readyText);
    // Keys are seen before the focused control sees them, as a dialog's pre-translation does.
    qApp->installEventFilter(this);
}

void CZundialDlg::OnDestroy() {
    if (!initialised_ || destroyed_) {
        return;
    }
    destroyed_ = true;
    qApp->removeEventFilter(this);
    core_->shutdown();
}

bool CZundialDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this &&
            PreTranslateMessage(static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CZundialDlg::PreTranslateMessage(QKeyEvent* key) {
    switch (translateKey(key->key(), key->modifiers())) {
        case KeyAction::Enter:
            if (core_->calls.callState.load() != server::CallIdle) {
                core_->calls.releaseCall();
            } else {
                core_->calls.placeCall();
            }
            return true;
        case KeyAction::Escape:
            minimiseWindow();
            return true;
        case KeyAction::None:
            break;
    }
    return false;
}

void CZundialDlg::minimiseWindow() {
    repaint();
    QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}

void CZundialDlg::paintEvent(QPaintEvent*) {
    // Until the phone's skin is drawn: a plain body with the screen at its place.
    QPainter painter(this);
    painter.fillRect(rect(), phoneBody);
    painter.fillRect(QRect(QPoint(40, 79), QPoint(198, 206)), screenBlue);
}

}  // namespace zundial::app
