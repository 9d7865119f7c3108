/*
 * SendChain drives the microphone side of a call: the constructor ties each of the 8 headers to
 * its own 160-byte buffer, openMicrophone prepares them, and startCapture queues them all. Each
 * filled buffer then arrives on the capture thread and goes through canceller, encoder and packing
 * into the sender's slot before going back to the device. At release, reset comes before close.
 */
#include "voice/send_chain.h"

#include <cstring>

#include "voice/device_buffers.h"

namespace zundial::voice {

SendChain::SendChain(platform::WaveInput& input, const protocol::CallState& callState,
                     EchoCanceller& canceller, SpeechCodec& codec, SpeechSender& sender,
                     platform::MessageBox& messageBox, platform::Clock& clock)
    : input_(input),
      callState_(callState),
      canceller_(canceller),
      codec_(codec),
      sender_(sender),
      messageBox_(messageBox),
      clock_(clock) {
    for (int i = 0; i < captureBufferCount; ++i) {
        headers_[i].data = reinterpret_cast<std::uint8_t*>(buffers_[i].data());
        headers_[i].bufferLength = bufferBytes;
    }
}

bool SendChain::openMicrophone(int device) {
    if (input_.open(device, *this) != platform::WaveOk) {
        return false;
    }
    for (platform::WaveHeader& header : headers_) {
        // Headers are reused by every call, so their flags are cleared before each prepare.
        header.flags = 0;
        input_.prepareHeader(header);
    }
    return true;
}

bool SendChain::startCapture() {
    for (platform::WaveHeader& header : headers_) {
        input_.addBuffer(header);
    }
    if (input_.start() != platform::WaveOk) {
        // The device is closed, not only forgotten, so that no call leaves it open.
        input_.reset();
        close();
        messageBox_.showMessage(u"Error: waveInStart");
        return false;
    }
    return true;
}

void SendChain::onCaptureBuffer(platform::WaveHeader& header) {
    std::int32_t state = callState_.load(std::memory_order_acquire);
    if (state == protocol::CallIdle || state == protocol::CallClosingDown) {
        return;  // not handed back: capture runs dry and stays stopped until the next call
    }
    // Called before packing: it returns the cleared area that packSpeechFrame writes into, and it
    // advances the frame counter even for frames never sent.
    std::uint8_t* frameArea = sender_.beginCapturedFrame();
    std::int16_t samples[samplesPerFrame];
    std::memcpy(samples, header.data, sizeof samples);  // all 160 bytes, whatever was recorded
    canceller_.cleanNearEnd(samples);
    codec_.encodeSpeechFrame(samples, encoded_);
    int packed = SpeechCodec::packSpeechFrame(encoded_, frameArea);
    if (packed == PackedSpeechBits && canceller_.lastBufferResidue()) {
        // finishCapturedFrame then sends any held speech frame alone, as for a burst of odd
        // length.
        packed = PackedNothing;  // the echo's residue, held down: nothing to send
    }
    // The samples were copied out above, so the buffer can return to the device before the send.
    input_.addBuffer(header);
    sender_.finishCapturedFrame(packed);
}

void SendChain::reset() {
    if (input_.isOpen()) {
        input_.reset();
    }
}

void SendChain::close() {
    unprepareAndClose(input_, headers_, clock_);
}

}  // namespace zundial::voice
