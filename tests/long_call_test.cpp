// An 8-hour call on virtual time: 2.88 million 10 ms frames of speech from the fake microphone
// through the real codec, paired into datagrams, echoed by a peer and played into the fake
// speaker. The counters must be right at their wrap points and at the end, the playback queue
// must keep its depth, and the heap must stay as it was after warm-up.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "tests/support/echo_socket_layer.h"
#include "tests/support/fake_phone.h"
#include "tests/support/server_messages.h"
#include "tests/support/speech.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own allocator, which malloc's statistics do not see; gcc ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The sanitizer builds run the codec many times slower; they set a shorter call (see
// tests/CMakeLists.txt) that still takes every 16-bit counter past its first wrap.
#ifndef ZUNDIAL_LONG_CALL_MINUTES
#define ZUNDIAL_LONG_CALL_MINUTES (8 * 60)
#endif

namespace zundial::test {
namespace {

constexpr std::int64_t callFrames = std::int64_t{ZUNDIAL_LONG_CALL_MINUTES} * 60 * 100;
constexpr std::int64_t warmUpFrames = 5 * 60 * 100;  // five minutes
constexpr int depthWindows = 8;                      // the call in eighths: hours of an 8-hour one

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();  // the sanitizer's own allocator
#else
    return mallinfo2().uordblks;
#endif
}

// The standard encoder's frame numbering: 1 ... 32767, then 256 ... 32767 over and over.
std::uint16_t encoderNumberAfter(std::int64_t frames) {
    if (frames <= 32767) {
        return static_cast<std::uint16_t>(frames);
    }
    return static_cast<std::uint16_t>(256 + (frames - 32768) % (32767 - 256 + 1));
}

// A phone over the fakes with the echoing peer.
struct EchoPhone : FakePhoneOn<EchoSocketLayer> {
    void serverSends(const Bytes& plain) {
        sockets.fake.arrive(core.control.controlSocket(), scrambled(plain, random));
    }

    // Dials, and the server proceeds and tells that the destination answered.
    void answeredCall() {
        core.start();
        dialBox.editText = u"0049301234";
        core.calls.placeCall();
        sockets.fake.deliver(core.control.controlSocket(),
                             platform::makeSocketEvent(platform::FdConnect, 0));
        serverSends(progressMessage(protocol::CallProceeding));
        serverSends(textMessage("Destination connected"));
    }

    // The VoiceReport counts sent on the control connection.
    std::vector<std::uint32_t> reports() {
        std::vector<std::uint32_t> counts;
        for (const Bytes& wire : sockets.fake.find(core.control.controlSocket())->sent) {
            Bytes plain(wire.size());
            protocol::unscrambleBlock(plain.data(), wire.data(), wire.size());
            if (plain.size() >= 12 && plain[protocol::typeOffset] == protocol::VoiceReport) {
                std::uint32_t count;
                std::memcpy(&count, &plain[protocol::reportCountOffset], sizeof count);
                counts.push_back(count);
            }
        }
        return counts;
    }
};

// Checks the header of every speech datagram against the time it leaves: capture delivers one
// frame every 10 ms from its start, and a datagram goes out while frame k is captured with frame
// k - 1 first (a pair completed, or a held frame sent alone). The 16-bit field carries the
// number's low bits; the extension byte is 0 up to frame 65535 and 1 from then on.
struct HeaderCheck {
    explicit HeaderCheck(const platform::VirtualClock& clock) : clock(clock) {}

    void operator()(const std::uint8_t* bytes, std::size_t length) {
        if (length < 13) {
            captureStartMs = clock.nowMs();  // the opening datagram, as capture starts
            return;
        }
        ++speechDatagrams;
        std::int64_t first = (clock.nowMs() - captureStartMs) / 10 - 1;
        auto field = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
        std::uint8_t extension = bytes[2];
        if (field != (first & 0xFFFF) || extension != (first > 65535 ? 1 : 0)) {
            if (wrongHeaders++ == 0) {
                firstWrong = first;
            }
        }
        if (speechDatagrams > 1 && field < lastField) {
            ++fieldWraps;
        }
        if (speechDatagrams > 1 && extension != lastExtension) {
            ++extensionChanges;
        }
        lastField = field;
        lastExtension = extension;
        lastFirstFrame = first;
    }

