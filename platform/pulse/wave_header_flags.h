// How a device moves a header through its flags. The application's thread reads the flags
// while the sound system's thread changes them, so every step is a single atomic operation and
// a header never looks done while it is still marked queued.
#pragma once

#include "platform/wave_device.h"

namespace zundial::platform {

inline int prepareWaveHeader(bool open, WaveHeader& header) {
    if (!open) {
        return WaveInvalidHandle;
    }
    header.flags.fetch_or(WhdrPrepared);
    return WaveOk;
}

inline int unprepareWaveHeader(bool open, WaveHeader& header) {
    if (!open) {
        return WaveInvalidHandle;
    }
    if (header.flags.load() & WhdrInQueue) {
        return WaveStillPlaying;
    }
    header.flags.fetch_and(~WhdrPrepared);
    return WaveOk;
}

// The device takes the header: no longer done, queued.
inline void markQueued(WaveHeader& header) {
    header.flags.fetch_and(~WhdrDone);
    header.flags.fetch_or(WhdrInQueue);
}

// The device gives the header back. The queued flag goes first: once the application sees the
// done flag it may queue the header again at once.
inline void markDone(WaveHeader& header) {
    header.flags.fetch_and(~WhdrInQueue);
    header.flags.fetch_or(WhdrDone);
}

}  // namespace zundial::platform
