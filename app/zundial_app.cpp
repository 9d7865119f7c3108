#include "app/zundial_app.h"

#include "app/zundial_dlg.h"
#include "platform/pulse/pulse_mixer.h"
#include "settings/settings_file.h"

namespace zundial::app {

bool CZundialApp::InitInstance() {
    PhoneServices services{sockets_,   clock_,      random_,
                           waveInput_, waveOutput_, settings::defaultSettingsDirectory()};
    TuningServices tuning{tuningInput_, tuningOutput_, [](const settings::PhoneSettings& record) {
                              return std::make_unique<platform::PulseMixer>(
                                  platform::PulseContext::shared(), record.micDevice,
                                  record.speakerDevice);
                          }};
    CZundialDlg mainDialog(services, tuning);
    mainDialog.DoModal();
    return false;
}

}  // namespace zundial::app
