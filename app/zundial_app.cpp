#include "app/zundial_app.h"

#include <QApplication>

#include "app/session_end.h"
#include "app/single_instance.h"
#include "app/zundial_dlg.h"
#include "platform/pulse/pulse_mixer.h"
#include "settings/settings_file.h"

namespace zundial::app {

namespace {

// Un-minimises the window and puts it in front; an open option sheet runs modally over the
// window and comes to the front with it. A Wayland desktop activates a window only with a token
// it gave out: the later start's, which Qt's Wayland platform takes from the environment.
void bringToFront(QWidget& window, const QString& activationToken) {
    if (!window.isVisible()) {
        return;  // not shown yet: it comes up in front anyway
    }
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == u"wayland") {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace

bool CZundialApp::InitInstance() {
    PhoneServices services{sockets_,   clock_,      random_,
                           waveInput_, waveOutput_, settings::defaultSettingsDirectory(),
                           log_};
    TuningServices tuning{tuningInput_, tuningOutput_, [](const settings::PhoneSettings& record) {
                              return std::make_unique<platform::PulseMixer>(
                                  platform::PulseContext::shared(), record.micDevice,
                                  record.speakerDevice);
                          }};
    CZundialDlg mainDialog(services, tuning);
    QObject::connect(
        &instance_, &SingleInstance::numberOffered, &mainDialog,
        [&mainDialog](const QString& number) { mainDialog.offerNumber(number.toStdU16String()); });
    QObject::connect(&instance_, &SingleInstance::raiseRequested, &mainDialog,
                     [&mainDialog](const QString& token) { bringToFront(mainDialog, token); });
    QObject::connect(&sessionEnd_, &SessionEnd::endRequested, &mainDialog,
                     [&mainDialog] { mainDialog.closeForSessionEnd(); });
    mainDialog.OnInitDialog();
    if (!number_.isEmpty()) {
        mainDialog.offerNumber(number_.toStdU16String());
    }
    mainDialog.DoModal();
    return false;
}

}  // namespace zundial::app
