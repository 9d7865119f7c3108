// A phone over deterministic fakes: no window, no network, virtual time. The socket layer may be
// one that wraps the plain fake with a peer of its own.
#pragma once

#include "app/phone_core.h"
#include "platform/fake/fake_combo_box.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/fake/fake_socket_layer.h"
#include "platform/fake/fake_wave_devices.h"
#include "platform/fake/virtual_clock.h"
#include "tests/support/temp_dir.h"

namespace zundial::test {

template <typename Sockets>
struct FakePhoneOn : private platform::TimerSink {
    FakePhoneOn()
        : timers(clock, *this),
          core(app::PhoneServices{sockets, clock, random, waveIn, waveOut, settingsDir.path()},
               app::MainWindowServices{fields, dialBox, timers, messageBox}) {}

    void onTimer(int id) override { core.onTimer(id); }
    std::u16string status() const { return fields.itemText(1001); }

    TempDir settingsDir;
    Sockets sockets;
    platform::VirtualClock clock;
    platform::RandomGenerator random;
    platform::FakeWaveInput waveIn{clock};
    platform::FakeWaveOutput waveOut{clock};
    platform::FakeDialogFields fields;
    platform::FakeMessageBox messageBox;
    platform::FakeComboBox dialBox;
    platform::FakeWindowTimers timers;
    app::PhoneCore core;
};

using FakePhone = FakePhoneOn<platform::FakeSocketLayer>;

}  // namespace zundial::test
