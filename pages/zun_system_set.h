// The "Settings" page of the option sheet: the account, the caller identity, the account type
// and the remaining credit, fetched over the page's own balance connection. The page object
// lives as long as the main window; its window exists only while the sheet shows it.
#pragma once

#include "pages/property_page.h"
#include "platform/qt/qt_dialog_fields.h"
#include "settings/balance_connection.h"
#include "settings/settings_file.h"

class QCheckBox;
class QLineEdit;

namespace zundial::pages {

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

class CZunSystemSet final : public CPropertyPage, private settings::BalanceView {
public:
    static constexpr int savedTextLimit = 19;

    CZunSystemSet(settings::SettingsFile& settings, platform::SocketLayer& sockets,
                  platform::RandomGenerator& random, QWidget* parent = nullptr);

    // The page's window is made (each time the sheet shows the page) and goes with the sheet.
    void OnInitDialog() override;
    void OnDestroyWindow() override;
    void OnOK() override;
    void OnCancel() override {}

    void onPrepaidClicked();
    void onOtherClicked();
    void onRefreshClicked();

    settings::BalanceConnection& balance() { return balance_; }
    platform::QtDialogFields& fields() { return fields_; }

private:
    bool prepaidChosen() const override { return fields_.isButtonChecked(pageIds::Prepaid); }
    void showBalance(std::u16string_view credit) override {
        fields_.setItemText(pageIds::Balance, credit);
    }
    QLineEdit* addEdit(int id, const char* label, int row, bool enabled);
    void refreshFields();

    settings::SettingsFile& settings_;
    platform::QtDialogFields fields_;
    settings::BalanceConnection balance_;
    QCheckBox* prepaid_;
    QCheckBox* other_;
    QCheckBox* saveSettings_;
};

}  // namespace zundial::pages
