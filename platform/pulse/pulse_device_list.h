// The server's capture and playback devices, as the wave devices number them. Number 0 is the
// desktop's default device, whichever it is at the time: a stream opened on it goes where the
// server sends it and follows the default when it changes or its device goes away. The devices
// themselves follow in the server's order, microphones only on the capture side (the monitors of
// playback devices are left out).
#pragma once

#include <string>
#include <vector>

#include "platform/pulse/pulse_context.h"

namespace zundial::platform {

struct PulseDevice {
    std::string name;             // the server's name, or for the default its "@DEFAULT_...@" alias
    std::u16string description;   // what the user sees
    bool followsDefault = false;  // number 0: a stream on it names no device
};

enum class PulseDirection { Capture, Playback };

// Under the lock, not on the main loop thread. Empty when no server answers in time.
std::vector<PulseDevice> listPulseDevices(PulseContext& context, PulseDirection direction);

// Every device's description, taking the lock itself.
std::vector<std::u16string> pulseDeviceDescriptions(PulseContext& context,
                                                    PulseDirection direction);

}  // namespace zundial::platform
