// The Settings page offscreen, on real sockets, against the local operator's balance answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <clocale>
#include <filesystem>

#include "pages/zun_system_set.h"
#include "platform/fake/virtual_clock.h"
#include "platform/qt/qt_socket_layer.h"
#include "tests/support/known_messages.h"
#include "tests/support/operator_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace zundial::pages {
namespace {

using namespace zundial::settings;

// Each test gets a fresh temporary directory, a settings file kept in it and the page built on
// that file. Members are initialised in the order they are declared, so dir must come before
// settings and settings before page. The operator process exists only after startOperator.
class SettingsPage : public ::testing::Test {
protected:
    // Sets the C library's character-type locale to UTF-8 for the test, so that multibyte
    // conversions that depend on LC_CTYPE use UTF-8.
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

    // Starts the local operator with the given command-line scenario and replaces any earlier one.
    // Because ASSERT_TRUE is inside a void helper, a failed start returns only from this helper,
    // and the calling test then goes on.
    void startOperator(const QStringList& arguments) {
        server = std::make_unique<test::OperatorProcess>(arguments);
        ASSERT_TRUE(server->failure().isEmpty()) << server->failure().toStdString();
    }
    // OnInitDialog fills the controls from settings.phoneSettings before the page is shown. Tests
    // therefore change the in-memory record first and call open afterwards.
    void open() {
        page.OnInitDialog();
        page.show();
    }
    template <typename T>
    T* control(int id) {
        return page.findChild<T*>(QStringLiteral("control%1").arg(id));
    }
    QString balance() { return control<QLineEdit>(pageIds::Balance)->text(); }
    // Every call reads all of the operator's "message" events again, so waitUntil can poll the
    // growing count. Only events that carry a balanceQuery key are kept.
    std::vector<QJsonObject> queries() {
        std::vector<QJsonObject> out;
        for (const QJsonObject& line : server->events("message")) {
            if (line.contains("balanceQuery")) {  // a short account's query has type 0
                out.push_back(line);
            }
        }
        return out;
    }

    test::TempDir dir;
    platform::QtSocketLayer sockets;
    platform::VirtualClock clock;
    platform::RandomGenerator random;
    // The settings file sits in the temporary directory, so the tests never touch a real user's
    // record.
    SettingsFile settings{dir.path(), random, clock};
    CZunSystemSet page{settings, sockets, random};
    // Stays empty in tests that never call startOperator, such as ThePairAlwaysShowsOneTick.
    std::unique_ptr<test::OperatorProcess> server;
};

TEST_F(SettingsPage, OpeningQueriesTheBalanceAndShowsTheCredit) {
    startOperator({"--scenario", "balance", "--credit", "12.50"});
    settings.loadSettings();
    settings.phoneSettings.account = u"8812345";
    // An empty caller ID is sent in the query as "000", as the last check shows.
    settings.phoneSettings.callerId = u"";
    open();
    EXPECT_EQ(control<QLineEdit>(pageIds::Account)->text(), "8812345");
    // The account is filled in but masked.
    EXPECT_EQ(control<QLineEdit>(pageIds::Account)->echoMode(), QLineEdit::Password);
    // 12.50 is the credit the operator was started with, so this shows the answer reached the
    // field.
    ASSERT_TRUE(test::waitUntil([&] { return balance() == "12.50"; }));

    // The query, byte for byte: 104 bytes on the wire, plain bytes 0 to 101 of the record.
    ASSERT_TRUE(test::waitUntil([&] { return queries().size() == 1; }));
    auto sent = queries();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("wireLength").toInt(), 104);
    // The operator logs the wire bytes as hex text, which is turned back into 104 bytes here.
    QByteArray wire = QByteArray::fromHex(sent[0].value("wire").toString().toLatin1());
    ASSERT_EQ(wire.size(), 104);
    std::vector<std::uint8_t> plain =
        test::decodeWithKnownKey(reinterpret_cast<const std::uint8_t*>(wire.constData()), 104);
    EXPECT_EQ(plain, std::vector<std::uint8_t>(test::knownBalanceQuery.begin(),
                                               test::knownBalanceQuery.end()));
    QJsonObject fields = sent[0].value("fields").toObject();
    EXPECT_EQ(fields.value("accountType").toString(), "zembrolite-prepaid");
    EXPECT_EQ(fields.value("callerId").toString(), "000");
}

