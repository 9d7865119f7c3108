// A request to the server whose answer the caller waits for: what the callback reports, and a
// bounded wait for it that never leaves a callback pointing at a caller that has gone.
#pragma once

#include "platform/pulse/pulse_context.h"

namespace zundial::platform {

struct PulseReply {
    explicit PulseReply(const PulseContext& context) : mainloop(context.mainloop()) {}

    // Main loop thread: the answer has come.
    void finish(bool ok) {
        finished = true;
        success = ok;
        PulseContext::signal(mainloop);
    }

    pa_threaded_mainloop* mainloop;
    bool finished = false;
    bool success = false;
};

// Main loop thread: the callback of a request that answers only success or failure; `reply` is
// the PulseReply.
void finishPulseReply(pa_context* connection, int success, void* reply);

// Under the lock, not on the main loop thread: waits (bounded) for the answer to `operation`
// (nullptr when it could not be sent) and lets the operation go; one still running then is
// cancelled, so that its callback never reaches `reply` afterwards. True when the answer came
// and told success.
bool awaitPulseReply(PulseContext& context, pa_context* connection, pa_operation* operation,
                     PulseReply& reply);

}  // namespace zundial::platform
