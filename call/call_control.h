// The call: placing it, following the server's messages on its control connection, sending
// touch-tone digits, timing it and releasing it. It is the only writer of the call state that
// the rest of the phone reads, and it talks outward through three small parts: the control
// connection (the wire), the call's audio, and the screen.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "call/call_screen.h"
#include "call/control_connection.h"
#include "platform/clock.h"
#include "platform/combo_box.h"
#include "platform/event_log.h"
#include "platform/socket_layer.h"
#include "platform/window_timers.h"
#include "protocol/call_state.h"
#include "voice/call_audio.h"

namespace zundial::call {

// Window timers of a call.
inline constexpr int ReplyTimer = 2;  // while a call is being placed
inline constexpr int CallClock = 4;   // from the destination's answer
inline constexpr int replyTimeoutMs = 2000;
inline constexpr int callClockTickMs = 1000;

// The longest number a call keeps; a longer dial box text is cut to it.
inline constexpr std::size_t maxDialledNumber = 31;

class CallControl final : private platform::SocketEventSink {
public:
    // The call state is held by whoever builds the phone, below the voice path that reads it.
    // A call placed, answered or released, its sound devices opened or failed, and the server's
    // texts are lines of `log`; the number dialled is not.
    CallControl(protocol::CallState& callState, ControlConnection& control, voice::CallAudio& audio,
                platform::ComboBoxControl& dialBox, CallScreen& screen,
                platform::WindowTimers& timers, platform::Clock& clock,
                platform::EventLog& log = platform::silentLog());

    // 0 idle, 1 placing, else the type of the last message received (sign-extended); 9 during
    // shutdown. Written here on the window thread, read on the capture thread.
    protocol::CallState& callState;
    // The number of the current call, at most maxDialledNumber characters.
    std::u16string dialledNumber;
    // When the destination answered, seconds since 1970.
    std::int64_t callStartTime = 0;

    // Window thread, all of them.
    void placeCall();
    void releaseCall();
    // The main window is going: the state that stops capture and playback for good, then the
    // release, which therefore always does its whole work.
    void closeDown();
    // Only "0" to "9", "*" and "#"; sent only in the states that allow digits.
    void sendDigit(char16_t digit);
    // A new control connection to a freshly drawn entry, whose events come here.
    void openControlConnection() { control_.openControlConnection(*this); }
    // An event of the control socket.
    void onControlSocketEvent(platform::SocketId socket, std::uint32_t event);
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
    void onSocketEvent(platform::SocketId socket, std::uint32_t event) override {
        onControlSocketEvent(socket, event);
    }
    void rememberNumber(const std::u16string& number);
    void logServerText(const char* text);
    void showCallTime();

    ControlConnection& control_;
    voice::CallAudio& audio_;
    platform::ComboBoxControl& dialBox_;
    CallScreen& screen_;
    platform::WindowTimers& timers_;
    platform::Clock& clock_;
    platform::EventLog& log_;
    // From placing a call to its release, whatever the call state says meanwhile.
    bool callInProgress_ = false;
};

}  // namespace zundial::call
