// Calls through the real main window, the real sockets and the local operator on loopback, one
// test per call path.
#include <gtest/gtest.h>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <functional>
#include <map>

#include "tests/support/operator_process.h"
#include "tests/support/phone_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

using Texts = std::vector<QString>;

class CallWindow : public ::testing::Test {
protected:
    void startOperator(const QStringList& arguments) {
        server = std::make_unique<OperatorProcess>(arguments);
        ASSERT_TRUE(server->failure().isEmpty()) << server->failure().toStdString();
    }

    // The messages of one name that the operator received from the phone.
    std::vector<QJsonObject> received(const QString& name) {
        std::vector<QJsonObject> out;
        for (const QJsonObject& line : server->events("message")) {
            if (line.value("name").toString() == name) {
                out.push_back(line);
            }
        }
        return out;
    }
    QString digitsReceived() {
        QString digits;
        for (const QJsonObject& line : received("Digit")) {
            digits += line.value("fields").toObject().value("digit").toString();
        }
        return digits;
    }
    bool waitForState(std::int32_t state) {
        return waitUntil([&] { return phone.callState() == state; });
    }

    PhoneWindow phone;
    std::unique_ptr<OperatorProcess> server;
};

// The server's messages come far enough apart that each arrives in a receive of its own even
// when the machine is busy; two in one receive are one message (see the coalesce case).
TEST_F(CallWindow, EnterPlacesACallFollowsItsProgressAndReleasesIt) {
    startOperator({"--scenario", "answer", "--gap-ms", "150"});
    phone.statuses.clear();
    phone.dial("0049301234");
    ASSERT_TRUE(phone.waitForStatus("Destination Connected"));
    EXPECT_EQ(phone.statuses, (Texts{"Calling...;", "Call proceeding...", "Ringing...",
                                     "Server Connected", "Destination Connected"}));
    auto setups = received("CallSetup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].value("fields").toObject().value("number").toString(), "0049301234");

    phone.clock.advance(1000);  // the time of day one second after the answer
    ASSERT_TRUE(
        waitUntil([&] { return !phone.callTimes.empty() && phone.callTimes.back() != ""; }));
    EXPECT_EQ(phone.callTimes.back(), "00:00:02");

    phone.pressEnter();
    EXPECT_EQ(phone.statuses.back(), "Call Released");
    EXPECT_EQ(phone.callState(), 0);
    EXPECT_EQ(phone.dialEdit()->text(), "");
    EXPECT_EQ(phone.dialog().dialBox().itemText(0), "0049301234");
    ASSERT_TRUE(server->waitForEvent("closed"));
    ASSERT_TRUE(phone.waitForStatus("TCP closed"));
    EXPECT_EQ(phone.statuses.back(), "Call Released");
    EXPECT_EQ(received("Release").size(), 1u) << "the close after an idle release sends none";
}

TEST_F(CallWindow, DigitsReachTheServerOnlyInTheStatesThatAllowThem) {
    startOperator({"--scenario", "answer", "--gap-ms", "300"});
    phone.dial("5551234");
    ASSERT_EQ(phone.callState(), 1);
    QTest::keyClick(phone.dialEdit(), Qt::Key_4);  // placing: dropped
    phone.core().calls.placeCall();                // the call key while placing: nothing
    ASSERT_TRUE(waitForState(3));
    QTest::keyClick(phone.dialEdit(), Qt::Key_5, Qt::KeypadModifier);  // ringing: dropped
    phone.core().calls.placeCall();
    ASSERT_TRUE(waitForState(4));
    // One at a time: the server takes what one receive brings as one message.
    auto press = [&](const std::function<void()>& key, qsizetype expected) {
        key();
        ASSERT_TRUE(waitUntil([&] { return digitsReceived().size() == expected; }));
    };
    press([&] { QTest::keyClick(phone.dialEdit(), Qt::Key_6); }, 1);
    press([&] { QTest::keyClick(phone.dialEdit(), Qt::Key_Asterisk, Qt::KeypadModifier); }, 2);
    press([&] { phone.core().dialBox.appendKey(u'#'); }, 3);  // the keypad's "#"
    press([&] { phone.core().calls.placeCall(); }, 4);  // the call key while connected: one "#"
    EXPECT_EQ(digitsReceived(), "6*##");
    EXPECT_EQ(received("CallSetup").size(), 1u);
    EXPECT_TRUE(phone.dialEdit()->text().endsWith("456*#")) << "typed digits still go in";
    phone.pressEnter();
}

TEST_F(CallWindow, ServerReleaseLeavesState5UntilItsCloseReleasesAgain) {
    startOperator({"--scenario", "release-after", "--gap-ms", "300", "--hold-ms", "1000"});
    phone.dial("777");
    ASSERT_TRUE(waitForState(5));
    EXPECT_EQ(phone.statuses.back(), "Call Released");
    EXPECT_FALSE(phone.waveIn.isOpen()) << "the release closed the devices";
    phone.core().calls.placeCall();  // state 5 allows digits: the call key sends "#"
    ASSERT_TRUE(waitForState(0));
    EXPECT_EQ(phone.statuses.end()[-2], "TCP closed");
    EXPECT_EQ(phone.statuses.back(), "Call Released");
    // The release for the server's Release reaches it; the one for its close finds the
    // connection gone.
    EXPECT_EQ(received("Release").size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return !digitsReceived().isEmpty(); }));
    EXPECT_EQ(digitsReceived(), "#");
}

