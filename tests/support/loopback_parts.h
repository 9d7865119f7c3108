// The parts of a windowless phone, or of the window's own, on the real socket layer.
#pragma once

#include "platform/fake/fake_wave_devices.h"
#include "platform/fake/virtual_clock.h"
#include "platform/qt/qt_socket_layer.h"
#include "platform/qt/qt_window_timers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windowless_phone.h"

namespace zundial::test {

// Real sockets and real time; fake sound devices on a virtual clock of their own.
struct LoopbackParts {
    using Timers = platform::QtWindowTimers;
    TempDir settingsDir;
    platform::QtSocketLayer sockets;
    platform::SystemClock clock;
    platform::VirtualClock deviceClock;
    platform::FakeWaveInput waveIn{deviceClock};
    platform::FakeWaveOutput waveOut{deviceClock};
};

}  // namespace zundial::test
