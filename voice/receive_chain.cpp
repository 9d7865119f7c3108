#include "voice/receive_chain.h"

#include "voice/voice_datagram.h"

namespace zundial::voice {
namespace {

constexpr std::size_t frameBytes = packedFrameBytes;
// The shortest tail of a datagram that still counts as a frame: 5 bytes, half a frame or more. A
// shorter frame is decoded with zeros in place of the bytes it lacks.
constexpr int shortestFrameTail = static_cast<int>(frameBytes) / 2;
// After a report, the next waits for ten times as many datagrams.
constexpr std::uint32_t reportSpacing = 10;

}  // namespace

ReceiveChain::ReceiveChain(platform::SocketLayer& sockets, VoiceReports& reports,
                           const protocol::CallState& callState, SpeechCodec& codec,
                           PlaybackRing& ring)
    : sockets_(sockets), reports_(reports), callState_(callState), codec_(codec), ring_(ring) {}

void ReceiveChain::start(platform::SocketId socket) {
    socket_ = socket;
    receivedDatagrams_ = 0;
    nextReport_ = 0;
    continuity_.reset();
}

bool ReceiveChain::playFrame(const std::uint8_t* frame) {
    if (!ring_.admitFrame() || !ring_.nextBufferFree()) {
        return false;
    }
    std::int16_t samples[samplesPerFrame];
    if (frame != nullptr) {
        codec_.decodeSpeechFrame(frame, samples);
    } else {
        codec_.concealLostFrame(samples);
    }
    ring_.play(samples);
    return true;
}

void ReceiveChain::onVoiceDatagram() {
    // Cleared for every datagram: a short tail is decoded with zeros in place of the bytes it
    // lacks, never with what an earlier datagram left.
    std::uint8_t datagram[receiveBytes] = {};
    platform::ReceiveResult received = sockets_.receive(socket_, datagram, sizeof datagram);
    if (received.bytes < 0) {
        return;  // a failed read, or a datagram longer than the buffer
    }
    std::int32_t state = callState_.load();
    if (state == protocol::CallIdle || state == protocol::CallClosingDown) {
        return;
    }
    ++receivedDatagrams_;
    if (receivedDatagrams_ > nextReport_) {
        // The 1st, 11th, 111th ... datagram of the call.
        nextReport_ = receivedDatagrams_ * reportSpacing;
        reports_.sendVoiceReport(receivedDatagrams_);
    }
    // Datagrams play in the order they arrive; the peer's counter tells only which frames went
    // missing just before this one, to be concealed, and which datagrams were played already.
    int remaining = received.bytes - static_cast<int>(datagramHeaderBytes);
    std::size_t position = datagramHeaderBytes;
    if (remaining >= shortestFrameTail) {
        const int frames = (remaining + shortestFrameTail) / static_cast<int>(frameBytes);
        const auto counter = static_cast<std::uint16_t>(datagram[0] | datagram[1] << 8);
        const FrameContinuityDecision decision = continuity_.next(counter, frames);
        if (!decision.play) {
            return;
        }
        for (int i = 0; i < decision.missingBefore; ++i) {
            if (!playFrame(nullptr)) {
                return;
            }
        }
    }
    while (remaining >= shortestFrameTail) {
        if (!playFrame(datagram + position)) {
            return;  // the rest of the datagram goes with the dropped frame
        }
        remaining -= static_cast<int>(frameBytes);
        position += frameBytes;
    }
}

}  // namespace zundial::voice
