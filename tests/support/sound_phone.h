// A windowless phone on real sockets, real time and the real sound devices of a sound server
// (the process's shared connection, or one of its own). Its speaker and microphone are the
// settings' defaults unless a test names others.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/phone_core.h"
#include "platform/fake/fake_combo_box.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "platform/qt/qt_socket_layer.h"
#include "platform/qt/qt_window_timers.h"
#include "protocol/messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace zundial::test {

// The index of a device by its description, or -1.
inline int deviceIndex(const std::vector<std::u16string>& names, std::u16string_view name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

struct SoundPhone : private platform::TimerSink {
    explicit SoundPhone(
        std::shared_ptr<platform::PulseContext> context = platform::PulseContext::shared())
        : input(context),
          output(context),
          timers(*this),
          core(app::PhoneServices{sockets, clock, random, input, output, dir.path()},
               app::MainWindowServices{fields, dialBox, timers, messageBox}) {
        core.start();
    }
    ~SoundPhone() { core.shutdown(); }
    void onTimer(int id) override { core.onTimer(id); }

    // Places a call and waits until the operator has answered it.
    bool call(std::u16string_view number = u"0049301234") {
        dialBox.editText = std::u16string(number);
        core.calls.placeCall();
        return waitUntil([&] {
            std::int32_t state = core.calls.callState.load();
            return state == protocol::Connected || state == protocol::Text;
        });
    }

    TempDir dir;
    platform::QtSocketLayer sockets;
    platform::SystemClock clock;
    platform::RandomGenerator random;
    platform::PulseWaveInput input;
    platform::PulseWaveOutput output;
    platform::FakeDialogFields fields;
    platform::FakeComboBox dialBox;
    platform::FakeMessageBox messageBox;
    platform::QtWindowTimers timers;
    app::PhoneCore core;
};

}  // namespace zundial::test