TEST_F(CallWindow, ChargeTextShowsTheChargeAndReleasesTheCall) {
    startOperator({"--scenario", "charge", "--gap-ms", "150", "--hold-ms", "400"});
    phone.dial("888");
    ASSERT_TRUE(waitUntil([&] { return phone.fieldText(1044) == "Charge=1.25\n"; }));
    EXPECT_EQ(phone.fieldText(1045), "Rate=0.020\n");
    EXPECT_TRUE(phone.waitForStatus("Call Released"));
    ASSERT_TRUE(waitUntil([&] { return !received("Release").empty(); }));
    ASSERT_TRUE(waitForState(0)) << "the server's close after the charge ends in idle";
    EXPECT_EQ(phone.fieldText(1045), "Rate=0.020\n") << "the rate stays until the next call";
}

// The rightmost column of a field's picture that is not the field's own colour, and the count of
// pure red pixels in it: what the user sees of a text, whatever the text holds.
struct Ink {
    int right = -1;
    int red = 0;
};
Ink inkOf(QLabel* field) {
    QImage image = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            ink.red += pixel == qRgb(255, 0, 0) ? 1 : 0;
            if (pixel != background) {
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

// Markup in a server's text is shown as the characters it is made of: a tag is neither rendered
// nor followed, however the value is made.
TEST_F(CallWindow, RateAndChargeFromTheServerAreShownAsPlainText) {
    TempDir pictures;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((pictures.path() / "r.png").string())));
    const QString workingDir = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pictures.path().string()));  // where "r.png" is found
    startOperator({"--scenario", "charge", "--gap-ms", "150", "--hold-ms", "400", "--rate",
                   "<b>0.02</b>&lt;", "--charge", "<img src=r.png>"});
    phone.dial("888");
    bool charged = waitUntil([&] { return phone.fieldText(1044) == "Charge=<img src=r.png>\n"; });
    QDir::setCurrent(workingDir);
    ASSERT_TRUE(charged);
    ASSERT_EQ(phone.fieldText(1045), "Rate=<b>0.02</b>&lt;\n");

    QLabel* rate = phone.dialog().field(1045);
    const int plainWidth = rate->fontMetrics().horizontalAdvance("Rate=<b>0.02</b>&lt;");
    const int renderedWidth = rate->fontMetrics().horizontalAdvance("Rate=0.02<");
    ASSERT_GT(plainWidth - renderedWidth, 20) << "the two readings must be told apart";
    EXPECT_GT(inkOf(rate).right, renderedWidth + 10) << "the tags and the entity are shown";

    QLabel* charge = phone.dialog().field(1044);
    Ink chargeInk = inkOf(charge);
    EXPECT_EQ(chargeInk.red, 0) << "the picture the tag names is not loaded";
    EXPECT_GE(chargeInk.right, charge->fontMetrics().horizontalAdvance("Charge=<img") - 3)
        << "the tag is shown (the line wraps at its blank)";
}

// The text updates that assistive technology was told of, field by field (Qt takes a plain
// function as its handler).
struct TextUpdate {
    int position;
    QString removed;
    QString inserted;
};
std::map<QObject*, std::vector<TextUpdate>>* textUpdates = nullptr;
void recordTextUpdate(QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextUpdated && textUpdates != nullptr) {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        (*textUpdates)[event->object()].push_back(
            {update->changePosition(), update->textRemoved(), update->textInserted()});
    }
}

