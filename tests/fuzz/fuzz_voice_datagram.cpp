// A datagram on the voice socket (0 to 64 bytes) during a call, split into frames, decoded and
// queued on the playback ring. The speaker is held still, so that the ring fills, and the ring's
// write position starts near its end, so that it wraps: the datagram arrives eight times, which
// primes the ring with silence, fills it and then drops what no longer fits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_phone.h"

using namespace zundial;

namespace {

constexpr int arrivals = 8;
constexpr int nearRingEnd = voice::WaveAudio::playbackBufferCount - 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzPhone phone;
    voice::VoicePath& voice = phone.core.voice;
    phone.waveOut.paused = true;
    voice.audio.playbackWritePos = nearRingEnd;
    const std::vector<std::uint8_t> datagram(data, data + size);
    for (int i = 0; i < arrivals; ++i) {
        phone.sockets.arrive(voice.stream.voiceSocket(), datagram);
    }

    // A datagram longer than the receive buffer is not read at all; every other one counts.
    const bool readable = size <= voice::VoiceStream::receiveBytes;
    fuzz::require(voice.stream.receivedDatagrams() == (readable ? arrivals : 0),
                  "every readable datagram is counted");
    fuzz::require(voice.audio.busyPlaybackBuffers() < voice::WaveAudio::playbackBufferCount,
                  "the ring always keeps a free buffer");
    fuzz::require(voice.audio.playbackWritePos >= 0 &&
                      voice.audio.playbackWritePos < voice::WaveAudio::playbackBufferCount,
                  "the write position stays on the ring");
    return 0;
}
