// The "Settings" page of the option sheet: the account, the caller identity, the account type
// and the remaining credit, fetched over the page's own balance connection. The page object
// lives as long as the main window; its window exists only while the sheet shows it.
#pragma once

#include "platform/qt/qt_dialog_fields.h"
#include "server/balance_connection.h"
#include "settings/property_page.h"
#include "settings/settings_file.h"

class QCheckBox;
class QLineEdit;

namespace zundial::settings {

// Control ids of the page.
namespace pageIds {
inline constexpr int Prepaid = 1015;
inline constexpr int Other = 1016;
inline constexpr int Server = 1008;
inline constexpr int DeviceId = 1009;
inline constexpr int Prefix = 1014;
inline constexpr int CallerId = 1010;
inline constexpr int Account = 1011;
inline constexpr int Balance = 1012;
inline constexpr int Refresh = 1043;
inline constexpr int SaveSettings = 1013;
}  // namespace pageIds

class CZunSystemSet final : public CPropertyPage {
public:
    static constexpr int savedTextLimit = 19;

    CZunSystemSet(SettingsFile& settings, platform::SocketLayer& sockets,
                  platform::RandomGenerator& random, QWidget* parent = nullptr);

    // The page's window is made (each time the sheet shows the page) and goes with the sheet.
    void OnInitDialog() override;
    void OnDestroyWindow() override;
    void OnOK() override;
    void OnCancel() override {}

    void onPrepaidClicked();
    void onOtherClicked();
    void onRefreshClicked();

    server::BalanceConnection& balance() { return balance_; }
    platform::QtDialogFields& fields() { return fields_; }

private:
    QLineEdit* addEdit(int id, const char* label, int row, bool enabled);
    void refreshFields();

    SettingsFile& settings_;
    platform::QtDialogFields fields_;
    server::BalanceConnection balance_;
    QCheckBox* prepaid_;
    QCheckBox* other_;
    QCheckBox* saveSettings_;
};

}  // namespace zundial::settings
