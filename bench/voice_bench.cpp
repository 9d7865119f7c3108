// The per-frame cost of the voice path: encoding and decoding through the phone's own code
// against the codec library called directly on the same frames, and the whole capture and
// receive paths with the memory they allocate per frame (which must be none).
//   build/bench/voice_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <vector>

#include "bench/null_wave_devices.h"
#include "platform/qt/qt_socket_layer.h"
#include "tests/support/windowless_phone.h"
#include "voice/echo_canceller.h"
#include "voice/echo_lag_tracker.h"
#include "voice/speech_codec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zundial::bench {
namespace {

std::vector<std::int16_t> speech() {
    std::ifstream in(ZUNDIAL_TEST_DATA "/speech8k.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Reports how many allocations each frame made since `before` was read.
void countAllocationsPerFrame(benchmark::State& state, long before, int framesPerIteration = 1) {
    state.counters["allocs/frame"] = benchmark::Counter(
        double(allocations.load() - before) / double(framesPerIteration * state.iterations()));
}

const std::vector<std::int16_t>& speechSamples() {
    static const std::vector<std::int16_t> samples = speech();
    return samples;
}

std::size_t frameCount() {
    return speechSamples().size() / 80;
}

// The speech encoded once with voice activity detection off: a speech frame for every 10 ms.
const std::vector<std::uint8_t>& packedSpeech() {
    static const std::vector<std::uint8_t> packed = [] {
        std::vector<std::uint8_t> out(frameCount() * 10);
        auto* encoder = initBcg729EncoderChannel(0);
        for (std::size_t f = 0; f < frameCount(); ++f) {
            std::uint8_t length = 0;
            bcg729Encoder(encoder, &speechSamples()[f * 80], &out[f * 10], &length);
        }
        closeBcg729EncoderChannel(encoder);
        return out;
    }();
    return packed;
}

void EncodeLibraryDirect(benchmark::State& state) {
    auto* encoder = initBcg729EncoderChannel(1);
    std::uint8_t bits[10];
    std::size_t f = 0;
    for (auto _ : state) {
        std::uint8_t length = 0;
        bcg729Encoder(encoder, &speechSamples()[f * 80], bits, &length);
        benchmark::DoNotOptimize(bits);
        f = (f + 1) % frameCount();
    }
    closeBcg729EncoderChannel(encoder);
}
BENCHMARK(EncodeLibraryDirect);

void EncodeThroughPhone(benchmark::State& state) {
    voice::SpeechCodec codec;
    codec.initSpeechCodec();
    voice::EncodedFrame frame;
    std::size_t f = 0;
    for (auto _ : state) {
        std::uint8_t packed[10] = {};
        codec.encodeSpeechFrame(&speechSamples()[f * 80], frame);
        benchmark::DoNotOptimize(voice::SpeechCodec::packSpeechFrame(frame, packed));
        f = (f + 1) % frameCount();
    }
}
BENCHMARK(EncodeThroughPhone);

void DecodeLibraryDirect(benchmark::State& state) {
    auto* decoder = initBcg729DecoderChannel();
    std::int16_t out[80];
    std::size_t f = 0;
    for (auto _ : state) {
        bcg729Decoder(decoder, &packedSpeech()[f * 10], 10, 0, 0, 0, out);
        benchmark::DoNotOptimize(out);
        f = (f + 1) % frameCount();
    }
    closeBcg729DecoderChannel(decoder);
}
BENCHMARK(DecodeLibraryDirect);

void DecodeThroughPhone(benchmark::State& state) {
    voice::SpeechCodec codec;
    codec.initSpeechCodec();
    std::int16_t out[80];
    std::size_t f = 0;
    for (auto _ : state) {
        codec.decodeSpeechFrame(&packedSpeech()[f * 10], out);
        benchmark::DoNotOptimize(out);
        f = (f + 1) % frameCount();
    }
}
BENCHMARK(DecodeThroughPhone);

// Real sockets, virtual time that never moves, and sound devices that do nothing.
struct NullDeviceParts {
    using Timers = platform::FakeWindowTimers;
    test::NoSettingsDirectory settingsDir;
    platform::QtSocketLayer sockets;
    platform::VirtualClock clock;
    NullWaveInput waveIn;
    NullWaveOutput waveOut;
};

// A phone in a call whose voice stream goes to a UDP socket on loopback.
struct PhoneInCall : test::WindowlessPhone<NullDeviceParts> {
    PhoneInCall() {
        core.start();
        core.voice.codec.initSpeechCodec();
        // The server's side of the voice stream: a UDP socket on the loopback address.
        peer = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t length = sizeof at;
        ::getsockname(peer, reinterpret_cast<sockaddr*>(&at), &length);
        dialBox.editText = u"123";
        core.calls.placeCall();
        core.calls.callState = 4;
        core.voice.startVoiceStream(htonl(INADDR_LOOPBACK), at.sin_port);
        peerAddress = at;
    }
    ~PhoneInCall() { ::close(peer); }

    int peer = -1;
    sockaddr_in peerAddress{};
};

// One captured buffer: encoded, packed, paired and (every second frame) sent.
void CaptureBufferThroughPhone(benchmark::State& state) {
    PhoneInCall phone;
    std::uint8_t buffer[160];
    platform::WaveHeader header;
    header.data = buffer;
    header.bufferLength = 160;
    std::size_t f = 0;
    long before = allocations.load();
    for (auto _ : state) {
        std::memcpy(buffer, &speechSamples()[f * 80], 160);
        phone.core.voice.send.onCaptureBuffer(header);
        f = (f + 1) % frameCount();
        if (f % 64 == 0) {
            state.PauseTiming();
            char drain[64];
            while (::recv(phone.peer, drain, sizeof drain, MSG_DONTWAIT) > 0) {
            }
            state.ResumeTiming();
        }
    }
    countAllocationsPerFrame(state, before);
}
BENCHMARK(CaptureBufferThroughPhone);

// The microphone's cleaning in a room where the speaker's sound comes back 190 ms late and 12 dB
// down: the far end handed over, the echo's place followed, the canceller, the gate.
void CleanCapturedBufferInARoom(benchmark::State& state) {
    voice::EchoCanceller canceller;
    canceller.startCall();
    const std::vector<std::int16_t>& far = speechSamples();
    const std::size_t delay = 190 * 8;
    std::int16_t mic[voice::samplesPerFrame];
    std::size_t f = 0;
    long before = allocations.load();
    for (auto _ : state) {
        const std::size_t at = f * voice::samplesPerFrame;
        canceller.feedFarEnd(&far[at], 150);
        for (int i = 0; i < voice::samplesPerFrame; ++i) {
            const std::size_t heard = at + i >= delay ? at + i - delay : 0;
            mic[i] = static_cast<std::int16_t>(far[heard] / 4);
        }
        canceller.cleanNearEnd(mic);
        f = (f + 1) % (frameCount() - 1);
    }
    countAllocationsPerFrame(state, before);
}
BENCHMARK(CleanCapturedBufferInARoom);

// Where the echo is sought and never found (a headset, or a room too quiet to hear the speaker
// in): the far end talks and the microphone hears another talker, so the tracker goes on seeking
// over every lag, every tenth buffer. Per captured buffer, on the capture thread.
void SeekTheEchoWhereThereIsNone(benchmark::State& state) {
    voice::EchoLagTracker tracker;
    tracker.reset();
    const std::vector<std::int16_t>& speech = speechSamples();
    const std::size_t frames = frameCount() - 1;
    std::size_t f = 0;
    long before = allocations.load();
    for (auto _ : state) {
        tracker.farEnd(&speech[f * voice::samplesPerFrame], voice::samplesPerFrame);
        // The near talker: the same speech half a clip away, which no lag reaches.
        const std::size_t near = (f + frames / 2) % frames;
        tracker.nearEnd(&speech[near * voice::samplesPerFrame], voice::samplesPerFrame);
        f = (f + 1) % frames;
    }
    countAllocationsPerFrame(state, before);
    state.counters["locked"] = tracker.locked() ? 1 : 0;
}
BENCHMARK(SeekTheEchoWhereThereIsNone);

// One received datagram of two frames: counted, split, decoded and queued for playback.
void ReceivedDatagramThroughPhone(benchmark::State& state) {
    PhoneInCall phone;
    sockaddr_in voice{};
    socklen_t length = sizeof voice;
    // The phone's voice socket address, from a datagram it sends.
    std::uint8_t buffer[160] = {};
    platform::WaveHeader header;
    header.data = buffer;
    header.bufferLength = 160;
    char first[64];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(buffer, &speechSamples()[(100 + i) * 80], 160);
        phone.core.voice.send.onCaptureBuffer(header);
    }
    ::recvfrom(phone.peer, first, sizeof first, 0, reinterpret_cast<sockaddr*>(&voice), &length);
    std::uint8_t datagram[23] = {};
    std::size_t f = 0;
    long before = allocations.load();
    for (auto _ : state) {
        std::memcpy(datagram + 3, &packedSpeech()[f * 10], 20);
        state.PauseTiming();
        ::sendto(phone.peer, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&voice),
                 sizeof voice);
        state.ResumeTiming();
        phone.core.voice.receive.onVoiceDatagram();
        f = (f + 2) % (frameCount() - 1);
    }
    countAllocationsPerFrame(state, before, 2);
}
BENCHMARK(ReceivedDatagramThroughPhone);

}  // namespace
}  // namespace zundial::bench

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
