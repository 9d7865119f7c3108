#include "app/zundial_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/call_records.h"
#include "app/hot_area_access.h"
#include "app/key_table.h"
#include "app/pictures.h"
#include "app/ready_text.h"
#include "app/resource_ids.h"
#include "app/screen_colours.h"
#include "app/screen_field.h"
#include "app/screen_fonts.h"
#include "audio_tuning/volume_levels.h"
#include "pages/property_sheet.h"
#include "pages/zun_about.h"
#include "pages/zun_audio_tuning.h"
#include "pages/zun_system_set.h"
#include "pages/zundial_book.h"

namespace zundial::app {
namespace {

// Pixel rectangles on the phone's screen: left, top, right, bottom (right and bottom outside).
QRect screenRect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

CZundialDlg::CZundialDlg(const PhoneServices& services, const TuningServices& tuning,
                         QWidget* parent)
    : QDialog(parent), dialBox_(new CBitComboBox(this)), dialBoxControl_(dialBox_) {
    setFixedSize(Width, Height);
    setMouseTracking(true);
    setFont(dialogFont());
    installHotAreaAccess();
    // In the order of the window's template: dial box, call time, rate, charge, status.
    dialBox_->setObjectName(QStringLiteral("field%1").arg(ids::DialBox));
    dialBox_->setAccessibleName(QStringLiteral("Number"));
    // The fields' texts are their accessible names and their accessible text; the descriptions
    // say which line is which.
    QLabel* callTime = makeField(ids::CallTimeField, screenRect(126, 155, 191, 172));
    callTime->setWordWrap(false);
    callTime->setAccessibleDescription(QStringLiteral("Call time"));
    makeField(ids::RateField, screenRect(45, 115, 198, 135))
        ->setAccessibleDescription(QStringLiteral("Rate"));
    makeField(ids::ChargeField, screenRect(45, 135, 196, 155))
        ->setAccessibleDescription(QStringLiteral("Charge"));
    makeField(ids::StatusField, screenRect(45, 80, 198, 115))
        ->setAccessibleDescription(QStringLiteral("Status"));
    fields_.bind(ids::DialBox, dialBox_);
    fields_.setListener([this](int id, const QString& text) {
        if (auto* screenField = qobject_cast<ScreenField*>(fields_.control(id))) {
            screenField->tellTextChanged();
        }
        emit itemTextSet(id, text);
    });
    core_ = std::make_unique<PhoneCore>(
        services, MainWindowServices{fields_, dialBoxControl_, timers_, messageBox_});
    mixer_ = tuning.makeMixer(core_->settings.phoneSettings);
    optionSheet_ = std::make_unique<pages::CPropertySheet>(QStringLiteral("Menu"), this);
    // A double-click in the phone book calls the contact as the call key would, then closes the
    // sheet as its Cancel button would.
    phoneBookPage_ = std::make_unique<pages::CZundialBook>(
        [this](const std::u16string& number) {
            dialBoxControl_.setText(u"");
            dialBoxControl_.setText(number);
            core_->calls.placeCall();
        },
        [this] { optionSheet_->reject(); });
    tuningPage_ = std::make_unique<pages::CZunAudioTuning>(
        pages::AudioTuningServices{core_->settings.phoneSettings, core_->voice.codec,
                                   tuning.testInput, tuning.testOutput, *mixer_, messageBox_});
    settingsPage_ =
        std::make_unique<pages::CZunSystemSet>(core_->settings, services.sockets, services.random);
    aboutPage_ = std::make_unique<pages::CZunAbout>(shell_);
    optionSheet_->AddPage(phoneBookPage_.get());
    optionSheet_->AddPage(settingsPage_.get());
    optionSheet_->AddPage(tuningPage_.get());
    optionSheet_->AddPage(aboutPage_.get());
}

CZundialDlg::~CZundialDlg() {
    qApp->removeEventFilter(this);
    OnDestroy();
}

QLabel* CZundialDlg::field(int id) const {
    return qobject_cast<QLabel*>(fields_.control(id));
}

QLabel* CZundialDlg::makeField(int id, const QRect& rect) {
    auto* label = new ScreenField(this);
    label->setObjectName(QStringLiteral("field%1").arg(id));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, screenBlue);
    palette.setColor(QPalette::WindowText, fieldText);
    label->setPalette(palette);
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
    // button and system menu. The window is translucent and paints nothing outside the phone's
    // outline: where the shape below only limits input (Wayland), the desktop shows through
    // there; where it also cuts the window (X11), it cuts away pixels that are transparent anyway.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(Width, Height);
    move(0, 0);  // placed at the desktop's origin, not centred
    setWindowIcon(loadIcon(appIconPicture));
    skin_ = buildSkin();
    if (!skin_.shape.isEmpty()) {
        setMask(skin_.shape);
    }
    pointer_.hotAreaCount = static_cast<int>(hotAreas.size());
    makeFonts();
    dialBox_->setArrowPicture(dialArrowPicture);
    core_->start();
    // The speaker's level is the phone's own and is not kept by the sound server from one run to
    // the next: the stored one holds for every call from the first.
    audio_tuning::setSpeakerLevel(core_->settings.phoneSettings, core_->services.waveOutput);
    fields_.setItemText(ids::StatusField, readyText);
    // Keys are seen before the focused control sees them, as a dialog's pre-translation does.
    qApp->installEventFilter(this);
    dialBox_->setFocus();
}

void CZundialDlg::makeFonts() {
    QFont dialFont = dialBox_->font();
    dialFont.setWeight(QFont::Bold);
    dialBox_->setFont(dialFont);
    dialBox_->setGeometry(45, 175, 191 - 45, std::max(21, QFontMetrics(dialFont).height() + 4));
    fields_.setItemText(ids::StatusField, readyText);
    fields_.control(ids::StatusField)->setFont(fontWithCell(font(), 10, 10));
    fields_.setItemText(ids::StatusField, readyText);
    fields_.control(ids::ChargeField)->setFont(fontWithCell(font(), 9, 9));
    fields_.control(ids::RateField)->setFont(fontWithCell(font(), 9, 9));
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

void CZundialDlg::closeForSessionEnd() {
    // The option sheet or a message box runs its own event loop inside the window's, which
    // ends only once they have returned: they are cancelled from the top down first. Each one
    // leaves the list as it hides; the bound only guards against one that would not.
    for (int i = 0; i < 8; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == this) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    reject();
}

void CZundialDlg::offerNumber(const std::u16string& number) {
    if (core_->calls.callState.load() != protocol::CallIdle) {
        return;
    }
    // Emptied first, as for a phone book entry: the box then shows the number as it is.
    dialBoxControl_.setText(u"");
    dialBoxControl_.setText(number);
}

bool CZundialDlg::PreTranslateMessage(QKeyEvent* key) {
    TranslatedKey translated = translateKey(key->key(), key->modifiers(), key->nativeScanCode());
    switch (translated.action) {
        case KeyAction::Enter:
            if (core_->calls.callState.load() != protocol::CallIdle) {
                core_->calls.releaseCall();
            } else {
                core_->calls.placeCall();
            }
            return true;
        case KeyAction::Escape:
            minimiseWindow();
            return true;
        case KeyAction::Digit:
            core_->calls.sendDigit(translated.digit);
            return false;  // the digit still goes into the dial box at the caret
        case KeyAction::None:
            break;
    }
    return false;
}

void CZundialDlg::minimiseWindow() {
    repaint();
    QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}

void CZundialDlg::openOptionSheet() {
    QSize size = this->size();
    setFixedSize(size + QSize(380, 100));
    optionSheet_->DoModal();
    setFixedSize(size);
}

void CZundialDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (skin_.normal.isNull()) {
        painter.fillRect(rect(), phoneBody);
        painter.fillRect(screenRect(40, 79, 199, 207), screenBlue);
        return;
    }
    // Only the phone is painted; the rest of the window, also while it is enlarged around the
    // option sheet, stays transparent.
    if (!skin_.shape.isEmpty()) {
        painter.setClipRegion(skin_.shape);
    }
    drawPicture(painter, NormalPicture, QRect(0, 0, skin_.skinWidth, skin_.skinHeight));
    if (overlayPicture_ != NormalPicture) {
        drawPicture(painter, overlayPicture_, overlayArea_);
    }
}

void CZundialDlg::drawPicture(QPainter& painter, HotAreaPicture picture, const QRect& area) {
    const bool sharp = painter.device()->devicePixelRatioF() > 1 && !skin_.normal2x.isNull();
    const QImage& image = picture == HoverPicture   ? (sharp ? skin_.hover2x : skin_.hover)
                          : picture == PressPicture ? (sharp ? skin_.pressed2x : skin_.pressed)
                                                    : (sharp ? skin_.normal2x : skin_.normal);
    if (!sharp) {
        painter.drawImage(area.topLeft(), image, area);
        return;
    }
    // At a scale of 2 the 2x pixels land one to one on the screen; other scales resample them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), image,
                      QRectF(area.x() * 2, area.y() * 2, area.width() * 2, area.height() * 2));
}

