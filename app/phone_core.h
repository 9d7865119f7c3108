// The phone without its window: the objects that hold each subsystem's process-wide state,
// wired to each other and to the platform. The main window creates one; a test can build a
// fresh one over fakes.
#pragma once

#include <filesystem>

#include "app/call_screen_fields.h"
#include "app/dial_box_editor.h"
#include "call/call_control.h"
#include "call/control_connection.h"
#include "platform/clock.h"
#include "platform/combo_box.h"
#include "platform/dialog_fields.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "platform/wave_device.h"
#include "platform/window_timers.h"
#include "settings/settings_file.h"
#include "voice/voice_path.h"

namespace zundial::app {

// What the process provides, whatever window runs the phone.
struct PhoneServices {
    platform::SocketLayer& sockets;
    platform::Clock& clock;
    platform::RandomGenerator& random;
    platform::WaveInput& waveInput;
    platform::WaveOutput& waveOutput;
    std::filesystem::path settingsDirectory;
    // Where the control connection and the call write their events.
    platform::EventLog& log = platform::silentLog();
};

// What the main window provides: its controls, its timers, its message boxes.
struct MainWindowServices {
    platform::DialogFields& fields;
    platform::ComboBoxControl& dialBox;
    platform::WindowTimers& timers;
    platform::MessageBox& messageBox;
};

class PhoneCore {
public:
    PhoneCore(const PhoneServices& services, const MainWindowServices& window);

    // The non-window steps of the main window's initialisation, in order: the random generator
    // seeded from the time of day, the sockets library, the speech codec, the settings.
    void start();
    // The teardown when the main window is destroyed, in order: the call released (state 9
    // first, so the release always runs), the settings saved, the reply timer stopped, the
    // control socket closed, the sockets library stopped, the sound devices closed.
    void shutdown();

    // Window thread: a main window timer expired.
    void onTimer(int id) { calls.onCallTimer(id); }

    // Built from the bottom up: each part is made after every part it uses.
    PhoneServices services;
    MainWindowServices window;
    protocol::CallState callState{protocol::CallIdle};
    CallScreenFields screen;
    settings::SettingsFile settings;
    call::ControlConnection control;
    voice::VoicePath voice;
    call::CallControl calls;
    DialBoxEditor dialBox;
};

}  // namespace zundial::app
