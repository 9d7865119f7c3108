/*
 * Builds the About page as one column of labels and push buttons. The operator's web address and
 * three mail addresses each become a button whose click hands a URL to the platform shell.
 */
#include "pages/zun_about.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/operator_addresses.h"

namespace zundial::pages {

CZunAbout::CZunAbout(platform::Shell& shell, QWidget* parent)
    : CPropertyPage(parent), shell_(shell) {
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Version 4.03"), this));
    layout->addWidget(
        new QLabel(QStringLiteral("A softphone for the operator's subscribers"), this));
    addLink(1046, QString::fromUtf8(settings::operatorWebAddress),
            QStringLiteral("http://%1/").arg(QString::fromUtf8(settings::operatorWebAddress)));
    // The id only names the button's object. The button shows the address after "email:" and opens
    // it as a mailto: URL.
    for (auto [id, address] : {std::pair{1047, settings::salesMailAddress},
                               std::pair{1048, settings::supportMailAddress},
                               std::pair{1049, settings::informationMailAddress}}) {
        QString mail = QString::fromUtf8(address);
        addLink(id, QStringLiteral("email:") + mail, QStringLiteral("mailto:") + mail);
    }
    layout->addStretch(1);
}

void CZunAbout::addLink(int id, const QString& label, const QString& target) {
    auto* button = new QPushButton(label, this);
    button->setObjectName(QStringLiteral("control%1").arg(id));
    button->setStyleSheet(QStringLiteral("text-align: left"));
    layout()->addWidget(button);
    // The target is captured by value, so the slot keeps it after addLink returns. shell_ is a
    // reference, so the shell must outlive the page.
    connect(button, &QPushButton::clicked, this,
            [this, target] { shell_.open(target.toStdU16String()); });
}

}  // namespace zundial::pages