TEST_F(SettingsPage, AnswersWithoutTheKeywordOrOfAnotherType) {
    struct Case {
        QStringList arguments;
        QString shown;
    };
    // An answer without the keyword is shown unchanged. The text after "h323-credit-amount=" is
    // shown raw, with no HTML decoding. An answer of type 5 leaves the field empty.
    const Case cases[] = {
        {{"--balance-text", "no keyword here"}, "no keyword here"},
        {{"--balance-text", "h323-credit-amount=<b>0.02</b>&lt;"}, "<b>0.02</b>&lt;"},  // as it is
        {{"--balance-type", "5"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        startOperator(QStringList{"--scenario", "balance"} + c.arguments);
        open();
        ASSERT_TRUE(server->waitForEvent("sent"));
        // Gives the answer time to arrive after the "sent" event before the field is read.
        test::spinEvents(100);
        EXPECT_EQ(balance(), c.shown);
        // Closing the page and stopping the operator before the next case makes each case open its
        // own connection.
        page.OnDestroyWindow();
        server.reset();
    }
}

TEST_F(SettingsPage, OtherAccountsQueryOnOpeningButNotOnRefresh) {
    startOperator({"--scenario", "balance"});
    settings.loadSettings();
    settings.phoneSettings.accountType = Other;
    settings.phoneSettings.account = u"8812345";
    open();
    EXPECT_FALSE(control<QCheckBox>(pageIds::Prepaid)->isChecked());
    EXPECT_TRUE(control<QCheckBox>(pageIds::Other)->isChecked());
    // With the Other account type, the device ID field shows the other product string.
    EXPECT_EQ(control<QLineEdit>(pageIds::DeviceId)->text(), "zembrolite-other");
    ASSERT_TRUE(test::waitUntil([&] { return balance() == "12.50"; }));
    ASSERT_TRUE(test::waitUntil([&] { return queries().size() == 1; }));
    EXPECT_EQ(queries()[0].value("fields").toObject().value("accountType").toString(),
              "zembrolite-other");

    // The refresh answers at once with "only for prepaid" and opens no second connection, so the
    // operator's accepted count stays at 1.
    QTest::mouseClick(control<QWidget>(pageIds::Refresh), Qt::LeftButton);
    EXPECT_EQ(balance(), "only for prepaid");
    test::spinEvents(200);
    EXPECT_EQ(server->events("accepted").size(), 1u) << "no connection for the refresh";
}

TEST_F(SettingsPage, OpeningTwiceMakesTwoQueriesAndClosesTheFirst) {
    startOperator({"--scenario", "balance"});
    open();
    ASSERT_TRUE(test::waitUntil([&] { return queries().size() == 1; }));
    page.OnDestroyWindow();
    open();
    ASSERT_TRUE(test::waitUntil([&] { return queries().size() == 2; }));
    // Waits for the operator to log that connection 1, the first opening's, was closed, and
    // returns that event line.
    auto closed = server->waitFor([](const QJsonObject& line) {
        return line.value("event").toString() == "closed" && line.value("connection").toInt() == 1;
    });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value("by").toString(), "phone");
}

TEST_F(SettingsPage, ThePairAlwaysShowsOneTick) {
    // No loadSettings is called and no operator is started, so the page shows the default record:
    // account "0", caller ID "0", Prepaid ticked.
    open();  // first run: the defaults
    EXPECT_EQ(control<QLineEdit>(pageIds::Account)->text(), "0");
    EXPECT_EQ(control<QLineEdit>(pageIds::CallerId)->text(), "0");
    auto* prepaid = control<QCheckBox>(pageIds::Prepaid);
    auto* other = control<QCheckBox>(pageIds::Other);
    EXPECT_TRUE(prepaid->isChecked());
    control<QLineEdit>(pageIds::CallerId)->setText("typed, not saved");
    // Clicking the ticked box does not leave both boxes empty. The other box takes the tick, the
    // device ID changes, and the fields are reloaded from the record, which discards the typed
    // caller ID.
    QTest::mouseClick(prepaid, Qt::LeftButton, {}, QPoint(5, 5));  // the ticked one
    EXPECT_FALSE(prepaid->isChecked());
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(control<QLineEdit>(pageIds::DeviceId)->text(), "zembrolite-other");
    EXPECT_EQ(control<QLineEdit>(pageIds::CallerId)->text(), "0") << "reloaded from the record";
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(prepaid->isChecked());
    EXPECT_FALSE(other->isChecked());
    EXPECT_EQ(control<QLineEdit>(pageIds::DeviceId)->text(), "zembrolite-prepaid");
    EXPECT_EQ(settings.phoneSettings.accountType, Prepaid) << "only OK changes the record";
}

TEST_F(SettingsPage, OkSavesOnlyWithSaveSettingsTickedAndKeeps19Characters) {
    settings.loadSettings();
    // Writes the file once so that there is a modification time to compare against.
    settings.saveSettings();
    auto file = settings.path();
    auto written = std::filesystem::last_write_time(file);
    open();
    QTest::mouseClick(control<QCheckBox>(pageIds::Other), Qt::LeftButton, {}, QPoint(5, 5));
    control<QLineEdit>(pageIds::Account)->setText("1234567890123456789012345");
    // Without Save Settings ticked, OK changes neither the in-memory record nor the file's
    // modification time.
    page.OnOK();  // "Save Settings" not ticked
    EXPECT_EQ(settings.phoneSettings.account, u"0");
    EXPECT_EQ(settings.phoneSettings.accountType, Prepaid);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);

    control<QLineEdit>(pageIds::Account)->setText("1234567890123456789012345");
    control<QCheckBox>(pageIds::SaveSettings)->setChecked(true);
    page.OnOK();
    // The 25-character input is cut to its first 19 characters: "1234567890123456789012345"
    // becomes "1234567890123456789".
    EXPECT_EQ(settings.phoneSettings.account, u"1234567890123456789");
    EXPECT_EQ(settings.phoneSettings.accountType, Other);
    // A second SettingsFile reading the same directory shows that the change reached the disk.
    SettingsFile reread(dir.path(), random, clock);
    reread.loadSettings();
    EXPECT_EQ(reread.phoneSettings.account, u"1234567890123456789");
    EXPECT_EQ(reread.phoneSettings.accountType, Other);
}

}  // namespace
}  // namespace zundial::pages
