// The main window: a frameless 241 x 500 picture of a phone with the dial box and the status
// fields on the phone's screen. It creates the phone's objects, routes the window's events to
// them and runs the start and stop sequences; what the events do is decided by those objects.
#pragma once

#include <QDialog>
#include <memory>

#include "app/bit_combo_box.h"
#include "app/phone_core.h"
#include "platform/qt/qt_combo_box.h"
#include "platform/qt/qt_dialog_fields.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_window_timers.h"

class QLabel;
class QKeyEvent;

namespace zundial::settings {
class CPropertySheet;
class CZunSystemSet;
class CZunAbout;
}  // namespace zundial::settings

namespace zundial::app {

class CZundialDlg final : public QDialog, private platform::TimerSink {
    Q_OBJECT
public:
    static constexpr int Width = 241;
    static constexpr int Height = 500;

    explicit CZundialDlg(const PhoneServices& services, QWidget* parent = nullptr);
    ~CZundialDlg() override;

    // Initialises, runs the window until it is closed, then tears the phone down. Returns the
    // result the window was ended with.
    int DoModal();
    void OnInitDialog();
    // The teardown; runs once, also when the window is destroyed without DoModal.
    void OnDestroy();

    // Key-down pre-translation: true when the key was consumed.
    bool PreTranslateMessage(QKeyEvent* key);
    void minimiseWindow();
    // The menu key: the window grows by 380 x 100 pixels around the sheet, which runs modally,
    // then takes back its size.
    void openOptionSheet();
    settings::CPropertySheet& optionSheet() { return *optionSheet_; }

    PhoneCore& core() { return *core_; }
    QLabel* field(int id) const;

signals:
    // Every text the phone writes to a control of the window, status line included.
    void itemTextSet(int id, const QString& text);

public:
    CBitComboBox& dialBox() { return *dialBox_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onTimer(int id) override { core_->onTimer(id); }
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
    std::unique_ptr<settings::CPropertySheet> optionSheet_;
    std::unique_ptr<settings::CZunSystemSet> settingsPage_;
    std::unique_ptr<settings::CZunAbout> aboutPage_;
    bool initialised_ = false;
    bool destroyed_ = false;
};

}  // namespace zundial::app
