// A room around the phone on a test sound server: what its speaker plays reaches its microphone,
// as on a laptop without a headset. A loopback from the speaker's monitor into the microphone's
// feed, some milliseconds late and some decibels down (the loopback's own volume); the near
// talker speaks into the same feed. Moving the laptop is loading the loopback again with another
// delay.
#pragma once

#include <string>

#include "tests/support/pulse_server.h"

namespace zundial::test {

class Room {
public:
    // `couplingDb`: how far below the speaker the microphone hears it, 0 or less.
    Room(PulseServer& server, int delayMs, double couplingDb);
    // Takes the loopback away.
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Empty while the loopback runs as asked; otherwise what went wrong.
    const std::string& failure() const { return failure_; }
    int delayMs() const { return delayMs_; }
    double couplingDb() const { return couplingDb_; }

    // The laptop moved: the same coupling at another delay.
    bool moveTo(int delayMs);

private:
    bool load();
    void unload();

    PulseServer& server_;
    int delayMs_;
    double couplingDb_;
    std::string module_;  // the loopback's module index while it is loaded
    std::string failure_;
};

}  // namespace zundial::test
