// The end of a device's buffers, shared by the microphone and the speaker: each buffer is
// unprepared, the device reset again and waited for while it still holds one, then the device
// closes.
#pragma once

#include <array>
#include <cstddef>

#include "platform/clock.h"
#include "platform/wave_device.h"

namespace zundial::voice {

// A buffer the device still holds: reset it again, wait, ask again.
inline constexpr int stillBusyRetryMs = 50;

// Window thread. `Device` is a platform::WaveInput or platform::WaveOutput.
template <class Device, std::size_t Count>
void unprepareAndClose(Device& device, std::array<platform::WaveHeader, Count>& headers,
                       platform::Clock& clock) {
    for (platform::WaveHeader& header : headers) {
        while (device.unprepareHeader(header) == platform::WaveStillPlaying) {
            device.reset();
            clock.sleepMs(stillBusyRetryMs);
        }
    }
    device.close();
}

}  // namespace zundial::voice