// What a screen reader reads of the phone's screen through a call: each field's text through
// Qt's text interface, with each character's place on the screen, and every change of a field
// as a text update that replaces the text it last told of by the text now shown.
TEST_F(CallWindow, TheScreenFieldsAreTextThatTellEachChange) {
    // Qt passes on no update while no assistive technology is active; the offscreen platform
    // has none, so the test stands in for one.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    std::map<QObject*, std::vector<TextUpdate>> updates;
    textUpdates = &updates;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordTextUpdate);
    platform->setActive(true);
    struct Restore {
        QPlatformAccessibility* platform;
        QAccessible::UpdateHandler handler;
        ~Restore() {
            platform->setActive(false);
            QAccessible::installUpdateHandler(handler);
            textUpdates = nullptr;
        }
    } restore{platform, previous};
    const std::vector<int> ids = {1001, 1045, 1044, 1039};  // status, rate, charge, call time
    std::map<int, QString> before;
    for (int id : ids) {
        before[id] = phone.fieldText(id);
    }
    startOperator({"--scenario", "charge", "--gap-ms", "150", "--hold-ms", "1500"});
    phone.statuses.clear();
    phone.dial("888");
    ASSERT_TRUE(phone.waitForStatus("Destination Connected"));
    phone.clock.advance(1000);  // the call clock ticks
    ASSERT_TRUE(
        waitUntil([&] { return !phone.callTimes.empty() && phone.callTimes.back() != ""; }));
    ASSERT_TRUE(waitUntil([&] { return phone.fieldText(1044) == "Charge=1.25\n"; }));
    ASSERT_TRUE(phone.waitForStatus("Call Released"));

    for (int id : ids) {
        SCOPED_TRACE(id);
        QLabel* field = phone.dialog().field(id);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::StaticText);
        QAccessibleTextInterface* text = access->textInterface();
        ASSERT_NE(text, nullptr);
        const QString shown = field->text();
        EXPECT_EQ(text->text(0, -1), shown);
        EXPECT_EQ(text->characterCount(), shown.size());
        EXPECT_EQ(text->text(2, 5), shown.mid(2, 3));
        EXPECT_EQ(access->text(QAccessible::Name), shown);

        // Each update takes out what the one before put in, from the start; the last puts in
        // what the field shows. None is told twice in a row.
        const std::vector<TextUpdate>& told = updates[field];
        EXPECT_FALSE(told.empty()) << "the call changed every field";
        QString last = before[id];
        for (const TextUpdate& update : told) {
            EXPECT_EQ(update.position, 0);
            EXPECT_EQ(update.removed, last);
            EXPECT_NE(update.inserted, last);
            last = update.inserted;
        }
        EXPECT_EQ(last, shown);
    }
    EXPECT_EQ(updates[phone.dialog().field(1045)].back().inserted, "Rate=0.020\n");
    EXPECT_EQ(updates[phone.dialog().field(1044)].back().inserted, "Charge=1.25\n");
    // Every status the call wrote was told, in its order, save a repeat of the one before.
    std::vector<QString> statusesTold;
    for (const TextUpdate& update : updates[phone.dialog().field(1001)]) {
        statusesTold.push_back(update.inserted);
    }
    Texts written;
    for (const QString& status : phone.statuses) {
        if (written.empty() ? status != before[1001] : status != written.back()) {
            written.push_back(status);
        }
    }
    EXPECT_EQ(statusesTold, written);
    EXPECT_EQ(statusesTold.back(), "Call Released");

    // Each character of the status line where it is drawn: inside the field, left to right, and
    // found again at its own place.
    QLabel* status = phone.dialog().field(1001);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(status)->textInterface();
    const QRect fieldOnScreen(status->mapToGlobal(QPoint(0, 0)), status->size());
    int previousLeft = -1;
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        SCOPED_TRACE(offset);
        const QRect place = text->characterRect(offset);
        ASSERT_TRUE(fieldOnScreen.contains(place.center())) << place.x() << "," << place.y();
        EXPECT_GT(place.left(), previousLeft);
        previousLeft = place.left();
        if (!status->text()[offset].isSpace()) {
            EXPECT_EQ(text->offsetAtPoint(place.center()), offset);
        }
    }
    EXPECT_EQ(text->offsetAtPoint(fieldOnScreen.bottomRight() + QPoint(5, 5)), -1);
}

