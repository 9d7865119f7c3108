#include "server/call_control.h"

#include "app/resource_ids.h"
#include "server/control_connection.h"

namespace zundial::server {

CallControl::CallControl(ControlConnection& control, platform::DialogFields& fields,
                         platform::WindowTimers& timers)
    : control_(control), fields_(fields), timers_(timers) {}

void CallControl::placeCall() {
    // Placing a call (devices, dial box, recent numbers, status texts) comes with the call
    // control proper; until then the phone places nothing.
}

void CallControl::releaseCall() {
    fields_.setItemText(ids::StatusField, u"Call Released");
    if (callState.load() == CallIdle) {
        return;
    }
    if (control_.controlSocket() != platform::NoSocket) {
        control_.sendRelease();
    }
    callState.store(CallIdle);
    timers_.killTimer(CallClock);
}

void CallControl::onControlMessage(const std::uint8_t* plain, std::size_t /*length*/) {
    // Whatever the message did, the call state becomes its type, sign-extended.
    callState.store(static_cast<std::int8_t>(plain[4]));
}

void CallControl::onCallTimer(int /*id*/) {}

}  // namespace zundial::server
