// The far end's frame counter as the phone reads it: missing frames concealed by the codec, the
// frames of a duplicate or a late datagram not played twice, and a counter that does not count
// ignored. Over fakes and virtual time, with real speech frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <set>

#include "protocol/messages.h"
#include "tests/support/fake_phone.h"
#include "tests/support/server_messages.h"
#include "tests/support/speech.h"
#include "voice/frame_continuity.h"

namespace zundial::voice {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Step {
    std::uint16_t counter;
    int frames;
    bool play;
    int missingBefore;
};

TEST(FrameContinuity, ConcealsShortGapsSkipsWhatWasPlayedAndTrustsOnlyACountingCounter) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a counting stream plays as it comes",
         {{0, 2, true, 0}, {2, 2, true, 0}, {4, 1, true, 0}, {5, 2, true, 0}}},
        {"one lost datagram: its two frames concealed",
         {{0, 2, true, 0}, {2, 2, true, 0}, {6, 2, true, 2}, {8, 2, true, 0}}},
        {"six missing frames are concealed, seven are a jump that is not, and the counting "
         "starts again after it",
         {{0, 2, true, 0},
          {2, 2, true, 0},
          {10, 2, true, 6},
          {19, 2, true, 0},
          {21, 2, true, 0},
          {25, 2, true, 2}}},
        {"a duplicate and a late datagram are skipped",
         {{0, 2, true, 0},
          {2, 2, true, 0},
          {2, 2, false, 0},
          {6, 2, true, 2},
          {4, 2, false, 0},
          {8, 2, true, 0}}},
        {"across the 16-bit wrap",
         {{65532, 2, true, 0}, {65534, 2, true, 0}, {2, 2, true, 2}, {0, 2, false, 0}}},
        {"far behind is a counter that started again",
         {{1000, 2, true, 0}, {1002, 2, true, 0}, {900, 2, true, 0}, {902, 2, true, 0}}},
        {"a constant counter is never trusted: everything plays",
         {{0x3333, 2, true, 0}, {0x3333, 2, true, 0}, {0x3333, 1, true, 0}, {0x3333, 3, true, 0}}},
        {"the first datagram is not trusted alone: a later gap is not concealed until the "
         "counter has followed on once",
         {{0, 2, true, 0}, {4, 2, true, 0}, {6, 2, true, 0}, {10, 2, true, 2}}},
    };
    for (const Case& c : cases) {
        FrameContinuity continuity;
        continuity.reset();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const FrameContinuityDecision decision = continuity.next(step.counter, step.frames);
            EXPECT_EQ(decision.play, step.play) << c.name << ", datagram " << i;
            EXPECT_EQ(decision.missingBefore, step.missingBefore) << c.name << ", datagram " << i;
        }
    }
}

// The test speech as the far end sends it: speech frames only, two to a datagram, each datagram
// with the counter of its first frame.
std::vector<Bytes> farEndDatagrams() {
    SpeechCodec codec;
    codec.initSpeechCodec();
    std::vector<std::int16_t> speech = test::speechWithoutPauses();
    std::vector<Bytes> frames;
    for (std::size_t start = 0; start + samplesPerFrame <= speech.size();
         start += samplesPerFrame) {
        EncodedFrame frame;
        codec.encodeSpeechFrame(&speech[start], frame);
        Bytes packed(packedFrameBytes);
        if (SpeechCodec::packSpeechFrame(frame, packed.data()) == 80) {
            frames.push_back(packed);
        }
    }
    std::vector<Bytes> datagrams;
    for (std::size_t i = 0; i + 1 < frames.size() && datagrams.size() < 300; i += 2) {
        Bytes d = {std::uint8_t(i & 0xFF), std::uint8_t(i >> 8), 0};
        d.insert(d.end(), frames[i].begin(), frames[i].end());
        d.insert(d.end(), frames[i + 1].begin(), frames[i + 1].end());
        datagrams.push_back(d);
    }
    return datagrams;
}

// A call on virtual time: the datagrams arrive one every 20 ms, as the speaker plays.
struct ListeningPhone {
    ListeningPhone() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        phone.core.start();
        phone.dialBox.editText = u"123";
        phone.core.calls.placeCall();
        platform::SocketId control = phone.core.control.controlSocket();
        phone.sockets.deliver(control, platform::makeSocketEvent(platform::FdConnect, 0));
        phone.sockets.arrive(
            control,
            test::scrambled(test::progressMessage(protocol::CallProceeding), phone.random));
        voice = phone.core.voice.voiceSocket();
    }
    // Each 20 ms what arrives in them.
    void hear(const std::vector<std::vector<Bytes>>& slots) {
        for (const std::vector<Bytes>& slot : slots) {
            for (const Bytes& d : slot) {
                phone.sockets.arrive(voice, d);
            }
            phone.clock.advance(20);
        }
        phone.clock.advance(400);
    }
    test::FakePhone phone;
    platform::SocketId voice = platform::NoSocket;
};

