// The main window: a frameless 241 x 500 picture of a phone with the dial box and the status
// fields on the phone's screen. It creates the phone's objects, routes the window's events to
// them and runs the start and stop sequences; what the events do is decided by those objects.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "app/bit_combo_box.h"
#include "app/hot_areas.h"
#include "app/phone_core.h"
#include "app/skin.h"
#include "audio_tuning/volume_levels.h"
#include "platform/mixer.h"
#include "platform/qt/qt_combo_box.h"
#include "platform/qt/qt_dialog_fields.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_window_timers.h"

class QLabel;
class QPainter;
class QKeyEvent;

namespace zundial::pages {
class CPropertySheet;
class CZundialBook;
class CZunAudioTuning;
class CZunSystemSet;
class CZunAbout;
}  // namespace zundial::pages

namespace zundial::app {

// The sound devices of the Audio Tuning page and the volume keys: the page's own pair of wave
// devices, and the mixer, made once the settings it follows exist.
struct TuningServices {
    platform::WaveInput& testInput;
    platform::WaveOutput& testOutput;
    std::function<std::unique_ptr<platform::Mixer>(const settings::PhoneSettings&)> makeMixer;
};

class CZundialDlg final : public QDialog,
                          private platform::TimerSink,
                          private HotAreaPointer::View {
    Q_OBJECT
public:
    static constexpr int Width = 241;
    static constexpr int Height = 500;

    CZundialDlg(const PhoneServices& services, const TuningServices& tuning,
                QWidget* parent = nullptr);
    ~CZundialDlg() override;

    // Initialises, runs the window until it is closed, then tears the phone down. Returns the
    // result the window was ended with.
    int DoModal();
    void OnInitDialog();
    // The teardown; runs once, also when the window is destroyed without DoModal.
    void OnDestroy();

    // The session ends: whatever runs modally over the window is cancelled, and the window
    // closes as it does for the Close key.
    void closeForSessionEnd();
    // The number of a tel: link goes into the dial box, where a press of the call key dials it;
    // a call in progress keeps its own number there.
    void offerNumber(const std::u16string& number);

    // Key-down pre-translation: true when the key was consumed.
    bool PreTranslateMessage(QKeyEvent* key);
    void minimiseWindow();
    // The menu key: the window grows by 380 x 100 pixels around the sheet, which runs modally,
    // then takes back its size.
    void openOptionSheet();
    pages::CPropertySheet& optionSheet() { return *optionSheet_; }

    PhoneCore& core() { return *core_; }
    const Skin& skin() const { return skin_; }
    HotAreaPointer& pointer() { return pointer_; }
    // The action of the call-record key.
    void openCallRecords();
    // A hot area pressed by assistive technology: its action runs as for a click, from the event
    // loop, so that the caller is answered before a modal sheet or a message box opens.
    void pressHotArea(int row);
    QLabel* field(int id) const;

signals:
    // Every text the phone writes to a control of the window, status line included.
    void itemTextSet(int id, const QString& text);

public:
    CBitComboBox& dialBox() { return *dialBox_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onTimer(int id) override { core_->onTimer(id); }
    // The hot areas' view.
    void drawHotArea(HotAreaPicture picture, const QRect& area) override;
    void runAction(const HotArea& area) override;
    void pressVolumeKey(audio_tuning::VolumeKey key);
    void dragWindow(QPoint at) override;
    // Draws the area of one of the three pictures at its own place, from the 2x drawing on a
    // screen scaled above 1.
    void drawPicture(QPainter& painter, HotAreaPicture picture, const QRect& area);
    QLabel* makeField(int id, const QRect& rect);
    void makeFonts();

    CBitComboBox* dialBox_;
    platform::QtDialogFields fields_;
    platform::QtComboBox dialBoxControl_;
    platform::QtWindowTimers timers_{*this};
    platform::QtMessageBox messageBox_{this};
    platform::QtShell shell_;
    std::unique_ptr<PhoneCore> core_;
    // The option sheet and its pages live as long as the window.
    std::unique_ptr<pages::CPropertySheet> optionSheet_;
    std::unique_ptr<platform::Mixer> mixer_;
    std::unique_ptr<pages::CZundialBook> phoneBookPage_;
    std::unique_ptr<pages::CZunAudioTuning> tuningPage_;
    std::unique_ptr<pages::CZunSystemSet> settingsPage_;
    std::unique_ptr<pages::CZunAbout> aboutPage_;
    Skin skin_;
    HotAreaPointer pointer_{*this};
    // The area last drawn on the window and from which picture; a repaint shows the normal one.
    QRect overlayArea_;
    HotAreaPicture overlayPicture_ = NormalPicture;
    // A drag that the window system would not take on: the window follows the pointer itself.
    bool selfDrag_ = false;
    QPoint dragOffset_;
    bool initialised_ = false;
    bool destroyed_ = false;
};

}  // namespace zundial::app
