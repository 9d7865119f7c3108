// The control connection over real sockets against the local operator on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <clocale>

#include "app/resource_ids.h"
#include "protocol/messages.h"
#include "tests/support/known_messages.h"
#include "tests/support/loopback_parts.h"
#include "tests/support/operator_process.h"
#include "tests/support/wait.h"

namespace zundial::call {
namespace {

// A windowless phone on the real socket layer, started.
struct LoopbackPhone : test::WindowlessPhone<test::LoopbackParts> {
    // Starting the core in the constructor gives each test a running phone on the real socket
    // layer before it touches settings or calls.
    LoopbackPhone() { core.start(); }
    // Returns the status field's recorded history, so a test can compare the whole sequence of
    // lines and not only the last one.
    std::vector<std::u16string> statusLines() const { return fields.history(ids::StatusField); }
};

// Reads a string from the message's "fields" object; through Qt's JSON defaults, a missing object
// or key comes back as an empty QString rather than failing.
QString field(const QJsonObject& line, const char* name) {
    return line.value("fields").toObject().value(name).toString();
}

TEST(ControlConnectionLoopback, OperatorDecodesTheCallSetupFieldByField) {
    // Fixes the character-type locale before any phone strings are handled, so the result does not
    // depend on the environment's locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    test::OperatorProcess server({"--scenario", "silent"});
    // ASSERT ends the test at once when the operator process reports a failure at start, printing
    // its text.
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();

    LoopbackPhone phone;
    phone.core.settings.phoneSettings.account = u"8812345";
    phone.core.settings.phoneSettings.callerId = u"4930 555";
    // The dialled number and caller id hold spaces; the checks below expect only the text before
    // the first space to reach the operator, while the account has none and arrives whole.
    phone.core.calls.dialledNumber = u"0049 (30) 123";
    phone.core.calls.callState = protocol::CallPlacing;
    phone.core.calls.openControlConnection();

    auto message = server.waitForEvent("message");
    ASSERT_TRUE(message) << "the operator received no call setup";
    EXPECT_EQ(message->value("name").toString(), "CallSetup");
    EXPECT_EQ(message->value("type").toInt(), 1);
    EXPECT_EQ(message->value("fields").toObject().value("service").toInt(), 20);
    EXPECT_EQ(field(*message, "account"), "8812345");
    EXPECT_EQ(field(*message, "number"), "0049");
    EXPECT_EQ(field(*message, "callerId"), "4930");
    EXPECT_EQ(field(*message, "accountType"), "zembrolite-prepaid");
    int length = message->value("length").toInt();
    // With at least 106 bytes on the wire, the decoded block is two bytes shorter and so holds at
    // least 104 bytes, enough for the known record compared below.
    EXPECT_GE(length, 106);
    EXPECT_LE(length, 137);

    // Byte for byte: the wire bytes, decoded with the known key, are the known record followed
    // by zero filler.
    QByteArray wire = QByteArray::fromHex(message->value("wire").toString().toLatin1());
    ASSERT_EQ(wire.size(), length);
    std::vector<std::uint8_t> plain = test::decodeWithKnownKey(
        reinterpret_cast<const std::uint8_t*>(wire.constData()), static_cast<std::size_t>(length));
    ASSERT_EQ(plain.size(), static_cast<std::size_t>(length - 2));
    EXPECT_EQ(std::vector<std::uint8_t>(plain.begin(), plain.begin() + 104),
              std::vector<std::uint8_t>(test::knownCallSetup.begin(), test::knownCallSetup.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + 104, plain.end()),
              std::vector<std::uint8_t>(plain.size() - 104, 0))
        << "zero filler";

    auto accepted = server.events("accepted");
    ASSERT_EQ(accepted.size(), 1u);
    // Exactly one accept is required, so a second connection from the phone fails the test;
    // inet_addr turns the operator's text address into the network byte order that serverAddress()
    // is compared in.
    EXPECT_EQ(inet_addr(accepted[0].value("address").toString().toLatin1().constData()),
              phone.core.control.serverAddress());
}

TEST(ControlConnectionLoopback, RefusedConnectShowsTcpSocketErrorThenCallReleased) {
    LoopbackPhone phone;  // no operator: every entry refuses
    phone.core.calls.callState = protocol::CallPlacing;
    phone.core.calls.openControlConnection();
    // waitUntil polls until both the error line and the release line have appeared; ASSERT ends
    // the test if that never happens.
    ASSERT_TRUE(test::waitUntil([&] { return phone.statusLines().size() >= 2; }));
    EXPECT_EQ(phone.statusLines(),
              (std::vector<std::u16string>{u"Tcp socket error", u"Call Released"}));
    EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
    // After a refused connect the phone drops its socket, unlike a plain close, where it keeps it.
    EXPECT_EQ(phone.core.control.controlSocket(), platform::NoSocket);
}

TEST(ControlConnectionLoopback, ServerCloseShowsTcpClosedThenCallReleased) {
    test::OperatorProcess server({"--scenario", "close"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    LoopbackPhone phone;
    phone.core.calls.callState = protocol::CallPlacing;
    phone.core.calls.openControlConnection();
    ASSERT_TRUE(test::waitUntil([&] { return phone.statusLines().size() >= 2; }));
    // An orderly close by the operator gives "TCP closed", not the error line, before the release.
    EXPECT_EQ(phone.statusLines(), (std::vector<std::u16string>{u"TCP closed", u"Call Released"}));
    EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
    // The release went out before the phone learnt of the close; it is not an error.
    ASSERT_TRUE(server.waitForEvent("closed"));
}

TEST(ControlConnectionLoopback, AnswersArriveAsSeparateMessages) {
    test::OperatorProcess server({"--scenario", "answer", "--gap-ms", "30"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    LoopbackPhone phone;
    std::vector<std::int32_t> states;
    phone.core.calls.callState = protocol::CallPlacing;
    phone.core.calls.openControlConnection();
    // On each poll the state is recorded only when it differs from the last one kept, so states
    // becomes the sequence of distinct states seen; polling stops when the text state arrives, so
    // that state is always the last entry.
    ASSERT_TRUE(test::waitUntil([&] {
        std::int32_t now = phone.core.calls.callState;
        if (states.empty() || states.back() != now) {
            states.push_back(now);
        }
        return now == protocol::Text;
    }));
    // Each answer was received on its own: proceeding, ringing, connected, then the text.
    EXPECT_EQ(states, (std::vector<std::int32_t>{1, 2, 3, 4, 8}));
    EXPECT_FALSE(phone.timers.isRunning(ReplyTimer));
}

}  // namespace
}  // namespace zundial::call
