// The PulseAudio wave devices against a private headless server (PulseAudio, or PipeWire with
// its PulseAudio service): device lists, capture from a
// microphone that hears a speech file, playback into a speaker that a recorder hears, and what
// happens without a server or when it dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "platform/pulse/utf8_text.h"
#include "tests/support/pulse_server.h"
#include "tests/support/pulse_server_suite.h"
#include "tests/support/sample_match.h"
#include "tests/support/temp_dir.h"

namespace zundial::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PulseServer;

constexpr std::uint32_t bufferBytes = 160;  // 10 ms
constexpr int samplesPerBuffer = bufferBytes / 2;

// The tests on the server the whole program shares, started before the first test. The
// devices' shared connection finds it through PULSE_SERVER, set before any connection exists.
class PulseWaveDevices : public test::PulseServerSuite<true> {};

// Polls until done() or the time is up; the bound only ends a failing test.
template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int indexOf(const std::vector<std::u16string>& names, std::u16string_view name) {
    auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t sample : samples) {
        sum += double(sample) * sample;
    }
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

std::vector<std::int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool allDone(const std::vector<WaveHeader*>& headers) {
    return std::all_of(headers.begin(), headers.end(), [](WaveHeader* header) {
        std::uint32_t flags = header->flags.load();
        return (flags & WhdrDone) && !(flags & WhdrInQueue);
    });
}

// Eight 10 ms capture buffers cycling through an input, as the phone keeps them; records what
// the callback sees.
class CaptureLoop final : public WaveInputClient {
public:
    static constexpr int count = 8;

    explicit CaptureLoop(WaveInput& input) : input_(input) {
        for (int i = 0; i < count; ++i) {
            headers_[i].data = buffers_[i].data();
            headers_[i].bufferLength = bufferBytes;
        }
    }

    int prepareAll() {
        for (WaveHeader& header : headers_) {
            if (int result = input_.prepareHeader(header); result != WaveOk) {
                return result;
            }
        }
        return WaveOk;
    }
    int queueAll() {
        for (WaveHeader& header : headers_) {
            ++queued;
            if (int result = input_.addBuffer(header); result != WaveOk) {
                return result;
            }
        }
        return WaveOk;
    }
    std::vector<WaveHeader*> headers() {
        std::vector<WaveHeader*> all;
        for (WaveHeader& header : headers_) {
            all.push_back(&header);
        }
        return all;
    }

    // The sound system's thread.
    void onCaptureBuffer(WaveHeader& header) override {
        std::uint32_t flags = header.flags.load();
        if (!(flags & WhdrDone) || (flags & WhdrInQueue) || header.bytesRecorded != bufferBytes) {
            ++wrongHeaders;
        }
        if (std::this_thread::get_id() == testThread_) {
            ++onTestThread;
        }
        if (closed) {
            ++afterClose;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            order.push_back(static_cast<int>(&header - headers_.data()));
            const auto* samples = reinterpret_cast<const std::int16_t*>(header.data);
            captured.insert(captured.end(), samples, samples + samplesPerBuffer);
        }
        if (requeue) {
            ++queued;
            input_.addBuffer(header);  // from inside the callback, as the phone does
        }
        ++delivered;  // last: once delivered == queued, no callback is under way
    }

    std::vector<int> takeOrder() {
        std::lock_guard<std::mutex> lock(mutex_);
        return order;
    }
    std::vector<std::int16_t> takeCaptured() {
        std::lock_guard<std::mutex> lock(mutex_);
        return captured;
    }

    std::atomic<bool> requeue{true};
    std::atomic<bool> closed{false};
    std::atomic<int> queued{0};
    std::atomic<int> delivered{0};
    std::atomic<int> wrongHeaders{0};
    std::atomic<int> onTestThread{0};
    std::atomic<int> afterClose{0};

private:
    WaveInput& input_;
    std::thread::id testThread_ = std::this_thread::get_id();
    std::array<WaveHeader, count> headers_;
    std::array<std::array<std::uint8_t, bufferBytes>, count> buffers_{};
    std::mutex mutex_;
    std::vector<int> order;
    std::vector<std::int16_t> captured;
};

// Whether the callbacks keep coming: the count still grows over a short look.
bool stillDelivering(const CaptureLoop& loop) {
    int before = loop.delivered;
    std::this_thread::sleep_for(300ms);
    return loop.delivered != before;
}

