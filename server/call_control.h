// The life of one call: placing it, following the server's messages, sending touch-tone digits,
// timing it and releasing it. It owns the call state that the rest of the phone reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/combo_box.h"
#include "platform/window_timers.h"
#include "server/call_screen.h"
#include "voice/call_audio.h"

namespace zundial::server {

class ControlConnection;

// Window timers of a call.
inline constexpr int ReplyTimer = 2;  // 2000 ms while a call is being placed
inline constexpr int CallClock = 4;   // 1000 ms from the destination's answer

// Values of callState besides the received message types.
inline constexpr std::int32_t CallIdle = 0;
inline constexpr std::int32_t CallPlacing = 1;
inline constexpr std::int32_t CallClosingDown = 9;  // the main window is being destroyed

// The longest number a call keeps; a longer dial box text is cut to it.
inline constexpr std::size_t maxDialledNumber = 31;

class CallControl {
public:
    CallControl(ControlConnection& control, voice::CallAudio& audio,
                platform::ComboBoxControl& dialBox, CallScreen& screen,
                platform::WindowTimers& timers, platform::Clock& clock);

    // 0 idle, 1 placing, else the type of the last message received (sign-extended); 9 during
    // shutdown. Written on the window thread, read on the capture thread.
    std::atomic<std::int32_t> callState{CallIdle};
    // Set once the voice stream of this call has started; cleared when a call is placed.
    bool voiceStreamActive = false;
    // The number of the current call, at most maxDialledNumber characters.
    std::u16string dialledNumber;
    // When the destination answered, seconds since 1970.
    std::int64_t callStartTime = 0;

    // Window thread, all of them.
    void placeCall();
    void releaseCall();
    // Only "0" to "9", "*" and "#"; sent only in the states that allow digits.
    void sendDigit(char16_t digit);
    // A message received on the control connection: its plain bytes, `length` of them (at least
    // 5), followed by zero bytes.
    void onControlMessage(const std::uint8_t* plain, std::size_t length);
    // A Text message's zero-terminated narrow text.
    void handleServerText(const char* text);
    void onCallTimer(int id);

    // Digits go to the server from the connected state on: every state of 4 and above, and any
    // negative one, the state being compared as unsigned.
    bool digitsAllowed() const { return static_cast<std::uint32_t>(callState.load()) >= 4; }

private:
    void rememberNumber(const std::u16string& number);
    void showCallTime();

    ControlConnection& control_;
    voice::CallAudio& audio_;
    platform::ComboBoxControl& dialBox_;
    CallScreen& screen_;
    platform::WindowTimers& timers_;
    platform::Clock& clock_;
    // From placing a call to its release, whatever the call state says meanwhile.
    bool callInProgress_ = false;
};

}  // namespace zundial::server
