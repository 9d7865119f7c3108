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
              platform::SocketLayer& sockets, server::ControlConnection& control,
              server::CallControl& calls, const settings::PhoneSettings& settings,
              platform::MessageBox& messageBox, platform::Clock& clock,
              platform::RandomGenerator& random);

    bool captureDeviceOpen() const override { return audio.captureDeviceOpen(); }
    DeviceOpening openWaveDevices() override { return audio.openWaveDevices(); }
    void resetPlaybackWritePos() override { audio.playbackWritePos = 0; }
    void startVoiceStream() override { stream.startVoiceStream(); }
    void releaseAudio() override { audio.releaseAudio(); }
    void closeWaveDevices() override { audio.closeWaveDevices(); }

    SpeechCodec codec;
    WaveAudio audio;
    VoiceStream stream;
};

}  // namespace zundial::voice
