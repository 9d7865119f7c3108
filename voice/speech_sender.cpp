#include "voice/speech_sender.h"

#include <cstring>

#include "protocol/scramble.h"
#include "voice/speech_codec.h"
#include "voice/voice_datagram.h"

namespace zundial::voice {
namespace {

// The 16-bit frame counter's last value before it wraps.
constexpr std::uint32_t counterWrap = 0xFFFF;

}  // namespace

SpeechSender::SpeechSender(platform::SocketLayer& sockets, platform::RandomGenerator& random)
    : sockets_(sockets), random_(random) {}

void SpeechSender::start(platform::SocketId socket) {
    frameCounter_ = 0;
    counterExtension_ = 0;
    frameHeld_ = false;  // a frame held from the previous call is dropped
    sentDatagrams_.store(0, std::memory_order_relaxed);
    socket_.store(socket);
}

void SpeechSender::sendOpening() {
    // 3 to 10 zero bytes, scrambled.
    std::uint8_t plain[datagramHeaderBytes + datagramPaddingMask] = {};
    std::uint8_t wire[sizeof plain + 2];
    std::size_t length = protocol::scrambleBlock(
        wire, plain,
        datagramHeaderBytes + static_cast<std::size_t>(random_.next() & datagramPaddingMask),
        random_);
    sockets_.send(socket_.load(), wire, length);
}

std::uint8_t* SpeechSender::beginCapturedFrame() {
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
    std::memset(slot.data() + datagramHeaderBytes, 0, packedFrameBytes);
    return slot.data() + datagramHeaderBytes;
}

void SpeechSender::finishCapturedFrame(int packResult) {
    if (packResult == PackedSpeechBits) {
        if (currentSlot_ == 0) {
            frameHeld_ = true;  // waits for its partner
            return;
        }
        std::memcpy(slots_[0].data() + datagramHeaderBytes + packedFrameBytes,
                    slots_[1].data() + datagramHeaderBytes, packedFrameBytes);
        send(datagramHeaderBytes + 2 * packedFrameBytes);
        frameHeld_ = false;
        return;
    }
    if (currentSlot_ == 1) {
        // A burst of odd length: the held frame goes alone, the new one is not speech.
        send(datagramHeaderBytes + packedFrameBytes);
        frameHeld_ = false;
    }
}

void SpeechSender::send(std::size_t length) {
    // Padding: whatever the slot holds behind the frames.
    length += static_cast<std::size_t>(random_.next() & datagramPaddingMask);
    sockets_.send(socket_.load(), slots_[0].data(), length);
    sentDatagrams_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace zundial::voice
