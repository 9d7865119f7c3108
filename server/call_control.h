// The life of one call: placing it, following the server's messages, releasing it. The call
// state is read by the capture thread too, hence atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dialog_fields.h"
#include "platform/window_timers.h"

namespace zundial::server {

class ControlConnection;

// Window timers of a call.
inline constexpr int ReplyTimer = 2;  // 2000 ms while a call is being placed
inline constexpr int CallClock = 4;   // 1000 ms from the destination's answer

// Values of callState besides the received message types.
inline constexpr std::int32_t CallIdle = 0;
inline constexpr std::int32_t CallPlacing = 1;
inline constexpr std::int32_t CallClosingDown = 9;  // the main window is being destroyed

class CallControl {
public:
    CallControl(ControlConnection& control, platform::DialogFields& fields,
                platform::WindowTimers& timers);

    // 0 idle, 1 placing, else the type of the last message received; 9 during shutdown.
    // Written on the window thread, read on the capture thread.
    std::atomic<std::int32_t> callState{CallIdle};
    // The number of the current call, at most 31 characters.
    std::u16string dialledNumber;

    // Window thread, all of them.
    void placeCall();
    void releaseCall();
    // A message received on the control connection: plain bytes, `length` of them (at least 5,
    // followed by a zero byte).
    void onControlMessage(const std::uint8_t* plain, std::size_t length);
    void onCallTimer(int id);

private:
    ControlConnection& control_;
    platform::DialogFields& fields_;
    platform::WindowTimers& timers_;
};

}  // namespace zundial::server
