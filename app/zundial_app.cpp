#include "app/zundial_app.h"

#include "app/zundial_dlg.h"
#include "settings/settings_file.h"

namespace zundial::app {

bool CZundialApp::InitInstance() {
    PhoneServices services{sockets_,   clock_,      random_,
                           waveInput_, waveOutput_, settings::defaultSettingsDirectory()};
    CZundialDlg mainDialog(services);
    mainDialog.DoModal();
    return false;
}

}  // namespace zundial::app