TEST_F(PulseWaveDevices, ListTheServersDevicesAndRefuseIndexesOutsideThem) {
    PulseWaveInput input;
    PulseWaveOutput output;
    CaptureLoop client(input);

    // The default first, described by the device it is, then the devices in the server's order;
    // the sources' monitors (of drain, spk, micfeed and otherfeed) are no microphones.
    EXPECT_EQ(input.deviceNames(),
              (std::vector<std::u16string>{u"Default (Test-Microphone)", u"Other-Microphone",
                                           u"Test-Microphone"}));
    EXPECT_EQ(output.deviceNames(),
              (std::vector<std::u16string>{u"Default (Test-Speaker)", u"Other-Output",
                                           u"Test-Speaker", u"Microphone-Feed", u"Other-Feed"}));

    for (int device : {-1, 3, 99}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(input.open(device, client), WaveBadDevice);
        EXPECT_FALSE(input.isOpen());
    }
    for (int device : {-1, 5, 99}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(output.open(device), WaveBadDevice);
        EXPECT_FALSE(output.isOpen());
    }
}

TEST_F(PulseWaveDevices, CaptureFillsQueuedBuffersInOrderUntilResetAndClose) {
    PulseWaveInput input;
    CaptureLoop loop(input);
    int microphone = indexOf(input.deviceNames(), u"Test-Microphone");
    ASSERT_GE(microphone, 0);
    ASSERT_EQ(input.open(microphone, loop), WaveOk);
    ASSERT_EQ(loop.prepareAll(), WaveOk);
    ASSERT_EQ(loop.queueAll(), WaveOk);
    std::vector<WaveHeader*> headers = loop.headers();

    // Not started yet: the buffers stay queued and hold the device open.
    EXPECT_EQ(input.unprepareHeader(*headers[0]), WaveStillPlaying);
    EXPECT_EQ(input.close(), WaveStillPlaying);
    EXPECT_TRUE(input.isOpen());

    ASSERT_EQ(input.start(), WaveOk);
    test::ToolProcess speaker = server->playIntoMicrophone(ZUNDIAL_TEST_DATA "/speech8k.raw");
    ASSERT_TRUE(speaker.started());

    // Requeued from the callback, the buffers keep coming: 1.5 s of speech.
    ASSERT_TRUE(waitFor([&] { return loop.delivered >= 150; }))
        << "only " << loop.delivered << " buffers came back";
    std::vector<std::int16_t> speech = loop.takeCaptured();

    // No longer given back, they run dry, and capture delivers nothing more.
    loop.requeue = false;
    ASSERT_TRUE(waitFor([&] { return loop.delivered == loop.queued; }));
    int dry = loop.delivered;
    EXPECT_TRUE(allDone(headers));
    EXPECT_FALSE(stillDelivering(loop));

    // Queued again from this thread, they come back again.
    loop.requeue = true;
    ASSERT_EQ(loop.queueAll(), WaveOk);
    ASSERT_TRUE(waitFor([&] { return loop.delivered >= dry + 50; }));

    // Reset takes every buffer back without a callback; after close nothing comes any more.
    ASSERT_EQ(input.reset(), WaveOk);
    EXPECT_TRUE(allDone(headers));
    EXPECT_FALSE(stillDelivering(loop));
    ASSERT_EQ(input.close(), WaveOk);
    loop.closed = true;
    EXPECT_FALSE(input.isOpen());
    EXPECT_EQ(input.addBuffer(*headers[0]), WaveInvalidHandle);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(loop.afterClose, 0);
    speaker.stop(SIGTERM);

    EXPECT_EQ(loop.wrongHeaders, 0) << "a delivered header was not done, or not full";
    EXPECT_EQ(loop.onTestThread, 0) << "callbacks belong on the sound system's thread";
    // Buffer by buffer in the order queued: 0..7 round and round until they ran dry.
    std::vector<int> order = loop.takeOrder();
    ASSERT_GE(order.size(), static_cast<std::size_t>(dry));
    for (int i = 0; i < dry; ++i) {
        ASSERT_EQ(order[i], i % CaptureLoop::count) << "callback " << i;
    }

    // The microphone heard the speech file, sample for sample from where it started. Gaps of
    // silence do not count: a loaded machine can stall the server, which then plays them.
    EXPECT_GT(rms(speech), 500.0);
    EXPECT_GE(test::samplesFollowed(speech, readRaw(ZUNDIAL_TEST_DATA "/speech8k.raw")), 4000u)
        << "less than half a second of the speech heard";
}

