// A phone over the deterministic fakes with a call in progress: placed, its connection made, the
// server's Connected message taken (so the voice stream runs) and the destination answered (so
// the call clock runs). A fuzz target builds one afresh for every input, so that whatever an
// input does replays from that input alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/phone_core.h"
#include "platform/fake/fake_combo_box.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/fake/fake_socket_layer.h"
#include "platform/fake/fake_wave_devices.h"
#include "platform/fake/virtual_clock.h"

namespace zundial::fuzz {

class FuzzPhone : private platform::TimerSink {
public:
    FuzzPhone();

    // Delivers `wire` on the control connection as one block from the server.
    void receiveControlBlock(const std::uint8_t* wire, std::size_t length);
    std::int32_t callState() const { return core.calls.callState.load(); }

    platform::FakeSocketLayer sockets;
    platform::VirtualClock clock;
    platform::RandomGenerator random;
    platform::FakeWaveInput waveIn{clock};
    platform::FakeWaveOutput waveOut{clock};
    platform::FakeDialogFields fields;
    platform::FakeMessageBox messageBox;
    platform::FakeComboBox dialBox;
    platform::FakeWindowTimers timers;
    app::PhoneCore core;

private:
    void onTimer(int id) override { core.onTimer(id); }
    void receivePlain(const std::uint8_t* plain, std::size_t length);
    void receiveText(std::string_view text);
};

}  // namespace zundial::fuzz
