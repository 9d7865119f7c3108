// CTolvaMixer: the volume of one recording line of mixer device 0, the microphone line or the
// recording destination itself. Made for one level change and dropped right after, which
// closes the mixer again. Window thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mixer.h"

namespace zundial::audio_tuning {

class CTolvaMixer {
public:
    // Selects the recording destination itself rather than one of its source lines (one above
    // the last source line type).
    static constexpr std::uint32_t recordingDestination = 0x100B;

    // Opens mixer device 0 and finds the volume control of the recording destination's source
    // line of `componentType`, or of the destination itself for recordingDestination. Usable
    // only if every step succeeded.
    CTolvaMixer(platform::Mixer& mixer, std::uint32_t componentType);
    CTolvaMixer(const CTolvaMixer&) = delete;
    CTolvaMixer& operator=(const CTolvaMixer&) = delete;

    // Sets every channel of the control to `level` (0..65535). A failure leaves the object
    // unusable, and every later call fails at once.
    bool SetVolume(std::uint32_t level);

    bool usable() const { return usable_; }
    int lastResult() const { return result_; }

private:
    std::unique_ptr<platform::MixerHandle> mixerHandle_;  // closed with the object
    std::uint32_t volumeControlId_ = 0;
    int result_ = platform::MixerOk;
    std::uint32_t channels_ = 0;
    bool usable_ = false;
};

}  // namespace zundial::audio_tuning