// Buffers of a 1 kHz tone whose amplitude steps up buffer by buffer (1000, 2000 ... 24000),
// each buffer holding whole periods. No sample is zero, so silence around it can be told apart,
// and no two buffers share a sample value, so each sample tells which buffer it came from.
std::vector<std::int16_t> toneStaircase(int buffers) {
    std::vector<std::int16_t> samples;
    for (int b = 0; b < buffers; ++b) {
        for (int i = 0; i < samplesPerBuffer; ++i) {
            double phase = 2 * M_PI * i / 8 + M_PI / 8;
            samples.push_back(
                static_cast<std::int16_t>(std::lround(1000.0 * (b + 1) * std::sin(phase))));
        }
    }
    return samples;
}

// How many samples of each buffer of the tone a recording holds, or nothing when it holds
// anything else than the tone's buffers in their order. Each half of a buffer counts when it is
// found, closely followed, after the halves found before it: a server that resamples (PipeWire)
// keeps the tone but not its exact sample values, and the speaker's monitor may miss a few
// samples where the server rewinds its speaker (as it does when a stream starts). Adjacent
// buffers differ by at least 4 % in amplitude, more than a close follower may.
std::vector<int> samplesHeardPerBuffer(const std::vector<std::int16_t>& heard,
                                       const std::vector<std::int16_t>& tone) {
    constexpr std::size_t half = samplesPerBuffer / 2;
    std::size_t loud = static_cast<std::size_t>(std::count_if(
        heard.begin(), heard.end(), [](std::int16_t s) { return std::abs(s) > 300; }));
    if (loud > tone.size() + 2 * samplesPerBuffer) {
        return {};  // more than the tone: something else, or a buffer twice
    }
    std::vector<double> heardBand = test::telephoneBand(heard);
    std::vector<int> best;
    for (const std::vector<double>& toneBand : test::heardForms(tone)) {
        std::vector<int> perBuffer(tone.size() / samplesPerBuffer, 0);
        std::size_t from = 0;
        for (std::size_t piece = 0; piece < tone.size() / half; ++piece) {
            for (std::size_t at = from; at + half <= heardBand.size(); ++at) {
                if (test::followsClosely(heardBand, at, toneBand, piece * half, half)) {
                    perBuffer[piece / 2] += static_cast<int>(half);
                    from = at + half;
                    break;
                }
            }
        }
        auto total = [](const std::vector<int>& counts) {
            return std::accumulate(counts.begin(), counts.end(), 0);
        };
        if (best.empty() || total(perBuffer) > total(best)) {
            best = perBuffer;
        }
    }
    return best;
}

