// The voice stream and the wave buffers over fakes: sockets, sound devices and virtual time.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "app/resource_ids.h"
#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "tests/support/fake_phone.h"
#include "tests/support/server_messages.h"

namespace zundial::voice {
namespace {

using platform::FdConnect;
using platform::makeSocketEvent;
using Bytes = std::vector<std::uint8_t>;

// Places a call on `phone` and lets the server's first progress message start its voice stream.
// Returns the voice socket; `control` gets the control socket.
platform::SocketId startCall(test::FakePhone& phone, platform::SocketId* control = nullptr) {
    // Dials "123", places the call, completes the fake connect on the control socket, then
    // delivers a scrambled CallProceeding progress message.
    phone.dialBox.editText = u"123";
    phone.core.calls.placeCall();
    platform::SocketId id = phone.core.control.controlSocket();
    phone.sockets.deliver(id, makeSocketEvent(FdConnect, 0));
    phone.sockets.arrive(
        id, test::scrambled(test::progressMessage(protocol::CallProceeding), phone.random));
    if (control != nullptr) {
        *control = id;
    }
    // The voice socket that the progress message opened.
    return phone.core.voice.voiceSocket();
}

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // Each test starts with the core already started.
        phone.core.start();
    }

    platform::SocketId startCall() { return voice::startCall(phone, &control); }

    VoicePath& stream() { return phone.core.voice; }
    PlaybackRing& audio() { return phone.core.voice.ring; }
    std::vector<Bytes>& sent(platform::SocketId socket) { return phone.sockets.find(socket)->sent; }

    // One captured frame: the frame area gets `marker` in every byte when it is speech.
    void capture(int packResult, std::uint8_t marker) {
        std::uint8_t* area = stream().sender.beginCapturedFrame();
        // 80 is the packing result of a speech frame. The cases also use 0 (untransmitted), 16
        // (SID) and -1 (error), which leave the area unmarked.
        if (packResult == 80) {
            std::memset(area, marker, 10);
        }
        stream().sender.finishCapturedFrame(packResult);
    }

    // The datagram counter: 16 bits, little-endian, in bytes 0 and 1.
    int counterOf(const Bytes& datagram) { return datagram[0] | (datagram[1] << 8); }

    test::FakePhone phone;
    platform::SocketId control = platform::NoSocket;
};

TEST_F(VoiceTest, StreamStartsOnceWithAnOpeningDatagram) {
    platform::SocketId voice = startCall();
    ASSERT_NE(voice, platform::NoSocket);
    const auto& socket = *phone.sockets.find(voice);
    EXPECT_TRUE(socket.udp);
    // Port 0x9C40, in network byte order.
    EXPECT_EQ(socket.port, htons(0x9C40));
    EXPECT_EQ(socket.address, phone.core.control.serverAddress());
    // The opening datagram, 5 to 12 bytes, is the only one so far.
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_GE(socket.sent[0].size(), 5u);
    EXPECT_LE(socket.sent[0].size(), 12u);
    // 8 capture buffers are queued on the device.
    EXPECT_EQ(phone.waveIn.queued(), 8u) << "all capture buffers handed to the device";
    // Later progress messages change the port only.
    phone.sockets.arrive(
        control, test::scrambled(test::progressMessage(protocol::Connected, 0x1122), phone.random));
    EXPECT_EQ(stream().voiceSocket(), voice);
    EXPECT_EQ(phone.core.control.voicePort(), htons(0x1122));
    // Still only the control socket and the voice socket: the Connected message opened no new
    // socket.
    EXPECT_EQ(phone.sockets.sockets().size(), 2u);
}

