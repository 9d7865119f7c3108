// Call control over fakes and virtual time: the rules that need exact timing or exact states.
#include "call/call_control.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <clocale>

#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "tests/support/fake_phone.h"
#include "tests/support/server_messages.h"

namespace zundial::call {
namespace {

using namespace zundial::protocol;

using platform::FdConnect;
using platform::makeSocketEvent;

// Each test gets a fresh FakePhone whose sockets, clock, timers, wave devices and dialog fields
// are fakes. Time passes only through phone.clock.advance, which makes the timing rules exact.
class CallControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sets the C library's multibyte conversion to decode UTF-8, which the euro case in
        // RateAndChargeLines relies on when server text becomes UTF-16.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        phone.core.start();
    }

    CallControl& calls() { return phone.core.calls; }

    // Places a call to `number` and lets its connection stand.
    platform::SocketId place(std::u16string number = u"0049301234") {
        phone.dialBox.editText = number;
        calls().placeCall();
        platform::SocketId id = phone.core.control.controlSocket();
        // Completing the connection is what lets the call setup go out:
        // HangUpBeforeTheConnectionStandsSetsUpNoCall shows no CallSetup when the call ends before
        // this event.
        phone.sockets.deliver(id, makeSocketEvent(FdConnect, 0));
        return id;
    }

    void receive(std::int8_t type, std::string text = {}) {
        // Text builds a text message carrying `text`; every other type builds a progress message.
        // The message is scrambled with the phone's own random source and arrives on whatever
        // socket is the control socket at that moment.
        test::Bytes plain =
            type == protocol::Text ? test::textMessage(text) : test::progressMessage(type);
        phone.sockets.arrive(phone.core.control.controlSocket(),
                             test::scrambled(plain, phone.random));
    }

    // The types of the messages the phone sent on a socket.
    std::vector<int> sentTypes(platform::SocketId id) {
        std::vector<int> types;
        for (const auto& wire : phone.sockets.find(id)->sent) {
            std::vector<std::uint8_t> plain(wire.size());
            protocol::unscrambleBlock(plain.data(), wire.data(), wire.size());
            // Unscrambles each sent block and reads byte 4 as the type. For a Digit it reports 100
            // plus byte 8 instead, so "#" (35) shows as 135 and cannot be confused with a message
            // type.
            types.push_back(plain[4] == protocol::Digit ? 100 + plain[8] : plain[4]);
        }
        return types;
    }

    test::FakePhone phone;
};

// Forces callState directly and tries one digit and one letter per case, so each case adds exactly
// one message or none. States 0 to 3 send nothing, while 4 and above send, and so does -1: the
// rule is not a range check on known states.
TEST_F(CallControlTest, DigitsGoOutOnlyFromTheConnectedStateOn) {
    platform::SocketId id = place();
    struct Case {
        std::int32_t state;
        bool sent;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true},
                   Case{5, true}, Case{8, true}, Case{9, true}, Case{127, true}, Case{-1, true}}) {
        calls().callState = c.state;
        std::size_t before = phone.sockets.find(id)->sent.size();
        calls().sendDigit(u'7');
        calls().sendDigit(u'a');  // never a digit
        EXPECT_EQ(phone.sockets.find(id)->sent.size() - before, c.sent ? 1u : 0u) << c.state;
    }
}

// While the call is placing or ringing the call key does nothing. Once connected it sends "#" as a
// Digit message. The socket count proves no second TCP connection was opened.
TEST_F(CallControlTest, CallKeyDuringACallSendsHashOnlyOnceConnected) {
    platform::SocketId id = place();
    calls().placeCall();  // placing: nothing at all
    receive(protocol::Ringing);
    calls().placeCall();  // ringing: nothing at all
    receive(protocol::Connected);
    calls().placeCall();
    EXPECT_EQ(sentTypes(id), (std::vector<int>{protocol::CallSetup, 100 + '#'}));
    EXPECT_EQ(std::count_if(phone.sockets.sockets().begin(), phone.sockets.sockets().end(),
                            [](const auto& socket) { return !socket.udp; }),
              1)
        << "no second call was placed";
}

