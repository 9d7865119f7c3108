// The real main window, offscreen, on real sockets, with a virtual time of day and fake sound
// devices that run on it (the parts of a fake phone on real sockets); it records every text the
// phone writes to the window.
#pragma once

#include <QLineEdit>
#include <QString>
#include <memory>
#include <vector>

#include "app/zundial_dlg.h"
#include "platform/fake/fake_mixer.h"
#include "platform/qt/qt_socket_layer.h"
#include "tests/support/windowless_phone.h"

namespace zundial::test {

class PhoneWindow : public PhoneServicesOn<FakeParts<platform::QtSocketLayer>> {
public:
    PhoneWindow();
    ~PhoneWindow();

    app::CZundialDlg& dialog() { return *dialog_; }
    app::PhoneCore& core() { return dialog_->core(); }
    QLineEdit* dialEdit() { return dialog_->dialBox().lineEdit(); }
    std::int32_t callState() { return core().calls.callState.load(); }

    // Types the number into the dial box and presses Enter.
    void dial(const QString& number);
    void pressEnter();
    QString fieldText(int id);

    // The texts written to the status line since the window started (the ready texts of the
    // start excluded), and to the other fields.
    std::vector<QString> statuses;
    std::vector<QString> callTimes;
    bool waitForStatus(const QString& text, int timeoutMs = 5000);

    // The Audio Tuning page's pair and the mixer.
    platform::FakeWaveInput tuningIn{clock};
    platform::FakeWaveOutput tuningOut{clock};

private:
    std::unique_ptr<app::CZundialDlg> dialog_;
};

}  // namespace zundial::test