void CZundialDlg::drawHotArea(HotAreaPicture picture, const QRect& area) {
    if (overlayPicture_ != NormalPicture) {
        update(overlayArea_);
    }
    overlayPicture_ = picture;
    overlayArea_ = area;
    repaint(area);
}

void CZundialDlg::pressHotArea(int row) {
    if (row < 0 || row >= pointer_.hotAreaCount) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, row] { runAction(hotAreas[static_cast<std::size_t>(row)]); },
        Qt::QueuedConnection);
}

void CZundialDlg::pressVolumeKey(audio_tuning::VolumeKey key) {
    audio_tuning::pressVolumeKey(key, core_->settings.phoneSettings, core_->services.waveOutput,
                                 *mixer_);
}

void CZundialDlg::runAction(const HotArea& area) {
    switch (area.action) {
        case CallKey:
            core_->calls.placeCall();
            break;
        case HangUpKey:
            fields_.setItemText(ids::StatusField, readyText);
            core_->calls.releaseCall();
            break;
        case CallRecordsKey:
            openCallRecords();
            break;
        case ClearKey:
            core_->dialBox.eraseKey();
            break;
        case MicUpKey:
            pressVolumeKey(audio_tuning::VolumeKey::MicUp);
            break;
        case MicDownKey:
            pressVolumeKey(audio_tuning::VolumeKey::MicDown);
            break;
        case SpeakerUpKey:
            pressVolumeKey(audio_tuning::VolumeKey::SpeakerUp);
            break;
        case SpeakerDownKey:
            pressVolumeKey(audio_tuning::VolumeKey::SpeakerDown);
            break;
        case CloseKey:
            reject();
            break;
        case MinimiseKey:
            minimiseWindow();
            break;
        case MenuKey:
            openOptionSheet();
            break;
        default:  // the twelve keypad keys
            core_->dialBox.appendKey(area.key);
            break;
    }
}

void CZundialDlg::openCallRecords() {
    shell_.open(callRecordsAddress(core_->settings.phoneSettings.account));
}

void CZundialDlg::dragWindow(QPoint at) {
    // Where there is no window manager to move it, the window follows the pointer itself.
    if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
        selfDrag_ = true;
        dragOffset_ = at;
    }
}

void CZundialDlg::mouseMoveEvent(QMouseEvent* event) {
    if (selfDrag_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    QPoint at = event->position().toPoint();
    pointer_.mouseMove(at.x(), at.y());
}

void CZundialDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QPoint at = event->position().toPoint();
        pointer_.leftButtonDown(at.x(), at.y());
    }
}

void CZundialDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        selfDrag_ = false;
        pointer_.leftButtonUp();
    }
}

}  // namespace zundial::app
