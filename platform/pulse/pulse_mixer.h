// The mixer on PulseAudio. Mixer device 0 is the server; while no server answers there is no
// mixer device. It has two destination lines with one source line each:
//   destination 0, the playback destination: the sink the phone plays to (the wave output device
//     numbered `playbackDevice`); its wave playback source line is the phone's own playback, the
//     volume and mute of the phone's playback streams (PulsePhonePlayback);
//   destination 1, the recording destination: the source the phone records from (the wave input
//     device numbered `captureDevice`); its microphone source line is that same source, since a
//     source on the server has no input lines of its own.
// Every line has a volume control, levels 0..65535 mapped linearly onto 0..100 % of the server's
// scale, and a mute control. The devices are looked up when the mixer is opened. Window thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mixer.h"
#include "platform/pulse/pulse_context.h"

namespace zundial::platform {

class PulseMixer final : public Mixer {
public:
    // The two device numbers are read at every open: they are the phone's settings, which must
    // outlive the mixer.
    PulseMixer(std::shared_ptr<PulseContext> context, const std::int8_t& captureDevice,
               const std::int8_t& playbackDevice);

    // 1 while the server answers, else 0.
    int deviceCount() override;
    int open(int device, std::unique_ptr<MixerHandle>& handle) override;

private:
    std::shared_ptr<PulseContext> context_;
    const std::int8_t& captureDevice_;
    const std::int8_t& playbackDevice_;
};

}  // namespace zundial::platform
