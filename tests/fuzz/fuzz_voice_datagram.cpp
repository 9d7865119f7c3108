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
constexpr int nearRingEnd = voice::PlaybackRing::bufferCount - 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzPhone phone;
    voice::VoicePath& voice = phone.core.voice;
    phone.waveOut.paused = true;
    voice.ring.writePos = nearRingEnd;
    const std::vector<std::uint8_t> datagram(data, data + size);
    for (int i = 0; i < arrivals; ++i) {
        phone.sockets.arrive(voice.voiceSocket(), datagram);
    }

    // A datagram longer than the receive buffer is not read at all; every other one counts.
    const bool readable = size <= voice::ReceiveChain::receiveBytes;
    fuzz::require(voice.receive.receivedDatagrams() == (readable ? arrivals : 0),
                  "every readable datagram is counted");
    fuzz::require(voice.ring.busyBuffers() < voice::PlaybackRing::bufferCount,
                  "the ring always keeps a free buffer");
    fuzz::require(
        voice.ring.writePos >= 0 && voice.ring.writePos < voice::PlaybackRing::bufferCount,
        "the write position stays on the ring");
    return 0;
}
