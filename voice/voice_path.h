// The voice path of a call, as the call control uses it: two one-way chains that share only the
// echo canceller's far end.
//
//   send (sound system's capture thread):
//     microphone -> SendChain -> EchoCanceller -> SpeechCodec (encoder) -> SpeechSender -> socket
//   receive (window thread):
//     socket -> ReceiveChain -> FrameContinuity -> SpeechCodec (decoder) -> PlaybackRing
//       -> speaker, and -> FarEndQueue -> EchoCanceller (taken on the capture thread)
//
// The path opens the devices when a call is placed, starts both chains at the call's first
// progress message and takes them down at its release.
#pragma once

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "platform/wave_device.h"
#include "protocol/call_state.h"
#include "settings/phone_settings.h"
#include "voice/call_audio.h"
#include "voice/echo_canceller.h"
#include "voice/playback_ring.h"
#include "voice/receive_chain.h"
#include "voice/send_chain.h"
#include "voice/speech_codec.h"
#include "voice/speech_sender.h"
#include "voice/voice_reports.h"

namespace zundial::voice {

class VoicePath final : public CallAudio {
public:
    VoicePath(platform::WaveInput& input, platform::WaveOutput& output,
              platform::SocketLayer& sockets, VoiceReports& reports,
              const protocol::CallState& callState, const settings::PhoneSettings& settings,
              platform::MessageBox& messageBox, platform::Clock& clock,
              platform::RandomGenerator& random);

    // Window thread, all of them.
    bool captureDeviceOpen() const override { return send.microphoneOpen(); }
    // Opens the microphone, then the speaker. A microphone that fails is told with a message
    // box; a speaker that fails leaves the microphone open for the next call.
    DeviceOpening openWaveDevices() override;
    void prepareCall() override {
        ring.writePos = 0;
        voiceStreamActive_ = false;
    }
    // The call's first progress message starts the stream; later ones do nothing.
    void startVoiceStream(std::uint32_t serverAddress, std::uint16_t voicePort) override;
    // The call state already idle: lets capture drain, resets both devices, closes the voice
    // socket and both devices.
    void releaseAudio() override;
    // Unprepares the buffers of the speaker, then of the microphone, and closes them.
    void closeWaveDevices() override;

    // Echo cancellation and noise suppression, on unless turned off; between calls.
    void setVoiceProcessing(bool on) { canceller.setEnabled(on); }
    // Set once the voice stream of this call has started; cleared when a call is placed.
    bool voiceStreamActive() const { return voiceStreamActive_; }
    platform::SocketId voiceSocket() const { return sender.socket(); }
    // The call's counts: datagrams received (window thread), speech datagrams sent (any thread).
    std::uint32_t receivedDatagrams() const { return receive.receivedDatagrams(); }
    std::uint32_t sentDatagrams() const { return sender.sentDatagrams(); }

    SpeechCodec codec;
    EchoCanceller canceller;
    SpeechSender sender;
    SendChain send;
    PlaybackRing ring;
    ReceiveChain receive;

private:
    platform::SocketLayer& sockets_;
    const settings::PhoneSettings& settings_;
    platform::MessageBox& messageBox_;
    platform::Clock& clock_;
    bool voiceStreamActive_ = false;
};

}  // namespace zundial::voice
