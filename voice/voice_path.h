// The voice path of a call: the speech codec, the wave buffers and the voice stream, as the call
// control uses them.
#pragma once

#include "voice/call_audio.h"
#include "voice/speech_codec.h"
#include "voice/voice_stream.h"
#include "voice/wave_audio.h"

namespace zundial::voice {

class VoicePath final : public CallAudio {
public:
    VoicePath(platform::WaveInput& input, platform::WaveOutput& output,
              platform::SocketLayer& sockets, VoiceReports& reports,
              const protocol::CallState& callState, const settings::PhoneSettings& settings,
              platform::MessageBox& messageBox, platform::Clock& clock,
              platform::RandomGenerator& random);

    bool captureDeviceOpen() const override { return audio.captureDeviceOpen(); }
    DeviceOpening openWaveDevices() override { return audio.openWaveDevices(); }
    void prepareCall() override {
        audio.playbackWritePos = 0;
        stream.clearVoiceStreamActive();
    }
    void startVoiceStream(std::uint32_t serverAddress, std::uint16_t voicePort) override {
        stream.startVoiceStream(serverAddress, voicePort);
    }
    void releaseAudio() override { audio.releaseAudio(); }
    void closeWaveDevices() override { audio.closeWaveDevices(); }

    SpeechCodec codec;
    WaveAudio audio;
    VoiceStream stream;
};

}  // namespace zundial::voice
