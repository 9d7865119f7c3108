// The voice path for call control tests: records what the call asked of it.
#pragma once

#include <string>
#include <vector>

#include "voice/call_audio.h"

namespace zundial::test {

class FakeCallAudio final : public voice::CallAudio {
public:
    bool captureDeviceOpen() const override { return captureOpen; }
    bool openWaveDevices() override {
        steps.push_back("open");
        captureOpen = opens;
        return opens;
    }
    void resetPlaybackWritePos() override { steps.push_back("reset write position"); }
    void startVoiceStream() override { steps.push_back("start stream"); }
    void releaseAudio() override {
        steps.push_back("release");
        captureOpen = false;
    }
    void closeWaveDevices() override { steps.push_back("close devices"); }

    bool opens = true;  // what openWaveDevices answers
    bool captureOpen = false;
    std::vector<std::string> steps;
};

}  // namespace zundial::test
