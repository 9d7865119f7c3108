// The send chain of a call: the microphone, 8 buffers of 10 ms cycling through it; each filled
// one is cleaned by the echo canceller, encoded and handed to the speech sender on the sound
// system's thread, then given back to the device.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/wave_device.h"
#include "protocol/call_state.h"
#include "voice/echo_canceller.h"
#include "voice/speech_codec.h"
#include "voice/speech_sender.h"

namespace zundial::voice {

class SendChain final : public platform::WaveInputClient {
public:
    static constexpr int captureBufferCount = 8;
    static constexpr int bufferBytes = samplesPerFrame * 2;  // 10 ms

    SendChain(platform::WaveInput& input, const protocol::CallState& callState,
              EchoCanceller& canceller, SpeechCodec& codec, SpeechSender& sender,
              platform::MessageBox& messageBox, platform::Clock& clock);

    // Window thread, all but the callback. Opens the microphone and prepares its buffers.
    bool openMicrophone(int device);
    bool microphoneOpen() const { return input_.isOpen(); }
    // At voice start: all buffers to the device, capture started. False (after telling the user,
    // and with the microphone closed) when capture cannot start.
    bool startCapture();
    // Sound system's thread: one filled buffer.
    void onCaptureBuffer(platform::WaveHeader& header) override;
    // Stops capture, every buffer taken back; then unprepares them and closes the microphone.
    void reset();
    void close();

private:
    platform::WaveInput& input_;
    const protocol::CallState& callState_;
    EchoCanceller& canceller_;
    SpeechCodec& codec_;
    SpeechSender& sender_;
    platform::MessageBox& messageBox_;
    platform::Clock& clock_;

    // Allocated once with the phone and reused by every call.
    std::array<platform::WaveHeader, captureBufferCount> headers_;
    std::array<std::array<std::int16_t, samplesPerFrame>, captureBufferCount> buffers_{};
    // Capture thread only.
    EncodedFrame encoded_;
};

}  // namespace zundial::voice