TEST_F(PulseWaveDevices, PlaybackPlaysWrittenBuffersInOrderAtTheServersPace) {
    constexpr int count = 24;
    test::SpeakerRecording recording = server->recordSpeaker();
    ASSERT_TRUE(recording.waitRunning()) << "the speaker's recorder does not run";

    PulseWaveOutput output;
    int speaker = indexOf(output.deviceNames(), u"Test-Speaker");
    ASSERT_GE(speaker, 0);
    ASSERT_EQ(output.open(speaker), WaveOk);

    std::vector<std::int16_t> tone = toneStaircase(count);
    std::array<WaveHeader, count> headers;
    for (int i = 0; i < count; ++i) {
        headers[i].data = reinterpret_cast<std::uint8_t*>(tone.data() + i * samplesPerBuffer);
        headers[i].bufferLength = bufferBytes;
        ASSERT_EQ(output.prepareHeader(headers[i]), WaveOk);
    }
    for (WaveHeader& header : headers) {
        ASSERT_EQ(output.write(header), WaveOk);
    }
    // A server may keep the last samples it was given until more come (PipeWire holds back what
    // is less than one of its periods, about 1 ms here): silence after the tone lets the tone
    // play to its end.
    std::vector<std::int16_t> silence(samplesPerBuffer, 0);
    WaveHeader after;
    after.data = reinterpret_cast<std::uint8_t*>(silence.data());
    after.bufferLength = bufferBytes;
    ASSERT_EQ(output.prepareHeader(after), WaveOk);
    ASSERT_EQ(output.write(after), WaveOk);
    // When each buffer came back, watched from here.
    std::array<Clock::time_point, count> doneAt{};
    int done = 0;
    ASSERT_TRUE(waitFor([&] {
        for (; done < count && (headers[done].flags.load() & WhdrDone); ++done) {
            doneAt[done] = Clock::now();
        }
        return done == count;
    })) << done
        << " of " << count << " buffers came back";
    for (WaveHeader& header : headers) {
        EXPECT_FALSE(header.flags.load() & WhdrInQueue);
    }
    // 240 ms of sound, of which the server holds only 20 ms ahead: the buffers come back as
    // it plays, not all as soon as they are written.
    EXPECT_GE(doneAt[count - 1] - doneAt[0], 150ms);

    std::this_thread::sleep_for(300ms);  // the last 20 ms reach the speaker
    std::vector<std::int16_t> heard = recording.stop();
    std::vector<int> perBuffer = samplesHeardPerBuffer(heard, tone);
    const auto loud =
        std::count_if(heard.begin(), heard.end(), [](std::int16_t s) { return std::abs(s) > 300; });
    const std::string recorded = "recorded " + std::to_string(heard.size()) + " samples, " +
                                 std::to_string(loud) + " of them loud";
    ASSERT_FALSE(perBuffer.empty())
        << "the speaker played something else, or out of order; " << recorded;
    for (int i = 0; i < count; ++i) {
        EXPECT_GE(perBuffer[i], samplesPerBuffer / 2)
            << "buffer " << i << " was not heard; " << recorded;
    }

    // A buffer of 2 s is still playing for a good while: it holds the device open until reset.
    std::vector<std::uint8_t> longBuffer(2 * waveSampleRate * 2, 0x11);
    WaveHeader longHeader;
    longHeader.data = longBuffer.data();
    longHeader.bufferLength = static_cast<std::uint32_t>(longBuffer.size());
    ASSERT_EQ(output.prepareHeader(longHeader), WaveOk);
    ASSERT_EQ(output.write(longHeader), WaveOk);
    EXPECT_EQ(output.unprepareHeader(longHeader), WaveStillPlaying);
    EXPECT_EQ(output.close(), WaveStillPlaying);
    EXPECT_EQ(output.reset(), WaveOk);
    EXPECT_EQ(longHeader.flags.load() & (WhdrDone | WhdrInQueue), WhdrDone);
    EXPECT_EQ(output.close(), WaveOk);
    EXPECT_EQ(output.write(headers[0]), WaveInvalidHandle);
}

