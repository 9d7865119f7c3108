#include "app/zundial_app.h"

#include <QApplication>

#include "app/single_instance.h"
#include "app/zundial_dlg.h"
#include "platform/pulse/pulse_mixer.h"
#include "settings/settings_file.h"

namespace zundial::app {

namespace {

// Un-minimises the window and puts it in front; an open option sheet runs modally over the
// window and comes to the front with it.
void bringToFront(QWidget& window) {
    if (!window.isVisible()) {
        return;  // not shown yet: it comes up in front anyway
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
                           waveInput_, waveOutput_, settings::defaultSettingsDirectory()};
    TuningServices tuning{tuningInput_, tuningOutput_, [](const settings::PhoneSettings& record) {
                              return std::make_unique<platform::PulseMixer>(
                                  platform::PulseContext::shared(), record.micDevice,
                                  record.speakerDevice);
                          }};
    CZundialDlg mainDialog(services, tuning);
    QObject::connect(&instance_, &SingleInstance::raiseRequested, &mainDialog,
                     [&mainDialog] { bringToFront(mainDialog); });
    mainDialog.DoModal();
    return false;
}

}  // namespace zundial::app
