// The option sheet of the real main window, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <functional>

#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "pages/property_sheet.h"
#include "tests/support/operator_process.h"
#include "tests/support/phone_window.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

// Takes the URLs that would go to the desktop's browser or mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registering this object for the http and mailto schemes makes QDesktopServices::openUrl
    // invoke take for those URLs, so that no desktop browser or mail program starts during the
    // test.
    UrlCatcher() {
        QDesktopServices::setUrlHandler("http", this, "take");
        QDesktopServices::setUrlHandler("mailto", this, "take");
    }
    // Both schemes are unregistered so that no handler outlives the object it points at.
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("mailto");
    }
    // Each caught URL as a string, in the order the URLs were opened.
    QStringList urls;

public slots:
    // It is reached by its name, "take", through the handler registration, so it must stay a slot
    // with exactly this name.
    void take(const QUrl& url) { urls << url.toString(); }
};

// Runs the menu key's sheet; `inside` acts on the sheet while it is shown, and must close it.
void withSheet(PhoneWindow& phone, const std::function<void(pages::CPropertySheet&)>& inside) {
    // The timer is queued before the sheet opens because openOptionSheet does not return until the
    // sheet is closed; the zero-delay callback runs inside that wait, while the sheet is shown,
    // and the by-reference captures stay valid until then.
    QTimer::singleShot(0, [&] { inside(phone.dialog().optionSheet()); });
    phone.dialog().openOptionSheet();
}

TEST(OptionSheet, GrowsTheWindowAroundItAndRestoresItsSizeHoweverItCloses) {
    PhoneWindow phone;
    const QSize before = phone.dialog().size();
    // The sheet is closed a different way on each pass: 0 accepts it, 1 rejects it and 2 closes it
    // as the close box does.
    for (int way = 0; way < 3; ++way) {
        QSize during;
        QStringList tabs;
        QString caption;
        withSheet(phone, [&](pages::CPropertySheet& sheet) {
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
        // While shown, the sheet adds 380 to the width and 100 to the height, so a 300x500 window
        // measures 680x600.
        EXPECT_EQ(during, before + QSize(380, 100));
        // The check runs after every pass, so a size that is not restored by one way also breaks
        // the next pass's expected sizes.
        EXPECT_EQ(phone.dialog().size(), before) << "way " << way;
        EXPECT_EQ(caption, "Menu");
        EXPECT_EQ(tabs, (QStringList{"Phone Book", "Settings", "Audio Tuning", "About"}));
    }
}

TEST(OptionSheet, AboutLinksGoToTheDesktopsHandler) {
    PhoneWindow phone;
    UrlCatcher catcher;
    withSheet(phone, [&](pages::CPropertySheet& sheet) {
        // The last tab is About, going by the tab list checked in the first test.
        sheet.tabs()->setCurrentIndex(sheet.tabs()->count() - 1);
        // Buttons are found by the object name "control" plus the id; a missing one is skipped, so
        // it shows up as a shorter URL list in the check below rather than as a crash.
        for (int id : {1046, 1047, 1048, 1049}) {
            auto* link = sheet.findChild<QPushButton*>(QStringLiteral("control%1").arg(id));
            if (link != nullptr) {
                link->click();
            }
        }
        sheet.reject();
    });
    // The order of the URLs follows the order of the clicks.
    EXPECT_EQ(catcher.urls,
              (QStringList{"http://www.zundial.example/", "mailto:sales@zundial.example",
                           "mailto:support@zundial.example", "mailto:info@zundial.example"}));
}

// Runs in a directory of its own: the phone book is "ZunContact.dat" in the current directory.
class PhoneBookInSheet : public ::testing::Test {
protected:
    // The phone book path is relative, so the current directory must be the temporary one before
    // the sheet opens; the contact's UTF-16 units are written in native byte order, and the length
    // is doubled because each char16_t unit is two bytes.
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        std::u16string line = u"Name:Ann\t, Phone Number:4930123\r\n";
        std::ofstream(dir.path() / "ZunContact.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(line.data()),
                   static_cast<std::streamsize>(line.size() * 2));
    }
    // The current directory is restored so that later tests do not run inside the temporary
    // directory.
    void TearDown() override { std::filesystem::current_path(previous); }

    // Opens the sheet and double-clicks the contact; true when that closed the sheet.
    bool callFromPhoneBook(PhoneWindow& phone) {
        bool closedByIt = false;
        withSheet(phone, [&](pages::CPropertySheet& sheet) {
            // If the list or its first row is missing, nothing is clicked and the sheet stays
            // open, so the helper returns false.
            auto* list = sheet.findChild<QTreeWidget*>("control1026");
            QTreeWidgetItem* ann = list != nullptr ? list->topLevelItem(0) : nullptr;
            if (ann != nullptr) {
                list->setCurrentItem(ann);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                                   list->visualItemRect(ann).center());
            }
            // The check comes right after the double-click, so only a close that happens inside
            // that click counts.
            closedByIt = !sheet.isVisible();
            if (!closedByIt) {
                // The sheet is closed here only when the double-click left it open, so that
                // openOptionSheet can return.
                sheet.reject();
            }
        });
        return closedByIt;
    }

    TempDir dir;
    std::filesystem::path previous;
};

TEST_F(PhoneBookInSheet, ADoubleClickCallsTheContactOrSendsHashDuringACall) {
    // The fake operator is told to answer calls, with a 20 ms gap; a start failure stops the test
    // with the process's own message.
    OperatorProcess server({"--scenario", "answer", "--gap-ms", "20"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    PhoneWindow phone;
    EXPECT_TRUE(callFromPhoneBook(phone));
    auto setup = server.waitFor(
        [](const QJsonObject& line) { return line.value("name").toString() == "CallSetup"; });
    ASSERT_TRUE(setup);
    // The number is the one that SetUp wrote to the book file.
    EXPECT_EQ(setup->value("fields").toObject().value("number").toString(), "4930123");
    // Waiting for the connected status puts the phone in a call before the second double-click.
    ASSERT_TRUE(phone.waitForStatus("Server Connected"));

    EXPECT_TRUE(callFromPhoneBook(phone)) << "during a call it is the call key: \"#\"";
    auto digit = server.waitFor(
        [](const QJsonObject& line) { return line.value("name").toString() == "Digit"; });
    ASSERT_TRUE(digit);
    EXPECT_EQ(digit->value("fields").toObject().value("digit").toString(), "#");
    // A single accepted event shows that the second double-click placed no new call.
    EXPECT_EQ(server.events("accepted").size(), 1u) << "no second call";
    phone.pressEnter();
}

TEST_F(PhoneBookInSheet, OkWithoutVisitingSettingsLeavesTheSettingsFileAlone) {
    PhoneWindow phone;
    // The file is saved first so that it exists and has a known modification time to compare
    // against.
    phone.core().settings.saveSettings();
    auto file = phone.core().settings.path();
    auto written = std::filesystem::last_write_time(file);
    // The change is only in memory; any save made by OK would write it and move the file's
    // modification time.
    phone.core().settings.phoneSettings.account = u"changed but not saved";
    withSheet(phone, [](pages::CPropertySheet& sheet) { sheet.accept(); });
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

}  // namespace
}  // namespace zundial::test

#include "option_sheet_test.moc"
