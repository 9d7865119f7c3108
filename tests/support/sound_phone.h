// A windowless phone on real sockets and the real sound devices of a sound server (the process's
// shared connection, or one of its own). Its speaker and microphone are the settings' defaults
// unless a test names others.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "platform/qt/qt_socket_layer.h"
#include "platform/qt/qt_window_timers.h"
#include "protocol/messages.h"
#include "tests/support/wait.h"
#include "tests/support/windowless_phone.h"

namespace zundial::test {

// The index of a device by its description, or -1.
inline int deviceIndex(const std::vector<std::u16string>& names, std::u16string_view name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Real sockets and a sound server's devices, on real time or on a virtual time that never moves
// (so that no window timer runs out).
template <typename Clock = platform::SystemClock>
struct SoundParts {
    using Timers = std::conditional_t<std::is_same_v<Clock, platform::VirtualClock>,
                                      platform::FakeWindowTimers, platform::QtWindowTimers>;
    explicit SoundParts(
        std::shared_ptr<platform::PulseContext> context = platform::PulseContext::shared())
        : waveIn(context), waveOut(context) {}

    TempDir settingsDir;
    platform::QtSocketLayer sockets;
    Clock clock;
    platform::PulseWaveInput waveIn;
    platform::PulseWaveOutput waveOut;
};

// A file the phone finds in its settings directory when it starts.
struct SettingsFile {
    std::string name;
    std::string text;
};

// Started when built, shut down when destroyed.
struct SoundPhone : WindowlessPhone<SoundParts<>> {
    explicit SoundPhone(
        std::shared_ptr<platform::PulseContext> context = platform::PulseContext::shared(),
        const std::vector<SettingsFile>& settingsFiles = {})
        : WindowlessPhone(std::move(context)) {
        for (const SettingsFile& file : settingsFiles) {
            std::ofstream(settingsDir.path() / file.name) << file.text;
        }
        core.start();
    }
    ~SoundPhone() { core.shutdown(); }

    // Places a call and waits until the operator has answered it.
    bool call(std::u16string_view number = u"0049301234") {
        dialBox.editText = std::u16string(number);
        core.calls.placeCall();
        return waitUntil([&] {
            std::int32_t state = core.calls.callState.load();
            return state == protocol::Connected || state == protocol::Text;
        });
    }
};

}  // namespace zundial::test