TEST_F(VoiceTest, SpeechFramesArePairedIntoDatagrams) {
    struct Case {
        const char* name;
        std::vector<int> results;  // packing results of the captured frames, in order
        std::vector<std::vector<int>> datagrams;  // each: first counter, then frame markers
    };
    // The counter is the number of the first frame carried. In "S S S SID", frames 1 and 2 go
    // together with counter 1, and frame 3 goes alone with counter 3 because the SID ends the
    // pair. In "untransmitted S S" the first frame is counted but not sent, so the pair starts at
    // 2.
    const Case cases[] = {
        {"S S S SID", {80, 80, 80, 16}, {{1, 1, 2}, {3, 3}}},
        {"S then untransmitted", {80, 0, 0, 0}, {{1, 1}}},
        {"untransmitted S S", {0, 80, 80}, {{2, 2, 3}}},
        {"S error", {80, -1}, {{1, 1}}},
        {"silence only", {0, 16, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SocketId voice = startCall();
        std::size_t before = sent(voice).size();
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            capture(c.results[i], static_cast<std::uint8_t>(i + 1));
        }
        std::vector<Bytes> datagrams(sent(voice).begin() + before, sent(voice).end());
        ASSERT_EQ(datagrams.size(), c.datagrams.size());
        for (std::size_t d = 0; d < datagrams.size(); ++d) {
            const Bytes& got = datagrams[d];
            const std::vector<int>& want = c.datagrams[d];
            std::size_t frames = want.size() - 1;
            // 3 header bytes, then 10 bytes per frame.
            EXPECT_GE(got.size(), 3 + 10 * frames);
            EXPECT_LE(got.size(), 3 + 10 * frames + 7) << "at most 7 bytes of padding";
            EXPECT_EQ(counterOf(got), want[0]);
            // Byte 2 is the counter extension, 0 before any wrap.
            EXPECT_EQ(got[2], 0);
            for (std::size_t f = 0; f < frames; ++f) {
                // The first byte (3 + 10f) and the last byte (12 + 10f) of each 10-byte frame
                // carry its marker.
                EXPECT_EQ(got[3 + 10 * f], want[1 + f]);
                EXPECT_EQ(got[12 + 10 * f], want[1 + f]);
            }
        }
        // Releasing the call lets the next case start a fresh call, with counters from 1 again.
        phone.core.calls.releaseCall();
    }
}

TEST_F(VoiceTest, CounterExtensionChangesOnceAt65535) {
    platform::SocketId voice = startCall();
    for (int i = 0; i < 140'000; ++i) {
        capture(80, 0x5A);
    }
    // Datagrams carry frames 1+2, 3+4, ...: the one starting at 65535 still has extension 0.
    const auto& datagrams = sent(voice);
    // 140,000 speech frames are 70,000 pairs, plus the opening datagram.
    ASSERT_EQ(datagrams.size(), 1 + 70'000u);
    auto first = [&](std::size_t d) { return datagrams[1 + d]; };
    EXPECT_EQ(counterOf(first(0)), 1);
    // Datagram 32767 carries frames 65535 and 65536.
    EXPECT_EQ(counterOf(first(32767)), 65535);
    EXPECT_EQ(first(32767)[2], 0);
    // Datagram 32768 starts at frame 65537. 65537 mod 65536 = 1, and the extension becomes 1.
    EXPECT_EQ(counterOf(first(32768)), 1);  // 65537 in 16 bits
    EXPECT_EQ(first(32768)[2], 1);
    // Datagram 65535 starts at frame 131071, past the second wrap, and the extension is still 1,
    // not 2.
    EXPECT_EQ(first(65535)[2], 1) << "after the next wrap too";
    EXPECT_EQ(first(69999)[2], 1);
}

TEST_F(VoiceTest, ReceivedLengthsDecideWhatIsCountedAndPlayed) {
    platform::SocketId voice = startCall();
    phone.waveOut.paused = true;  // nothing leaves the ring, so its fill shows what was queued
    struct Case {
        std::size_t length;
        bool counted;
        int frames;
    };
    // In these cases, 7 bytes are counted but play nothing, 8 to 17 give one frame, 18 to 27 give
    // two, and 33 and 36 give three. At 37 and above the datagram is neither counted nor played.
    for (Case c : {Case{7, true, 0}, Case{8, true, 1}, Case{13, true, 1}, Case{17, true, 1},
                   Case{18, true, 2}, Case{23, true, 2}, Case{27, true, 2}, Case{33, true, 3},
                   Case{36, true, 3}, Case{37, false, 0}, Case{200, false, 0}}) {
        SCOPED_TRACE(c.length);
        phone.waveOut.reset();  // an empty ring: a frame comes after 10 silent buffers
        int before = audio().writePos;
        std::uint32_t count = stream().receivedDatagrams();
        phone.sockets.arrive(voice, Bytes(c.length, 0x33));
        EXPECT_EQ(stream().receivedDatagrams(), count + (c.counted ? 1 : 0));
        // The ring has 24 buffers, so positions wrap: writePos going from 20 to 7 gives (7 - 20 +
        // 24) % 24 = 11.
        int queued = (audio().writePos - before + 24) % 24;
        // A frame into an empty ring follows 10 silent priming buffers, so one frame shows as 11.
        EXPECT_EQ(queued, c.frames == 0 ? 0 : 10 + c.frames);
    }
}

TEST_F(VoiceTest, ReportsGoOutAtThe1st11thAnd111thDatagram) {
    platform::SocketId voice = startCall();
    std::size_t before = sent(control).size();
    // Each arrival is followed by 10 ms, so the ring never fills and no datagram is dropped before
    // it is counted.
    for (int i = 0; i < 200; ++i) {
        phone.sockets.arrive(voice, Bytes(13, 1));
        phone.clock.advance(10);  // the speaker keeps playing
    }
    std::vector<std::uint32_t> reported;
    for (std::size_t i = before; i < sent(control).size(); ++i) {
        const Bytes& wire = sent(control)[i];
        Bytes plain(wire.size());
        // Byte 4 of the unscrambled message is its type. The count at bytes 8 to 11 is copied in
        // host byte order.
        protocol::unscrambleBlock(plain.data(), wire.data(), wire.size());
        ASSERT_EQ(plain[4], protocol::VoiceReport);
        std::uint32_t count;
        std::memcpy(&count, &plain[8], 4);
        reported.push_back(count);
    }
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 11, 111}));
}

