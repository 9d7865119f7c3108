#include "voice/voice_stream.h"

#include <cstring>

#include "protocol/scramble.h"
#include "voice/wave_audio.h"

namespace zundial::voice {
namespace {

constexpr std::size_t headerBytes = 3;
constexpr std::size_t frameBytes = packedFrameBytes;
// The shortest tail of a datagram that still counts as a frame: 5 bytes, half a frame or more. A
// shorter frame is decoded with zeros in place of the bytes it lacks.
constexpr int shortestFrameTail = static_cast<int>(frameBytes) / 2;
// Each datagram carries 0 to 7 bytes of padding beyond its frames.
constexpr int paddingMask = 7;
// The 16-bit frame counter's last value before it wraps.
constexpr std::uint32_t counterWrap = 0xFFFF;
// After a report, the next waits for ten times as many datagrams.
constexpr std::uint32_t reportSpacing = 10;

}  // namespace

VoiceStream::VoiceStream(platform::SocketLayer& sockets, VoiceReports& reports,
                         const protocol::CallState& callState, WaveAudio& audio,
                         platform::RandomGenerator& random)
    : sockets_(sockets), reports_(reports), callState_(callState), audio_(audio), random_(random) {}

void VoiceStream::startVoiceStream(std::uint32_t serverAddress, std::uint16_t voicePort) {
    if (voiceStreamActive_) {
        return;
    }
    receivedDatagrams_ = 0;
    nextReport_ = 0;
    continuity_.reset();
    platform::SocketId socket = sockets_.openUdp();
    // The port is used as the message carried it, already in network byte order.
    sockets_.connect(socket, serverAddress, voicePort);
    sockets_.asyncSelect(socket, *this, platform::FdRead);
    frameCounter_ = 0;
    counterExtension_ = 0;
    frameHeld_ = false;  // a frame held from the previous call is dropped
    sentDatagrams_.store(0, std::memory_order_relaxed);
    voiceSocket_.store(socket);
    voiceStreamActive_ = true;
    if (!audio_.startCapture()) {
        return;  // no opening datagram; received speech still plays
    }
    // The opening datagram carries nothing; it shows the server where the phone is: 3 to 10 zero
    // bytes, scrambled.
    std::uint8_t plain[headerBytes + paddingMask] = {};
    std::uint8_t wire[sizeof plain + 2];
    std::size_t length = protocol::scrambleBlock(
        wire, plain, headerBytes + static_cast<std::size_t>(random_.next() & paddingMask), random_);
    sockets_.send(socket, wire, length);
}

std::uint8_t* VoiceStream::beginCapturedFrame() {
    currentSlot_ = frameHeld_ ? 1 : 0;
    std::array<std::uint8_t, slotBytes>& slot = slots_[currentSlot_];
    ++frameCounter_;
    slot[0] = static_cast<std::uint8_t>(frameCounter_ & 0xFF);
    slot[1] = static_cast<std::uint8_t>((frameCounter_ >> 8) & 0xFF);
    slot[2] = counterExtension_;
    if (frameCounter_ == counterWrap) {
        // Once per call: later wraps of the 16-bit field leave the extension at 1.
        ++counterExtension_;
    }
    std::memset(slot.data() + headerBytes, 0, frameBytes);
    return slot.data() + headerBytes;
}

void VoiceStream::finishCapturedFrame(int packResult) {
    if (packResult == PackedSpeechBits) {
        if (currentSlot_ == 0) {
            frameHeld_ = true;  // waits for its partner
            return;
        }
        std::memcpy(slots_[0].data() + headerBytes + frameBytes, slots_[1].data() + headerBytes,
                    frameBytes);
        send(headerBytes + 2 * frameBytes);
        frameHeld_ = false;
        return;
    }
    if (currentSlot_ == 1) {
        // A burst of odd length: the held frame goes alone, the new one is not speech.
        send(headerBytes + frameBytes);
        frameHeld_ = false;
    }
}

void VoiceStream::send(std::size_t length) {
    // Padding: whatever the slot holds behind the frames.
    length += static_cast<std::size_t>(random_.next() & paddingMask);
    sockets_.send(voiceSocket_.load(), slots_[0].data(), length);
    sentDatagrams_.fetch_add(1, std::memory_order_relaxed);
}

void VoiceStream::onVoiceDatagram() {
    // Cleared for every datagram: a short tail is decoded with zeros in place of the bytes it
    // lacks, never with what an earlier datagram left.
    std::uint8_t datagram[receiveBytes] = {};
    platform::ReceiveResult received =
        sockets_.receive(voiceSocket_.load(), datagram, sizeof datagram);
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
    int remaining = received.bytes - static_cast<int>(headerBytes);
    std::size_t position = headerBytes;
    if (remaining >= shortestFrameTail) {
        const int frames = (remaining + shortestFrameTail) / static_cast<int>(frameBytes);
        const auto counter = static_cast<std::uint16_t>(datagram[0] | datagram[1] << 8);
        const FrameContinuityDecision decision = continuity_.next(counter, frames);
        if (!decision.play) {
            return;
        }
        for (int i = 0; i < decision.missingBefore; ++i) {
            if (!audio_.admitPlaybackFrame() || !audio_.playFrame(nullptr)) {
                return;
            }
        }
    }
    while (remaining >= shortestFrameTail) {
        if (!audio_.admitPlaybackFrame() || !audio_.playFrame(datagram + position)) {
            return;  // the rest of the datagram goes with the dropped frame
        }
        remaining -= static_cast<int>(frameBytes);
        position += frameBytes;
    }
}

void VoiceStream::closeVoiceSocket() {
    platform::SocketId socket = voiceSocket_.exchange(platform::NoSocket);
    if (socket != platform::NoSocket) {
        sockets_.close(socket);
    }
}

}  // namespace zundial::voice
