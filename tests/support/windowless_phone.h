// A phone without its window: the phone's core over a chosen set of parts, with fakes for the
// main window's controls and message boxes and the window timers forwarded to the core.
//
// A parts struct holds what the process provides, under these names: `settingsDir` (anything
// with a path()), `sockets`, `clock`, `waveIn` and `waveOut`; and it names the window `Timers`
// that go with its clock. Any test may bring parts of its own; the fakes' are here, the
// others beside the tests that use them (this header stays free of Qt).
#pragma once

#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>

#include "app/phone_core.h"
#include "app/resource_ids.h"
#include "platform/fake/fake_combo_box.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/fake/fake_socket_layer.h"
#include "platform/fake/fake_wave_devices.h"
#include "platform/fake/recorded_log.h"
#include "platform/fake/virtual_clock.h"
#include "tests/support/temp_dir.h"

namespace zundial::test {

// A settings directory that can neither hold a file nor be created (it would be under /proc):
// the phone runs on its defaults and no run leaves a file behind.
struct NoSettingsDirectory {
    std::filesystem::path path() const { return "/proc/self/zundial-no-settings"; }
};

// Fakes on virtual time. The socket layer may be one that wraps the plain fake.
template <typename SocketLayer = platform::FakeSocketLayer, typename SettingsDir = TempDir>
struct FakeParts {
    using Timers = platform::FakeWindowTimers;
    SettingsDir settingsDir;
    SocketLayer sockets;
    platform::VirtualClock clock;
    platform::FakeWaveInput waveIn{clock};
    platform::FakeWaveOutput waveOut{clock};
};

// The parts with a random generator: all the process provides, for a phone with or without its
// window.
template <typename Parts>
struct PhoneServicesOn : Parts {
    using Parts::Parts;
    app::PhoneServices services() {
        return app::PhoneServices{this->sockets,
                                  this->clock,
                                  random,
                                  this->waveIn,
                                  this->waveOut,
                                  this->settingsDir.path(),
                                  log};
    }
    platform::RandomGenerator random;
    platform::RecordedLog log;
};

// Built but not started: a test starts the core when it needs to. The arguments go to the parts.
template <typename Parts>
class WindowlessPhone : public PhoneServicesOn<Parts>, private platform::TimerSink {
public:
    template <typename... PartsArguments>
    explicit WindowlessPhone(PartsArguments&&... arguments)
        : PhoneServicesOn<Parts>(std::forward<PartsArguments>(arguments)...),
          timers(windowTimers()),
          core(this->services(), app::MainWindowServices{fields, dialBox, timers, messageBox}) {}

    void onTimer(int id) override { core.onTimer(id); }
    std::u16string status() const { return fields.itemText(ids::StatusField); }

    platform::FakeDialogFields fields;
    platform::FakeMessageBox messageBox;
    platform::FakeComboBox dialBox;
    typename Parts::Timers timers;
    app::PhoneCore core;

private:
    // Timers on a virtual clock run when the test moves it; real ones on the event loop.
    typename Parts::Timers windowTimers() {
        platform::TimerSink& sink = *this;
        if constexpr (std::is_constructible_v<typename Parts::Timers, platform::TimerSink&>) {
            return typename Parts::Timers(sink);
        } else {
            return typename Parts::Timers(this->clock, sink);
        }
    }
};

}  // namespace zundial::test