TEST_F(VoiceTest, PlaybackRingPrimesWhenNearlyDryAndDropsWhenFull) {
    platform::SocketId voice = startCall();
    phone.waveOut.paused = true;
    phone.sockets.arrive(voice, Bytes(13, 1));
    // The ring has 24 buffers and playback is paused, so nothing leaves it.
    EXPECT_EQ(audio().busyBuffers(), 11) << "10 silent buffers, then the frame";
    for (int i = 0; i < 3; ++i) {
        phone.sockets.arrive(voice, Bytes(33, 2));  // three frames each: 14, 17, 20
    }
    EXPECT_EQ(audio().busyBuffers(), 20);
    // 23 busy is the limit.
    phone.sockets.arrive(voice, Bytes(33, 3));  // 21, 22, then 23 with 22 busy
    EXPECT_EQ(audio().busyBuffers(), 23);
    int position = audio().writePos;
    phone.sockets.arrive(voice, Bytes(33, 4));
    // The whole datagram is dropped, not just the frames that do not fit.
    EXPECT_EQ(audio().busyBuffers(), 23) << "23 busy: the datagram is dropped";
    EXPECT_EQ(audio().writePos, position);

    // Let it play down to 3 busy buffers: a frame goes straight in.
    phone.waveOut.paused = false;
    // Each buffer plays 10 ms: 200 ms takes 20 buffers, 23 down to 3.
    phone.clock.advance(200);
    ASSERT_EQ(audio().busyBuffers(), 3);
    ASSERT_EQ(audio().writePos, 23);
    phone.sockets.arrive(voice, Bytes(13, 5));
    EXPECT_EQ(audio().busyBuffers(), 4);
    // writePos 23 wraps to 0.
    EXPECT_EQ(audio().writePos, 0);
    // Each time it is down to 2, 10 silent buffers go first; the third time the priming wraps
    // from buffer 23 to buffer 0.
    for (int expected : {11, 22, 9}) {
        while (audio().busyBuffers() > 2) {
            phone.clock.advance(10);
        }
        phone.sockets.arrive(voice, Bytes(13, 6));
        EXPECT_EQ(audio().busyBuffers(), 13);
        EXPECT_EQ(audio().writePos, expected);
    }
    std::vector<std::int16_t> tail(phone.waveOut.played.end() - 160, phone.waveOut.played.end());
    EXPECT_EQ(tail, std::vector<std::int16_t>(160, 0)) << "the priming is silence";
}

TEST_F(VoiceTest, ShortTailIsDecodedFromZerosNotFromAnEarlierDatagram) {
    // Two phones with fresh decoders get the same frames: one a 28-byte datagram after a full
    // one, the other the same bytes padded with zeros. They must play the same.
    auto play = [](test::FakePhone& p, const std::vector<Bytes>& datagrams) {
        p.core.start();
        platform::SocketId voice = voice::startCall(p);
        p.waveOut.paused = true;
        for (const Bytes& d : datagrams) {
            p.sockets.arrive(voice, d);
        }
        p.waveOut.paused = false;
        p.clock.advance(400);
        return p.waveOut.played;
    };
    // Bytes (i*37 + 11) mod 256, so no two frames are alike and a stale tail would sound
    // different.
    Bytes full(36);
    for (std::size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    Bytes tail(full.begin(), full.begin() + 28);
    Bytes padded = tail;
    // Padded to 33 bytes, which is three frames by the length table above, like the 28-byte tail.
    padded.resize(33, 0);
    test::FakePhone other;
    EXPECT_EQ(play(phone, {full, tail}), play(other, {full, padded}));
}

TEST_F(VoiceTest, NothingIsSentOnceTheCallIsIdleAndAHeldFrameDiesWithItsCall) {
    platform::SocketId voice = startCall();
    // Two seconds of zero samples for the microphone to capture.
    phone.waveIn.source = std::vector<std::int16_t>(8000 * 2, 0);
    // A single speech frame is held until a second frame can be paired with it.
    capture(80, 0x77);  // held, waiting for a partner
    std::size_t before = sent(voice).size();
    phone.core.calls.releaseCall();
    EXPECT_EQ(sent(voice).size(), before) << "the held frame is never sent";
    // Releasing the call takes back every capture buffer from the device.
    EXPECT_EQ(phone.waveIn.queued(), 0u);
    // A second of virtual time, and still nothing is sent.
    phone.clock.advance(1000);
    EXPECT_EQ(sent(voice).size(), before);

    platform::SocketId next = startCall();
    capture(80, 0x01);
    capture(80, 0x02);
    ASSERT_EQ(sent(next).size(), 2u);
    // sent(next)[0] is the opening datagram. The first speech datagram's counter restarts at 1,
    // and bytes 3 and 13 begin frames 1 and 2.
    EXPECT_EQ(counterOf(sent(next)[1]), 1);
    EXPECT_EQ(sent(next)[1][3], 0x01);
    EXPECT_EQ(sent(next)[1][13], 0x02);
}

TEST_F(VoiceTest, ReleaseDrainsResetsAndClosesInOrder) {
    platform::SocketId voice = startCall();
    // Both devices write to the socket layer's trace, so the order of device and socket steps
    // shows in one list.
    phone.waveIn.trace = &phone.sockets.trace;
    phone.waveOut.trace = &phone.sockets.trace;
    phone.clock.advance(55);  // some capture and playback under way
    std::size_t from = phone.sockets.trace.size();
    std::int64_t start = phone.clock.nowMs();
    phone.core.calls.releaseCall();
    std::vector<std::string> steps(phone.sockets.trace.begin() + from, phone.sockets.trace.end());
    auto at = [&](std::int64_t ms, const char* step) {
        return std::to_string(start + ms) + " " + step;
    };
    // Capture is reset at +200 ms and playback at +225 ms. Then the voice socket, the speaker and
    // the microphone are closed, all at +225 ms.
    std::vector<std::string> want = {at(200, "capture reset"), at(225, "playback reset"),
                                     "close " + std::to_string(voice), at(225, "playback close"),
                                     at(225, "capture close")};
    // The send lines are taken out; only the reset and close steps are compared.
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [](const std::string& s) { return s.starts_with("send"); }),
                steps.end());
    EXPECT_EQ(steps, want);
    EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
}

