// The application object: makes the process's services, runs the main window until it is
// closed, and lets the process end.
#pragma once

#include <QString>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "platform/qt/qt_socket_layer.h"
#include "platform/random_generator.h"

namespace zundial::app {

class SessionEnd;
class SingleInstance;

class CZundialApp {
public:
    // A later start of the phone, announced by `instance`, brings the main window to the front,
    // with its link's number in the dial box. `number`, when not empty, is this start's. The
    // end of the session, announced by `sessionEnd`, closes the window as the Close key does.
    // The phone's events go to `log`.
    CZundialApp(SingleInstance& instance, SessionEnd& sessionEnd, platform::EventLog& log,
                QString number)
        : instance_(instance), sessionEnd_(sessionEnd), log_(log), number_(std::move(number)) {}

    // Runs the main window modally; returns false so that the process ends when it closes.
    bool InitInstance();

private:
    SingleInstance& instance_;
    SessionEnd& sessionEnd_;
    platform::EventLog& log_;
    QString number_;
    platform::QtSocketLayer sockets_;
    platform::SystemClock clock_;
    platform::RandomGenerator random_;
    platform::PulseWaveInput waveInput_;
    platform::PulseWaveOutput waveOutput_;
    // The Audio Tuning page's own pair.
    platform::PulseWaveInput tuningInput_;
    platform::PulseWaveOutput tuningOutput_;
};

}  // namespace zundial::app