// An output closed and gone just as its playback starts again: the server's answers to what the
// output asked at that start must not reach it afterwards (the sanitizer builds see such a
// callback on freed memory).
TEST_F(PulseWaveDevices, AnOutputClosedAsItStartsPlayingIsLeftAlone) {
    // Three buffers play and the stream runs dry; two more (the 20 ms the server waits for)
    // start it again, and the output goes at moments around that start.
    constexpr int first = 3, count = 5;
    std::vector<std::int16_t> tone = toneStaircase(count);
    for (int round = 0; round < 60; ++round) {
        auto output = std::make_unique<PulseWaveOutput>();
        ASSERT_EQ(output->open(indexOf(output->deviceNames(), u"Test-Speaker")), WaveOk);
        std::array<WaveHeader, count> headers;
        for (int i = 0; i < count; ++i) {
            headers[i].data = reinterpret_cast<std::uint8_t*>(tone.data() + i * samplesPerBuffer);
            headers[i].bufferLength = bufferBytes;
            ASSERT_EQ(output->prepareHeader(headers[i]), WaveOk);
        }
        for (int i = 0; i < first; ++i) {
            ASSERT_EQ(output->write(headers[i]), WaveOk);
        }
        // PipeWire holds back the end of what ran dry until more comes: the first buffer back,
        // and time for the others to play, tell that it ran dry.
        ASSERT_TRUE(waitFor([&] { return (headers[0].flags.load() & WhdrDone) != 0; }));
        std::this_thread::sleep_for(30ms);
        for (int i = first; i < count; ++i) {
            ASSERT_EQ(output->write(headers[i]), WaveOk);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
        EXPECT_EQ(output->reset(), WaveOk);
        EXPECT_EQ(output->close(), WaveOk);
        output.reset();
    }
}

// A socket file with nobody listening on it: "Connection refused".
std::string deadSocket(const std::filesystem::path& dir) {
    std::string path = (dir / "dead.sock").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
    return "unix:" + path;
}

TEST(PulseWaveDevicesOwnServer, WithoutAServerListsAreEmptyAndOpensFailQuickly) {
    test::TempDir dir;
    const std::vector<std::pair<const char*, std::string>> servers{
        {"socket file without a server", deadSocket(dir.path())},
        {"no socket file", "unix:" + (dir.path() / "missing.sock").string()},
    };
    for (const auto& [what, address] : servers) {
        SCOPED_TRACE(what);
        auto start = Clock::now();
        auto context = std::make_shared<PulseContext>(address);
        PulseWaveInput input(context);
        PulseWaveOutput output(context);
        CaptureLoop client(input);
        EXPECT_TRUE(input.deviceNames().empty());
        EXPECT_TRUE(output.deviceNames().empty());
        EXPECT_EQ(input.open(0, client), WaveBadDevice);
        EXPECT_EQ(output.open(0), WaveBadDevice);
        EXPECT_FALSE(input.isOpen());
        EXPECT_FALSE(output.isOpen());
        // Not a measure of speed: a bound well above the connection's own 1.5 s wait, which
        // only a hang would exceed.
        EXPECT_LT(Clock::now() - start, 5s);
    }
}

TEST(PulseWaveDevicesOwnServer, ServerDyingStopsCaptureAndLeavesTheDevicesClosable) {
    PulseServer dying;
    ASSERT_EQ(dying.failure(), "") << "the test's own sound server does not run";
    auto context = std::make_shared<PulseContext>(dying.address());
    PulseWaveInput input(context);
    PulseWaveOutput output(context);
    CaptureLoop loop(input);
    ASSERT_EQ(input.open(indexOf(input.deviceNames(), u"Test-Microphone"), loop), WaveOk);
    ASSERT_EQ(output.open(indexOf(output.deviceNames(), u"Test-Speaker")), WaveOk);
    ASSERT_EQ(loop.prepareAll(), WaveOk);
    ASSERT_EQ(loop.queueAll(), WaveOk);
    ASSERT_EQ(input.start(), WaveOk);
    std::vector<std::uint8_t> sound(bufferBytes * 40, 0x22);
    WaveHeader playing;
    playing.data = sound.data();
    playing.bufferLength = static_cast<std::uint32_t>(sound.size());
    ASSERT_EQ(output.prepareHeader(playing), WaveOk);
    ASSERT_EQ(output.write(playing), WaveOk);
    ASSERT_TRUE(waitFor([&] { return loop.delivered >= 20; }));

    dying.crash();

    ASSERT_TRUE(waitFor([&] { return !stillDelivering(loop); }))
        << "capture goes on without a server";
    EXPECT_TRUE(input.deviceNames().empty());
    EXPECT_TRUE(output.deviceNames().empty());
    PulseWaveInput another(context);
    EXPECT_EQ(another.open(0, loop), WaveBadDevice);
    WaveHeader late;
    late.data = sound.data();
    late.bufferLength = bufferBytes;
    ASSERT_EQ(output.prepareHeader(late), WaveOk);
    EXPECT_EQ(output.write(late), WaveError);
    EXPECT_FALSE(late.flags.load() & WhdrInQueue);

    EXPECT_EQ(input.reset(), WaveOk);
    EXPECT_TRUE(allDone(loop.headers()));
    EXPECT_EQ(output.reset(), WaveOk);
    EXPECT_EQ(playing.flags.load() & (WhdrDone | WhdrInQueue), WhdrDone);
    EXPECT_EQ(input.close(), WaveOk);
    EXPECT_EQ(output.close(), WaveOk);
}

// Device descriptions come from the server as UTF-8, whatever the locale.
TEST(PulseDeviceText, DescriptionsBecomeUtf16) {
    const std::vector<std::pair<std::string_view, std::u16string>> cases{
        {"Test-Speaker", u"Test-Speaker"},
        {"Haut-parleur int\xC3\xA9gr\xC3\xA9", u"Haut-parleur int\u00E9gr\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x8E\xA4 Mic", u"\xD83C\xDFA4 Mic"},  // outside the BMP
        {"a\xFF!", u"a\uFFFD!"},                        // not UTF-8
        {"a\xC3", u"a\uFFFD"},                          // cut short
        {"\xC0\xAF!", u"\uFFFD!"},                      // overlong '/'
        {"\xED\xA0\x80!", u"\uFFFD!"},                  // a surrogate
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(utf16FromUtf8(utf8), utf16) << utf8;
    }
}

}  // namespace
}  // namespace zundial::platform
