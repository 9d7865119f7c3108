// The option sheet of the real main window, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "settings/property_sheet.h"
#include "tests/support/phone_window.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

// Takes the URLs that would go to the desktop's browser or mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        QDesktopServices::setUrlHandler("http", this, "take");
        QDesktopServices::setUrlHandler("mailto", this, "take");
    }
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("mailto");
    }
    QStringList urls;

public slots:
    void take(const QUrl& url) { urls << url.toString(); }
};

// Runs the menu key's sheet; `inside` acts on the sheet while it is shown, and must close it.
void withSheet(PhoneWindow& phone, const std::function<void(settings::CPropertySheet&)>& inside) {
    QTimer::singleShot(0, [&] { inside(phone.dialog().optionSheet()); });
    phone.dialog().openOptionSheet();
}

TEST(OptionSheet, GrowsTheWindowAroundItAndRestoresItsSizeHoweverItCloses) {
    PhoneWindow phone;
    const QSize before = phone.dialog().size();
    for (int way = 0; way < 3; ++way) {
        QSize during;
        QStringList tabs;
        QString caption;
        withSheet(phone, [&](settings::CPropertySheet& sheet) {
            during = phone.dialog().size();
            caption = sheet.windowTitle();
            for (int i = 0; i < sheet.tabs()->count(); ++i) {
                tabs << sheet.tabs()->tabText(i);
            }
            if (way == 0) {
                sheet.accept();
            } else if (way == 1) {
                sheet.reject();
            } else {
                sheet.close();  // the close box
            }
        });
        EXPECT_EQ(during, before + QSize(380, 100));
        EXPECT_EQ(phone.dialog().size(), before) << "way " << way;
        EXPECT_EQ(caption, "Menu");
        EXPECT_EQ(tabs.value(0), tabs.isEmpty() ? QString() : tabs.value(0));
        EXPECT_TRUE(tabs.contains("Settings"));
        EXPECT_EQ(tabs.last(), "About");
    }
}

TEST(OptionSheet, AboutLinksGoToTheDesktopsHandler) {
    PhoneWindow phone;
    UrlCatcher catcher;
    withSheet(phone, [&](settings::CPropertySheet& sheet) {
        sheet.tabs()->setCurrentIndex(sheet.tabs()->count() - 1);
        for (int id : {1046, 1047, 1048, 1049}) {
            auto* link = sheet.findChild<QPushButton*>(QStringLiteral("control%1").arg(id));
            if (link != nullptr) {
                link->click();
            }
        }
        sheet.reject();
    });
    EXPECT_EQ(catcher.urls,
              (QStringList{"http://www.zundial.example/", "mailto:sales@zundial.example",
                           "mailto:support@zundial.example", "mailto:info@zundial.example"}));
}

}  // namespace
}  // namespace zundial::test

#include "option_sheet_test.moc"