// The server's Release is answered with a Release and closes the devices, but the state stays at
// Release, so the call key still sends "#". Only the socket close returns the state to idle, sends
// a second Release and clears the dial box, which was refilled with "555" to prove it.
TEST_F(CallControlTest, ServerReleaseLeavesState5UntilTheCloseReleasesAgain) {
    platform::SocketId id = place();
    receive(protocol::Connected);
    receive(protocol::Release);
    EXPECT_EQ(calls().callState, protocol::Release);
    EXPECT_EQ(phone.status(), u"Call Released");
    EXPECT_FALSE(phone.waveIn.isOpen()) << "the release closed the devices";
    calls().placeCall();  // the call key still sends "#"
    phone.dialBox.editText = u"555";
    phone.sockets.deliver(id, makeSocketEvent(platform::FdClose, 0));
    EXPECT_EQ(calls().callState, protocol::CallIdle);
    EXPECT_EQ(phone.dialBox.editText, u"") << "the second release clears the dial box again";
    EXPECT_EQ(sentTypes(id), (std::vector<int>{protocol::CallSetup, protocol::Release, 100 + '#',
                                               protocol::Release}));
}

// A rate line only fills field 1045. A charge line fills 1044, ends the call (status and a Release
// sent) and leaves the state at Text, while the rate stays shown.
TEST_F(CallControlTest, ChargeShowsTheLineReleasesAndLeavesState8) {
    platform::SocketId id = place();
    receive(protocol::Text, "h323-call-rate=0.020");
    EXPECT_EQ(phone.fields.itemText(1045), u"Rate=0.020\n");
    EXPECT_EQ(calls().callState, protocol::Text);
    receive(protocol::Text, "h323-call-charge=1.25");
    EXPECT_EQ(phone.fields.itemText(1044), u"Charge=1.25\n");
    EXPECT_EQ(phone.fields.itemText(1045), u"Rate=0.020\n") << "the rate stays";
    EXPECT_EQ(phone.status(), u"Call Released");
    EXPECT_EQ(calls().callState, protocol::Text);
    EXPECT_EQ(sentTypes(id), (std::vector<int>{protocol::CallSetup, protocol::Release}));
}

