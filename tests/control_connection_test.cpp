// The control connection's event handling over the fake socket layer and virtual time.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>

#include "app/resource_ids.h"
#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "protocol/server_table.h"
#include "tests/support/fake_phone.h"
#include "tests/support/server_messages.h"

namespace zundial::call {
namespace {

using platform::FdClose;
using platform::FdConnect;
using platform::FdRead;
using platform::makeSocketEvent;

class ControlConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // Before each test the core is started and a call is put in the placing state with a
        // dialled number, so the call setup has a number to carry.
        phone.core.start();
        phone.core.calls.dialledNumber = u"0049301234";
        phone.core.calls.callState = protocol::CallPlacing;
    }

    platform::SocketId connectCall() {
        phone.core.calls.openControlConnection();
        platform::SocketId id = phone.core.control.controlSocket();
        // Simulates a successful connect (error 0); this event is what makes the phone send its
        // call setup, since a socket without it has sent nothing.
        phone.sockets.deliver(id, makeSocketEvent(FdConnect, 0));
        return id;
    }

    std::vector<std::uint8_t> serverMessage(std::int8_t type, std::vector<std::uint8_t> tail = {}) {
        // Builds a plain server message of the given type and tail, then scrambles it with the
        // fake phone's random source.
        return test::scrambled(test::plainMessage(type, tail), phone.random);
    }

    test::FakePhone phone;
};

TEST_F(ControlConnectionTest, ConnectSendsTheCallSetupToATableEntryAndStartsTheReplyTimer) {
    platform::SocketId id = connectCall();
    const auto& socket = *phone.sockets.find(id);
    bool inTable = false;
    for (const protocol::ServerEntry& entry : protocol::serverTable) {
        // The fake socket stores address and port in network byte order, so each table entry is
        // converted with inet_addr and htons before the comparison.
        inTable |= socket.address == inet_addr(entry.address) && socket.port == htons(entry.port);
    }
    EXPECT_TRUE(inTable);
    EXPECT_EQ(phone.core.control.serverAddress(), socket.address);
    EXPECT_EQ(socket.mask, 0x31u);
    ASSERT_EQ(socket.sent.size(), 1u);
    const auto& wire = socket.sent[0];
    ASSERT_GE(wire.size(), 106u);
    ASSERT_LE(wire.size(), 137u);
    std::vector<std::uint8_t> plain(wire.size() - 1);
    protocol::unscrambleBlock(plain.data(), wire.data(), wire.size());
    // The test reads the message type at byte 4 and the dialled number as a NUL-terminated string
    // starting at byte 28 of the unscrambled block.
    EXPECT_EQ(plain[4], protocol::CallSetup);
    EXPECT_STREQ(reinterpret_cast<const char*>(&plain[28]), "0049301234");
    EXPECT_TRUE(phone.timers.isRunning(ReplyTimer));
}

TEST_F(ControlConnectionTest, ReceivedTypeBecomesTheCallStateAndStopsTheReplyTimer) {
    platform::SocketId id = connectCall();
    // The type byte of a received message, here -3 with a four-byte tail, is taken over directly
    // as the call state.
    phone.sockets.arrive(id, serverMessage(-3, {0, 0, 0x9C, 0x40}));
    EXPECT_EQ(phone.core.calls.callState, -3);
    EXPECT_FALSE(phone.timers.isRunning(ReplyTimer));
}

TEST_F(ControlConnectionTest, CloseWithoutErrorShowsTcpClosedThenReleases) {
    platform::SocketId id = connectCall();
    phone.sockets.deliver(id, makeSocketEvent(FdClose, 0));
    // end()[-2] is the line shown just before the last one, so "TCP closed" must come immediately
    // before "Call Released".
    EXPECT_EQ(phone.fields.history(ids::StatusField).end()[-2], u"TCP closed");
    EXPECT_EQ(phone.status(), u"Call Released");
    EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
    EXPECT_FALSE(phone.timers.isRunning(ReplyTimer));
    EXPECT_EQ(phone.core.control.controlSocket(), id) << "the socket stays until the next call";
    EXPECT_EQ(phone.sockets.find(id)->sent.size(), 2u) << "call setup, then the release";
}