TEST_F(VoiceTest, CloseRetriesAHeaderThatIsStillPlaying) {
    platform::SocketId voice = startCall();
    phone.waveOut.paused = true;
    phone.sockets.arrive(voice, Bytes(13, 1));
    // 10 priming buffers and one frame, all still queued because playback is paused.
    ASSERT_EQ(phone.waveOut.queued(), 11u);
    phone.waveOut.trace = &phone.sockets.trace;
    std::size_t sleeps = phone.clock.sleeps().size();
    stream().closeWaveDevices();
    EXPECT_FALSE(phone.waveOut.isOpen());
    EXPECT_FALSE(phone.waveIn.isOpen());
    // Once for the speaker's queued buffers, once for the microphone's.
    EXPECT_EQ(std::vector<int>(phone.clock.sleeps().begin() + sleeps, phone.clock.sleeps().end()),
              (std::vector<int>{50, 50}));
    // Playback is reset only once, although closing was retried.
    EXPECT_EQ(std::count_if(phone.sockets.trace.begin(), phone.sockets.trace.end(),
                            [](const std::string& s) { return s.ends_with("playback reset"); }),
              1);
}

TEST_F(VoiceTest, DeviceFailures) {
    // No speaker: the status tells, the microphone stays open and the next call goes ahead
    // without opening the devices again.
    phone.waveOut.failOpen = true;
    phone.dialBox.editText = u"123";
    phone.core.calls.placeCall();
    // Both status lines appear, in this order.
    EXPECT_EQ(
        phone.fields.history(ids::StatusField),
        (std::vector<std::u16string>{u"Error in output device opening", u"Speaker device error"}));
    EXPECT_TRUE(phone.waveIn.isOpen());
    EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
    phone.core.calls.placeCall();
    // The second call goes on to CallPlacing.
    EXPECT_EQ(phone.core.calls.callState, protocol::CallPlacing);
    phone.core.calls.releaseCall();
    // Releasing the call closes the microphone.
    EXPECT_FALSE(phone.waveIn.isOpen());

    // Capture that cannot start: a message, the device closed, no opening datagram, but what
    // the server sends still plays.
    phone.waveOut.failOpen = false;
    phone.waveIn.failStart = true;
    platform::SocketId voice = startCall();
    EXPECT_EQ(phone.messageBox.shown, std::vector<std::u16string>{u"Error: waveInStart"});
    EXPECT_FALSE(phone.waveIn.isOpen());
    EXPECT_TRUE(sent(voice).empty());
    // The stream stays active, so datagrams arriving from the server are still taken.
    EXPECT_TRUE(phone.core.voice.voiceStreamActive());
    phone.sockets.arrive(voice, Bytes(13, 1));
    EXPECT_EQ(stream().receivedDatagrams(), 1u);
    // 10 priming buffers and the one frame.
    EXPECT_EQ(audio().busyBuffers(), 11);
}

}  // namespace
}  // namespace zundial::voice