// By these cases the rate shows the text after the keyword and one following character, even ":",
// up to 25 bytes in whole characters. Nine euros (27 bytes) become eight (24). A charge shows up
// to 23 characters. When the rate keyword comes first, its line takes the rest of the text and no
// charge is shown.
TEST_F(CallControlTest, RateAndChargeLines) {
    struct Case {
        std::string text;
        std::u16string rate, charge;
    };
    const Case cases[] = {
        {"x h323-call-rate=0.1 h323-call-charge=9", u"Rate=0.1 h323-call-charge=9\n", u""},
        {"h323-call-rate", u"Rate=\n", u""},  // the keyword at the very end
        {"h323-call-rate:", u"Rate=\n", u""},
        {"h323-call-rate=12345678901234567890123456789", u"Rate=1234567890123456789012345\n", u""},
        {"h323-call-rate=\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
         "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
         u"Rate=\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\n", u""},  // whole characters only
        {"h323-call-charge=12345678901234567890123456", u"", u"Charge=12345678901234567890123\n"},
        {"h323-call-charge", u"", u"Charge=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the fields between cases so that an expected empty string proves nothing was
        // written.
        phone.fields.texts.clear();
        calls().handleServerText(c.text.c_str());
        EXPECT_EQ(phone.fields.itemText(1045), c.rate);
        EXPECT_EQ(phone.fields.itemText(1044), c.charge);
    }
}

// One second after the answer the clock already reads 2 s. A second answer restarts it from there.
// callStartTime is in seconds, so moving it back 100 * 3600 puts the hours at 100.
TEST_F(CallControlTest, CallClockStartsAtTwoSecondsAndRestartsOnASecondAnswer) {
    place();
    receive(protocol::Text, "Destination connected");
    EXPECT_EQ(phone.status(), u"Destination Connected");
    phone.clock.advance(1000);
    EXPECT_EQ(phone.fields.itemText(1039), u"00:00:02");
    phone.clock.advance(60'000);
    EXPECT_EQ(phone.fields.itemText(1039), u"00:01:02");
    receive(Text, "Destination connected");
    phone.clock.advance(1000);
    EXPECT_EQ(phone.fields.itemText(1039), u"00:00:02");
    calls().callStartTime -= 100 * 3600;
    phone.clock.advance(1000);
    EXPECT_EQ(phone.fields.itemText(1039), u"100:00:03") << "hours are not limited to two digits";
    calls().releaseCall();
    phone.clock.advance(5000);
    EXPECT_EQ(phone.fields.itemText(1039), u"100:00:03") << "the release stops the clock";
}

// With no answer, a new connection and setup every 2000 ms gives three sockets within 5000 ms. The
// first two are closed when replaced.
TEST_F(CallControlTest, UnansweredCallSetupIsRepeatedEvery2000msOnANewConnection) {
    place();
    phone.clock.advance(5000);
    EXPECT_EQ(phone.sockets.sockets().size(), 3u) << "at 0, 2000 and 4000 ms";
    EXPECT_FALSE(phone.sockets.sockets()[0].open);
    EXPECT_FALSE(phone.sockets.sockets()[1].open);
    calls().releaseCall();
    phone.clock.advance(5000);
    EXPECT_EQ(phone.sockets.sockets().size(), 3u) << "only a call being placed is retried";
}

// A microphone that fails to open stops the call before any socket exists, showing the expected
// status and message box texts. A number of 40 digits is dialled as its first 31, while the dial
// box list keeps all 40.
TEST_F(CallControlTest, PlacingNeedsWorkingDevicesAndANumber) {
    phone.waveIn.failOpen = true;
    phone.dialBox.editText = u"123";
    calls().placeCall();
    EXPECT_EQ(phone.status(), u"Speaker device error");
    EXPECT_EQ(phone.messageBox.shown,
              std::vector<std::u16string>{u"Error in input device opening"});
    EXPECT_EQ(calls().callState, CallIdle);
    EXPECT_TRUE(phone.sockets.sockets().empty());

    phone.waveIn.failOpen = false;
    phone.dialBox.editText = u"";
    calls().placeCall();  // nothing to dial: nothing happens
    EXPECT_EQ(calls().callState, CallIdle);
    EXPECT_TRUE(phone.sockets.sockets().empty());
    EXPECT_FALSE(phone.waveIn.isOpen() || phone.waveOut.isOpen())
        << "no device is opened for a call that is not placed: nothing would close it";

    phone.dialBox.editText = std::u16string(40, u'5');
    calls().placeCall();
    EXPECT_EQ(calls().dialledNumber, std::u16string(31, u'5')) << "a longer number is cut";
    EXPECT_EQ(phone.dialBox.items.front(), std::u16string(40, u'5'));
    EXPECT_TRUE(phone.waveIn.isOpen() && phone.waveOut.isOpen());
}

// A message of type 0 makes the state idle in the middle of a call; what the call holds is still
// let go, by the hang-up key or by the next call.
TEST_F(CallControlTest, CallMadeIdleByTheServerIsStillReleased) {
    // Runs the same server-made idle once ended by the hang-up key and once by placing the next
    // call. Both paths must close the voice socket and stop the call clock.
    for (bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "hang-up key" : "call key");
        place();
        receive(Ringing);
        platform::SocketId voice = phone.core.voice.voiceSocket();
        // A 23-byte datagram on the voice socket gives the fake speaker queued frames, so the ring
        // has buffers still held when the call goes idle.
        phone.sockets.arrive(voice, std::vector<std::uint8_t>(23, 0x55));
        ASSERT_GT(phone.waveOut.queued(), 0u) << "the speaker holds the datagram's frames";
        // Type 0 arrives as a progress message and sets the state to CallIdle without releasing
        // anything.
        receive(0);
        ASSERT_EQ(calls().callState, CallIdle);
        if (hangUp) {
            calls().releaseCall();
            EXPECT_FALSE(phone.waveIn.isOpen() || phone.waveOut.isOpen());
            EXPECT_EQ(phone.core.voice.voiceSocket(), platform::NoSocket);
        } else {
            place(u"555");
            receive(Ringing);
            // The ring's busy count must match the buffers the speaker still queues, including
            // those from the call that went idle.
            EXPECT_EQ(phone.core.voice.ring.busyBuffers(), static_cast<int>(phone.waveOut.queued()))
                << "no buffer is counted free while the speaker still holds it";
            calls().releaseCall();
        }
        EXPECT_FALSE(phone.sockets.find(voice)->open);
        EXPECT_FALSE(phone.timers.isRunning(CallClock));
    }
}

TEST_F(CallControlTest, HangUpBeforeTheConnectionStandsSetsUpNoCall) {
    phone.dialBox.editText = u"555";
    calls().placeCall();
    platform::SocketId id = phone.core.control.controlSocket();
    // The release comes between placeCall and FdConnect, so the later connect event must send no
    // CallSetup and start no reply timer.
    calls().releaseCall();
    EXPECT_FALSE(phone.timers.isRunning(ReplyTimer));
    phone.sockets.deliver(id, makeSocketEvent(FdConnect, 0));
    std::vector<int> types = sentTypes(id);
    EXPECT_EQ(std::count(types.begin(), types.end(), CallSetup), 0)
        << "no call setup for a call the user has ended";
    EXPECT_FALSE(phone.timers.isRunning(ReplyTimer));
}

TEST_F(CallControlTest, AnswerAfterTheReleaseStartsNoCallClock) {
    place();
    calls().releaseCall();
    // The answer text still updates the status, but with no call in progress the call clock must
    // not start.
    receive(Text, "Destination connected");  // the connection stays open after the release
    EXPECT_EQ(phone.status(), u"Destination Connected");
    EXPECT_FALSE(phone.timers.isRunning(CallClock));
}

// The connection stays open after the release; a progress message on it starts no voice, also
// with the microphone left open by a speaker that failed to open for the next call.
TEST_F(CallControlTest, ProgressAfterTheReleaseStartsNoVoice) {
    // Without speakerFails, both devices are closed by the release. With it, the failed speaker
    // leaves the microphone open and no new connection is made. In both cases Connected on the old
    // connection must start no voice, and the next real call must hand the microphone
    // captureBufferCount buffers once.
    for (bool speakerFails : {false, true}) {
        SCOPED_TRACE(speakerFails ? "the microphone left open" : "both devices closed");
        place(u"5551234");
        calls().releaseCall();
        if (speakerFails) {
            // No new connection: the released call's stays the phone's.
            phone.waveOut.failOpen = true;
            phone.dialBox.editText = u"5551234";
            calls().placeCall();
            ASSERT_TRUE(phone.waveIn.isOpen());
            phone.waveOut.failOpen = false;
        }
        receive(Connected);
        EXPECT_FALSE(phone.core.voice.voiceStreamActive());
        EXPECT_EQ(phone.core.voice.voiceSocket(), platform::NoSocket);
        EXPECT_EQ(phone.waveIn.queued(), 0u) << "no capture buffer handed to the microphone";
        EXPECT_TRUE(phone.messageBox.shown.empty());
        receive(0);
        // The next call hands the microphone its buffers once.
        place(u"5551234");
        receive(Connected);
        EXPECT_TRUE(phone.core.voice.voiceStreamActive());
        EXPECT_EQ(phone.waveIn.queued(),
                  static_cast<std::size_t>(voice::SendChain::captureBufferCount));
        calls().releaseCall();
        EXPECT_FALSE(phone.waveIn.isOpen() || phone.waveOut.isOpen());
    }
}

// The first progress message, CallProceeding here, sets the voice port (compared in network byte
// order) and starts the voice stream. Connected then adds no further socket.
TEST_F(CallControlTest, ProgressMessagesTakeTheVoicePortAndStartTheStream) {
    place();
    EXPECT_FALSE(phone.core.voice.voiceStreamActive());
    receive(CallProceeding);
    EXPECT_EQ(phone.core.control.voicePort(), htons(0x9C40));
    EXPECT_TRUE(phone.core.voice.voiceStreamActive())
        << "the stream starts at the first progress message";
    receive(Connected);
    EXPECT_TRUE(phone.core.voice.voiceStreamActive());
    EXPECT_EQ(phone.sockets.sockets().size(), 2u) << "one control and one voice socket";
    EXPECT_EQ(phone.status(), u"Server Connected");
}

}  // namespace
}  // namespace zundial::call