TEST_F(CallWindow, SecondAnswerRestartsTheCallClock) {
    startOperator({"--scenario", "reanswer", "--gap-ms", "150", "--hold-ms", "1500"});
    phone.dial("999");
    ASSERT_TRUE(phone.waitForStatus("Destination Connected"));
    phone.clock.advance(30'000);
    ASSERT_TRUE(waitUntil([&] { return !phone.callTimes.back().isEmpty(); }));
    EXPECT_EQ(phone.callTimes.back(), "00:00:31");
    std::size_t answers = 1;
    ASSERT_TRUE(waitUntil([&] {
        answers = std::count(phone.statuses.begin(), phone.statuses.end(), "Destination Connected");
        return answers == 2;
    }));
    std::size_t ticks = phone.callTimes.size();
    ASSERT_TRUE(waitUntil([&] { return phone.callTimes.size() > ticks; }));
    EXPECT_EQ(phone.callTimes.back(), "00:00:01") << "counted again from the second answer";
    phone.pressEnter();
}

TEST_F(CallWindow, UnansweredCallSetupIsRepeatedOnNewConnections) {
    startOperator({"--scenario", "silent"});
    phone.dial("123");
    // Call setups at 0, 2000 and 4000 ms, each on a connection of its own; a loaded machine may
    // bring the third a little late, and the fourth is not due before 6000 ms.
    ASSERT_TRUE(waitUntil([&] { return received("CallSetup").size() == 3; }, 5900));
    EXPECT_EQ(server->events("accepted").size(), 3u);
    EXPECT_EQ(phone.statuses.back(), "Calling...;");
    phone.pressEnter();  // Enter while placing releases
    EXPECT_EQ(phone.statuses.back(), "Call Released");
    EXPECT_EQ(phone.callState(), 0);
}

TEST_F(CallWindow, RefusedOrClosedConnectionEndsWithCallReleased) {
    struct Case {
        const char* scenario;
        Texts last;
    };
    for (Case c : {Case{"refuse", {"Tcp socket error", "Call Released"}},
                   Case{"close", {"TCP closed", "Call Released"}}}) {
        SCOPED_TRACE(c.scenario);
        startOperator({"--scenario", c.scenario});
        phone.statuses.clear();
        phone.dial("4711");
        ASSERT_TRUE(waitForState(0));
        ASSERT_EQ(phone.statuses.size(), 3u);
        EXPECT_EQ(phone.statuses[0], "Calling...;");
        EXPECT_EQ(Texts(phone.statuses.begin() + 1, phone.statuses.end()), c.last);
        server.reset();
    }
}

TEST_F(CallWindow, TwoMessagesInOneSegmentAreOneMessage) {
    startOperator({"--scenario", "coalesce", "--gap-ms", "200"});
    phone.statuses.clear();
    phone.dial("100");
    ASSERT_TRUE(waitForState(2));
    ASSERT_TRUE(waitForState(4));
    EXPECT_EQ(phone.statuses, (Texts{"Calling...;", "Call proceeding...", "Server Connected"}))
        << "the ringing behind the proceeding in the same segment is never seen";
    phone.pressEnter();
}

TEST_F(CallWindow, UnknownTypesBecomeTheCallState) {
    startOperator({"--scenario", "unknown", "--gap-ms", "100"});
    std::vector<std::int32_t> states;
    phone.dial("200");
    ASSERT_TRUE(waitUntil([&] {
        std::int32_t now = phone.callState();
        if (states.empty() || states.back() != now) {
            states.push_back(now);
        }
        return now == -1;
    }));
    EXPECT_EQ(states, (std::vector<std::int32_t>{1, 0, 7, 9, 127, -1}));
    EXPECT_EQ(phone.statuses.back(), "Calling...;") << "none of them shows anything";
    QTest::keyClick(phone.dialEdit(), Qt::Key_3);  // -1 counts as connected for digits
    ASSERT_TRUE(waitUntil([&] { return digitsReceived() == "3"; }));
    phone.pressEnter();
    EXPECT_EQ(phone.callState(), 0);
}

TEST_F(CallWindow, RecentNumbersAreKeptOnceNewestFirstAndAnEmptyBoxRedials) {
    startOperator({"--scenario", "close"});
    for (const char* number : {"111", "222", "111"}) {
        phone.dial(number);
        ASSERT_TRUE(waitForState(0));
    }
    auto& box = phone.dialog().dialBox();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "111");
    EXPECT_EQ(box.itemText(1), "222");
    phone.dialEdit()->clear();
    phone.pressEnter();  // redials the newest
    ASSERT_TRUE(waitForState(0));
    auto setups = received("CallSetup");
    ASSERT_EQ(setups.size(), 4u);
    EXPECT_EQ(setups[3].value("fields").toObject().value("number").toString(), "111");
    EXPECT_EQ(box.count(), 2);
}

// A prefix of a recent number is dialled as typed: the dial box completes nothing inline.
TEST_F(CallWindow, TypedPrefixOfARecentNumberDialsWhatWasTyped) {
    startOperator({"--scenario", "close"});
    phone.dial("5551234");
    ASSERT_TRUE(waitForState(0));
    ASSERT_TRUE(waitUntil([&] { return received("CallSetup").size() == 1; }));
    phone.dial("555");
    ASSERT_TRUE(waitUntil([&] { return received("CallSetup").size() == 2; }));
    ASSERT_TRUE(waitForState(0));
    EXPECT_EQ(received("CallSetup")[1].value("fields").toObject().value("number").toString(),
              "555");
    auto& box = phone.dialog().dialBox();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "555");
    EXPECT_EQ(box.itemText(1), "5551234") << "the recent numbers are still on offer";
}

}  // namespace
}  // namespace zundial::test