TEST_F(ControlConnectionTest, FailedConnectAndFailedReceiveShowTcpSocketErrorThenRelease) {
    for (std::uint32_t event : {makeSocketEvent(FdConnect, ECONNREFUSED),
                                makeSocketEvent(FdClose, ECONNRESET), makeSocketEvent(FdRead, 0)}) {
        // The state is reset each round because the previous round left the call idle.
        phone.core.calls.callState = protocol::CallPlacing;
        phone.core.calls.openControlConnection();
        platform::SocketId id = phone.core.control.controlSocket();
        phone.sockets.find(id)->results.push_back({-1, ECONNREFUSED});
        phone.sockets.deliver(id, event);
        EXPECT_EQ(phone.fields.history(ids::StatusField).end()[-2], u"Tcp socket error");
        EXPECT_EQ(phone.status(), u"Call Released");
        EXPECT_EQ(phone.core.control.controlSocket(), platform::NoSocket);
        EXPECT_FALSE(phone.sockets.find(id)->open);
        EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
    }
}

TEST_F(ControlConnectionTest, ShortBlockStopsTheReplyTimerButIsNoMessage) {
    platform::SocketId id = connectCall();
    // Blocks of 0 to 6 bytes are each too short to be a message; the timer is rearmed before each
    // block so that its stop is seen for every size, while the call state never moves.
    for (std::size_t n = 0; n < 7; ++n) {
        phone.timers.setTimer(ReplyTimer, 2000);
        phone.sockets.arrive(id, std::vector<std::uint8_t>(n, 0x41));
        EXPECT_EQ(phone.core.calls.callState, protocol::CallPlacing) << n << " bytes";
        EXPECT_FALSE(phone.timers.isRunning(ReplyTimer));
    }
    EXPECT_EQ(phone.status(), u"") << "nothing shown, nothing released";
}

TEST_F(ControlConnectionTest, SpuriousReadEventChangesNothing) {
    platform::SocketId id = connectCall();
    // No read result is queued, so the read finds nothing, and state, timer and socket must stay
    // as they were.
    phone.sockets.deliver(id, makeSocketEvent(FdRead, 0));  // nothing to read
    EXPECT_EQ(phone.core.calls.callState, protocol::CallPlacing);
    EXPECT_TRUE(phone.timers.isRunning(ReplyTimer));
    EXPECT_EQ(phone.core.control.controlSocket(), id);
    EXPECT_EQ(phone.status(), u"");
}

TEST_F(ControlConnectionTest, EventOfAReplacedConnectionIsDropped) {
    platform::SocketId old = connectCall();
    // Opening again while a connection exists closes the old socket and creates a new one.
    phone.core.calls.openControlConnection();
    platform::SocketId current = phone.core.control.controlSocket();
    ASSERT_NE(old, current);
    EXPECT_FALSE(phone.sockets.find(old)->open) << "the old connection was closed";

    // Close, connect and read events on the old id must all be ignored: no status line, no state
    // change, and no call setup sent on the new socket.
    phone.sockets.deliver(old, makeSocketEvent(FdClose, 0));
    phone.sockets.deliver(old, makeSocketEvent(FdConnect, 0));
    phone.sockets.deliver(old, makeSocketEvent(FdRead, ECONNRESET));
    EXPECT_EQ(phone.status(), u"");
    EXPECT_EQ(phone.core.calls.callState, protocol::CallPlacing);
    EXPECT_EQ(phone.core.control.controlSocket(), current);
    EXPECT_TRUE(phone.sockets.find(current)->sent.empty()) << "no call setup on the new one yet";
}

TEST_F(ControlConnectionTest, CallSetupClearsTheVoicePort) {
    // The voice port is set in network byte order first; sending the call setup resets it to 0.
    phone.core.control.setVoicePort(htons(4000));
    connectCall();
    EXPECT_EQ(phone.core.control.voicePort(), 0);
}

}  // namespace
}  // namespace zundial::call