    const platform::VirtualClock& clock;
    std::int64_t captureStartMs = -1;
    std::uint64_t speechDatagrams = 0;
    std::uint64_t wrongHeaders = 0;
    std::int64_t firstWrong = -1;
    std::uint64_t fieldWraps = 0;
    std::uint64_t extensionChanges = 0;
    std::uint16_t lastField = 0;
    std::uint8_t lastExtension = 0;
    std::int64_t lastFirstFrame = 0;
};

// The playback queue's depth (buffers between the device's play position and the write
// position) over one part of the call.
struct DepthBand {
    void add(std::size_t depth) {
        low = std::min(low, depth);
        high = std::max(high, depth);
    }
    std::size_t low = SIZE_MAX;
    std::size_t high = 0;
};

TEST(LongCall, EightHoursKeepCountersQueueAndHeapInShape) {
    EchoPhone phone;
    phone.waveIn.source = loadSpeech();
    phone.waveIn.loopSource = true;
    phone.waveOut.keepPlayed = false;
    HeaderCheck headers(phone.clock);
    phone.sockets.onVoiceSent = std::ref(headers);
    phone.answeredCall();
    ASSERT_GE(headers.captureStartMs, 0) << "the stream started";

    voice::VoicePath& stream = phone.core.voice;
    voice::PlaybackRing& audio = phone.core.voice.ring;
    std::uint64_t encoderMismatches = 0;
    std::uint64_t ringMismatches = 0;
    std::uint64_t echoes = 0;
    std::vector<DepthBand> bands(depthWindows);
    std::size_t heapAfterWarmUp = 0;
    auto started = std::chrono::steady_clock::now();

    for (std::int64_t frame = 1; frame <= callFrames; ++frame) {
        phone.clock.advance(10);  // one frame captured, one buffer played
        echoes += phone.sockets.deliverEchoes();
        if (phone.core.voice.codec.encoderFrameCount() != encoderNumberAfter(frame)) {
            ++encoderMismatches;
        }
        std::size_t depth = phone.waveOut.queued();
        if (static_cast<std::size_t>(audio.busyBuffers()) != depth) {
            ++ringMismatches;  // the ring and the device disagree about what is queued
        }
        bands[static_cast<std::size_t>((frame - 1) * depthWindows / callFrames)].add(depth);
        if (frame % 6000 == 0) {
            phone.fields.writes.clear();  // the fake's history of the call clock's texts
        }
        if (frame == warmUpFrames) {
            heapAfterWarmUp = heapInUse();
        }
    }
    std::size_t heapAtEnd = heapInUse();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::u16string callTime = phone.fields.itemText(1039);
    std::uint32_t sent = stream.sentDatagrams();
    std::uint32_t received = stream.receivedDatagrams();
    std::vector<std::uint32_t> reports = phone.reports();
    phone.core.calls.releaseCall();

    std::printf(
        "long call: %lld frames (%lld min) in %.1f s; %llu speech datagrams, %u echoed "
        "back; heap %zu bytes after warm-up, %zu at the end\n",
        static_cast<long long>(callFrames), static_cast<long long>(callFrames / 6000), seconds,
        static_cast<unsigned long long>(headers.speechDatagrams), received, heapAfterWarmUp,
        heapAtEnd);
    for (int i = 0; i < depthWindows; ++i) {
        std::printf("  part %d: playback queue %zu to %zu buffers\n", i + 1, bands[i].low,
                    bands[i].high);
    }

    // Frames and datagrams: all sent, all echoed, all counted; every header right.
    EXPECT_EQ(headers.wrongHeaders, 0u) << "first wrong header for frame " << headers.firstWrong;
    EXPECT_EQ(sent, headers.speechDatagrams);
    EXPECT_EQ(echoes, headers.speechDatagrams);
    EXPECT_EQ(received, headers.speechDatagrams);
    EXPECT_EQ(phone.sockets.echoesLost, 0u);
    EXPECT_GT(headers.lastFirstFrame, callFrames - 100) << "speech went on to the end";
    EXPECT_EQ(headers.fieldWraps, static_cast<std::uint64_t>(headers.lastFirstFrame >> 16));
    EXPECT_EQ(headers.extensionChanges, 1u) << "the extension byte changes once, at 65536";
    EXPECT_EQ(encoderMismatches, 0u);

    // A report at the 1st, 11th, 111th ... datagram received.
    std::vector<std::uint32_t> expectedReports;
    for (std::uint64_t n = 1; n <= received; n = n * 10 + 1) {
        expectedReports.push_back(static_cast<std::uint32_t>(n));
    }
    EXPECT_EQ(reports, expectedReports);

    // The playback queue: never at the drop point, and no deeper at the end than at the start.
    EXPECT_EQ(ringMismatches, 0u);
    for (int i = 0; i < depthWindows; ++i) {
        EXPECT_LT(bands[i].high, 23u) << "part " << i + 1;
        EXPECT_LE(bands[i].high, bands[0].high) << "part " << i + 1;
    }

    // Nothing grows with the length of the call.
    EXPECT_LE(heapAtEnd, heapAfterWarmUp + 16 * 1024);

    // The call clock counted the hours too.
    std::int64_t clockSeconds = (callFrames + 1) / 100;
    char expectedTime[16];
    std::snprintf(expectedTime, sizeof expectedTime,
                  "%02lld:%02lld:", static_cast<long long>(clockSeconds / 3600),
                  static_cast<long long>(clockSeconds / 60 % 60));
    ASSERT_EQ(callTime.size(), 8u);
    EXPECT_EQ(std::string(callTime.begin(), callTime.begin() + 6), expectedTime);
}

}  // namespace
}  // namespace zundial::test
