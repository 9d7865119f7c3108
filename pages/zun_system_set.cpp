/*
 * Builds the Settings page's widgets once, in the constructor, and refills them from the settings
 * record each time the sheet makes the page's window. The two account-type boxes are kept opposite
 * by hand, and each toggle rewrites the device id and puts the record's caller id and account back
 * in their boxes. The balance connection is told when the window opens and closes, and is queried
 * on opening and on Refresh. OK writes the record and the file only when Save Settings is ticked.
 */
#include "pages/zun_system_set.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zundial::pages {

// The balance connection gets this page as its view, so its answer reaches the Balance box through
// showBalance.
CZunSystemSet::CZunSystemSet(settings::SettingsFile& settings, platform::SocketLayer& sockets,
                             platform::RandomGenerator& random, QWidget* parent)
    : CPropertyPage(parent),
      settings_(settings),
      balance_(sockets, random, settings.phoneSettings, *this),
      prepaid_(new QCheckBox(QStringLiteral("Prepaid"), this)),
      other_(new QCheckBox(QStringLiteral("Other"), this)),
      saveSettings_(new QCheckBox(QStringLiteral("Save Settings"), this)) {
    setWindowTitle(QStringLiteral("Settings"));
    // The grid becomes the page's layout here, before any addEdit call, because addEdit finds it
    // through layout().
    auto* grid = new QGridLayout(this);
    // Each control is named "control" plus its id, so Prepaid's box is "control1015".
    prepaid_->setObjectName(QStringLiteral("control%1").arg(pageIds::Prepaid));
    other_->setObjectName(QStringLiteral("control%1").arg(pageIds::Other));
    grid->addWidget(prepaid_, 0, 1);
    grid->addWidget(other_, 0, 2);
    fields_.bind(pageIds::Prepaid, prepaid_);
    fields_.bind(pageIds::Other, other_);
    // Only Caller ID and Account can be typed in; Server, Device ID, Prefix and Balance are shown
    // but disabled.
    addEdit(pageIds::Server, "Server", 1, false);
    addEdit(pageIds::DeviceId, "Device ID", 2, false);
    addEdit(pageIds::Prefix, "Prefix", 3, false);
    addEdit(pageIds::CallerId, "Caller ID", 4, true);
    addEdit(pageIds::Account, "Account", 5, true)->setEchoMode(QLineEdit::Password);
    addEdit(pageIds::Balance, "Balance", 6, false);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("control%1").arg(pageIds::Refresh));
    grid->addWidget(refresh, 6, 3);
    saveSettings_->setObjectName(QStringLiteral("control%1").arg(pageIds::SaveSettings));
    grid->addWidget(saveSettings_, 7, 1, 1, 2);
    fields_.bind(pageIds::SaveSettings, saveSettings_);
    grid->setRowStretch(8, 1);

    // Automatic check boxes: a click has toggled the box before these run.
    connect(prepaid_, &QCheckBox::clicked, this, [this] { onPrepaidClicked(); });
    connect(other_, &QCheckBox::clicked, this, [this] { onOtherClicked(); });
    connect(refresh, &QPushButton::clicked, this, [this] { onRefreshClicked(); });
}

QLineEdit* CZunSystemSet::addEdit(int id, const char* label, int row, bool enabled) {
    auto* caption = new QLabel(QString::fromLatin1(label), this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("control%1").arg(id));
    edit->setEnabled(enabled);
    caption->setBuddy(edit);
    // The cast holds only because the constructor set a QGridLayout as the page's layout before
    // calling this.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1, 1, 2);
    fields_.bind(id, edit);
    return edit;
}

void CZunSystemSet::OnInitDialog() {
    settings_.loadSettings();  // nothing new after start-up
    bool prepaid = settings_.phoneSettings.accountType == settings::Prepaid;
    prepaid_->setChecked(prepaid);
    other_->setChecked(!prepaid);
    // Save Settings starts unticked on every showing, so an OK saves only if it was ticked during
    // this one.
    saveSettings_->setChecked(false);
    fields_.setItemText(pageIds::Balance, u"");
    refreshFields();
    // The connection is marked open before the query is sent and marked closed when the window
    // goes.
    balance_.setPageWindowOpen(true);
    balance_.queryBalance();  // whatever the account type
}

void CZunSystemSet::OnDestroyWindow() {
    balance_.setPageWindowOpen(false);
}

void CZunSystemSet::refreshFields() {
    // Only the Prepaid box decides the device id; Other is kept as its opposite.
    fields_.setItemText(pageIds::DeviceId,
                        prepaid_->isChecked() ? u"zembrolite-prepaid" : u"zembrolite-other");
    fields_.setItemText(pageIds::Prefix, u"");
    // What was typed and not saved goes: the boxes show the record again.
    fields_.setItemText(pageIds::CallerId, settings_.phoneSettings.callerId);
    fields_.setItemText(pageIds::Account, settings_.phoneSettings.account);
}

void CZunSystemSet::onPrepaidClicked() {
    // Clicking a ticked Prepaid unticks it, and this then ticks Other, so exactly one of the two
    // stays ticked.
    other_->setChecked(!prepaid_->isChecked());
    refreshFields();
}

void CZunSystemSet::onOtherClicked() {
    prepaid_->setChecked(!other_->isChecked());
    refreshFields();
}

void CZunSystemSet::onRefreshClicked() {
    // Refresh reads the box as it stands now, so an unsaved switch to Other gets the text and no
    // query.
    if (prepaid_->isChecked()) {
        balance_.queryBalance();
    } else {
        fields_.setItemText(pageIds::Balance, u"only for prepaid");
    }
}

void CZunSystemSet::OnOK() {
    // With the box unticked, OK leaves both the record and the file untouched.
    if (!saveSettings_->isChecked()) {
        return;  // typed text and the account type choice are dropped
    }
    settings::PhoneSettings& record = settings_.phoneSettings;
    // Both texts are cut to their first 19 UTF-16 units: a 25-unit account keeps 19, a shorter one
    // is kept whole.
    record.account = fields_.itemText(pageIds::Account).substr(0, savedTextLimit);
    record.callerId = fields_.itemText(pageIds::CallerId).substr(0, savedTextLimit);
    record.accountType = prepaid_->isChecked() ? settings::Prepaid : settings::Other;
    // The file is written only after all three fields of the record are set.
    settings_.saveSettings();
}

}  // namespace zundial::pages
