// The built phone as a user runs it: its own process with its window on a virtual display (Xvfb),
// a fresh settings folder, the sound server's default devices, and a call placed by clicking its
// own keys with xdotool. Needs the local operator listening in the same network namespace.
#pragma once

#include <optional>
#include <string>

#include "tests/support/pulse_server.h"
#include "tests/support/temp_dir.h"

namespace zundial::bench {

// An X server of its own on the first free display number; stopped with the object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(test::PulseServer& server);
    // Empty when it runs; otherwise why it does not.
    const std::string& failure() const { return failure_; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string failure_;
    std::optional<test::ToolProcess> xvfb_;
};

class PhoneOnDisplay {
public:
    // `program` is the phone's path. `voiceSettings`, when not empty, is written to voice.conf in
    // the phone's settings folder.
    PhoneOnDisplay(test::PulseServer& server, const VirtualDisplay& display,
                   const std::string& program, const std::string& voiceSettings);
    ~PhoneOnDisplay();
    PhoneOnDisplay(const PhoneOnDisplay&) = delete;
    PhoneOnDisplay& operator=(const PhoneOnDisplay&) = delete;

    // Dials a number with the phone's keys and presses its call key; false when the window did
    // not show or xdotool failed.
    bool dial();
    pid_t pid() const { return phone_->pid(); }

private:
    test::PulseServer& server_;
    const VirtualDisplay& display_;
    test::TempDir home_;
    std::optional<test::ToolProcess> phone_;
};

}  // namespace zundial::bench
