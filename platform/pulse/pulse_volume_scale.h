// Levels of the mixer and the wave output (0..65535) on the server's volume scale: linear, 65535
// standing for 100 % (PA_VOLUME_NORM). A level goes there and back unchanged; a server volume
// above 100 % reads as 65535.
#pragma once

#include <pulse/volume.h>

#include <algorithm>
#include <cstdint>

namespace zundial::platform {

inline constexpr std::uint32_t maxLevel = 65535;

constexpr pa_volume_t pulseVolumeFromLevel(std::uint32_t level) {
    std::uint64_t clamped = std::min(level, maxLevel);
    return static_cast<pa_volume_t>((clamped * PA_VOLUME_NORM + maxLevel / 2) / maxLevel);
}

constexpr std::uint32_t levelFromPulseVolume(pa_volume_t volume) {
    std::uint64_t level =
        (static_cast<std::uint64_t>(volume) * maxLevel + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(level, maxLevel));
}

}  // namespace zundial::platform
