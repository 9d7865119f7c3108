/*
 * finishPulseReply serves as the callback of success-only requests. awaitPulseReply waits, bounded
 * by requestWaitMs, until the reply is finished or the operation stops running. It then cancels an
 * operation still running and releases it.
 */
#include "platform/pulse/pulse_request.h"

namespace zundial::platform {

void finishPulseReply(pa_context*, int success, void* reply) {
    static_cast<PulseReply*>(reply)->finish(success != 0);
}

bool awaitPulseReply(PulseContext& context, pa_context* connection, pa_operation* operation,
                     PulseReply& reply) {
    // The request was never sent, so there is nothing to release.
    if (operation == nullptr) {
        return false;
    }
    context.waitUntil(
        connection,
        [&] { return reply.finished || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
        PulseContext::requestWaitMs);
    // Still running after the timeout; cancelling keeps the callback from writing to a reply on
    // the caller's stack.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    // An operation that stopped without its callback running counts as failure.
    return reply.finished && reply.success;
}

}  // namespace zundial::platform
