// The voice path of a phone built without sound devices yet: calls are placed and followed,
// but nothing is captured, played or sent on a voice socket.
#pragma once

#include "voice/call_audio.h"

namespace zundial::voice {

class NoSoundDevices final : public CallAudio {
public:
    bool captureDeviceOpen() const override { return false; }
    bool openWaveDevices() override { return true; }
    void resetPlaybackWritePos() override {}
    void startVoiceStream() override {}
    void releaseAudio() override {}
    void closeWaveDevices() override {}
};

}  // namespace zundial::voice