std::vector<std::int16_t> decodedAlone(const std::vector<Bytes>& datagrams) {
    SpeechCodec codec;
    codec.initSpeechCodec();
    std::vector<std::int16_t> out;
    for (const Bytes& d : datagrams) {
        for (std::size_t at = 3; at + packedFrameBytes <= d.size(); at += packedFrameBytes) {
            std::int16_t samples[samplesPerFrame];
            codec.decodeSpeechFrame(&d[at], samples);
            out.insert(out.end(), samples, samples + samplesPerFrame);
        }
    }
    return out;
}

TEST(FrameContinuity, ACleanStreamPlaysSampleExactlyWhatTheCodecAloneDecodes) {
    const std::vector<Bytes> datagrams = farEndDatagrams();
    ASSERT_GE(datagrams.size(), 200u);
    ListeningPhone listener;
    std::vector<std::vector<Bytes>> slots;
    for (const Bytes& d : datagrams) {
        slots.push_back({d});
    }
    listener.hear(slots);
    const std::vector<std::int16_t>& played = listener.phone.waveOut.played;
    const std::vector<std::int16_t> alone = decodedAlone(datagrams);
    // Silence until the first sound, then the codec's output to the last sample.
    auto heard = std::find_if(played.begin(), played.end(), [](std::int16_t s) { return s != 0; });
    auto said = std::find_if(alone.begin(), alone.end(), [](std::int16_t s) { return s != 0; });
    auto [differ, _] = std::mismatch(said, alone.end(), heard, played.end());
    ASSERT_EQ(differ, alone.end()) << "the speaker departs from the codec alone at sample "
                                   << (differ - alone.begin()) << " of " << alone.size();
    EXPECT_EQ(listener.phone.core.voice.ring.primings(), 1);
}

TEST(FrameContinuity, LostFramesAreConcealedAtTheirPlaceAndRepeatsAreNotPlayedTwice) {
    const std::vector<Bytes> datagrams = farEndDatagrams();
    // One datagram in twenty lost, singly; some swapped with the next, so that the late one's
    // place has been concealed already; some repeated at once.
    std::vector<std::vector<Bytes>> slots;
    std::set<std::size_t> lost;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (i % 20 == 7) {
            lost.insert(i);
            slots.push_back({});
        } else if (i % 40 == 13 && i + 1 < datagrams.size()) {
            lost.insert(i);
            slots.push_back({datagrams[i + 1], datagrams[i]});
            slots.push_back({});
            ++i;
        } else if (i % 50 == 30) {
            slots.push_back({datagrams[i], datagrams[i]});
        } else {
            slots.push_back({datagrams[i]});
        }
    }
    ListeningPhone listener;
    const int before = listener.phone.core.voice.ring.writePos;
    listener.hear(slots);
    // Every frame of the stream took its place once, lost ones concealed: no silence was
    // primed again, whereas a dozen lost datagrams of 20 ms each would have drained the queue.
    EXPECT_EQ(listener.phone.core.voice.ring.primings(), 1);
    const int written = 10 + int(datagrams.size()) * 2;
    EXPECT_EQ((listener.phone.core.voice.ring.writePos - before + 24 * 100) % 24, written % 24);
    // Where a datagram was lost, the speaker says something like speech, not silence.
    const std::vector<std::int16_t>& played = listener.phone.waveOut.played;
    const std::vector<std::int16_t> alone = decodedAlone(datagrams);
    auto start = std::search(played.begin(), played.end(), alone.begin(),
                             alone.begin() + 7 * 2 * samplesPerFrame);
    ASSERT_NE(start, played.end()) << "the stream's start is not where it should be";
    for (std::size_t i : lost) {
        const auto from = start + std::ptrdiff_t(i * 2 * samplesPerFrame);
        ASSERT_LE(from + 2 * samplesPerFrame, played.end());
        double energy = 0;
        for (auto s = from; s != from + 2 * samplesPerFrame; ++s) {
            energy += double(*s) * *s;
        }
        EXPECT_GT(energy, 0) << "datagram " << i << " went silent";
    }
}

}  // namespace
}  // namespace zundial::voice
