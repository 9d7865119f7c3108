/*
 * Runs the threaded main loop and the context on it. The constructor starts the loop thread, and
 * readyContext connects on demand and waits, bounded by a Deadline timer. Callbacks wake waiters
 * through signal, and watchers registered with watchServer receive the server's events. The
 * destructor drops the context under the lock before it stops the loop.
 */
#include "platform/pulse/pulse_context.h"

#include <new>

namespace zundial::platform {

std::shared_ptr<PulseContext> PulseContext::shared() {
    // A function-local static: it is built once, thread-safely by the language's rules, and every
    // caller shares it until the program exits.
    static const std::shared_ptr<PulseContext> context = std::make_shared<PulseContext>();
    return context;
}

PulseContext::PulseContext(std::string server) : server_(std::move(server)) {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) {
        throw std::bad_alloc();
    }
    pa_threaded_mainloop_set_name(mainloop_, "zundial-sound");
    // When the thread does not start, running_ stays false and readyContext always returns
    // nullptr, so the object exists but never connects.
    running_ = pa_threaded_mainloop_start(mainloop_) == 0;
}

PulseContext::~PulseContext() {
    // Disconnects under the lock while the loop still runs, so no context callback is left
    // pointing at this object; the lock is released before the loop thread is stopped.
    pa_threaded_mainloop_lock(mainloop_);
    dropContext();
    pa_threaded_mainloop_unlock(mainloop_);
    if (running_) {
        pa_threaded_mainloop_stop(mainloop_);
    }
    pa_threaded_mainloop_free(mainloop_);
}

PulseContext::Lock::Lock(const PulseContext& context)
    : held_(context.onMainloopThread() ? nullptr : context.mainloop_) {
    if (held_ != nullptr) {
        pa_threaded_mainloop_lock(held_);
    }
}

PulseContext::Lock::~Lock() {
    if (held_ != nullptr) {
        pa_threaded_mainloop_unlock(held_);
    }
}

// Main loop thread: every change of the connection's state may be what a caller waits for.
void PulseContext::onContextState(pa_context*, void* self) {
    signal(static_cast<PulseContext*>(self)->mainloop_);
}

// Main loop thread: a change on the server; only its own settings matter here.
void PulseContext::onSubscription(pa_context* context, pa_subscription_event_type_t event,
                                  std::uint32_t, void* self) {
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) {
        return;
    }
    for (PulseServerWatcher* watcher : static_cast<PulseContext*>(self)->watchers_) {
        if (watcher != nullptr) {
            watcher->onServerChanged(context);
        }
    }
}

bool PulseContext::watchServer(PulseServerWatcher& watcher) {
    if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return false;
    }
    // Subscribes once per context, and later watchers reuse it; dropContext clears subscribed_, so
    // a new context subscribes again.
    if (!subscribed_) {
        pa_context_set_subscribe_callback(context_, onSubscription, this);
        pa_operation* operation =
            pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr);
        if (operation == nullptr) {
            return false;
        }
        pa_operation_unref(operation);
        subscribed_ = true;
    }
    // Takes the first free slot; with all 8 slots taken it returns false, and the same watcher
    // registered twice takes two slots.
    for (PulseServerWatcher*& slot : watchers_) {
        if (slot == nullptr) {
            slot = &watcher;
            return true;
        }
    }
    return false;
}

void PulseContext::unwatchServer(PulseServerWatcher& watcher) {
    for (PulseServerWatcher*& slot : watchers_) {
        if (slot == &watcher) {
            slot = nullptr;
        }
    }
}

void PulseContext::dropContext() {
    if (context_ == nullptr) {
        return;
    }
    // Callbacks are unset before disconnecting, so the state change the disconnect causes does not
    // call back into this object.
    subscribed_ = false;
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

pa_context* PulseContext::readyContext() {
    // Waiting on the loop's own thread could never be woken, and a loop that never started cannot
    // signal, so both cases give up at once.
    if (!running_ || onMainloopThread()) {
        return nullptr;
    }
    // A context that failed stays failed: the server went away, or was never there. Streams
    // still open on it keep their own reference and fail with it.
    if (context_ != nullptr && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        dropContext();
    }
    if (context_ == nullptr) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Zundial");
        if (context_ == nullptr) {
            return nullptr;
        }
        pa_context_set_state_callback(context_, onContextState, this);
        const char* server = server_.empty() ? nullptr : server_.c_str();
        if (pa_context_connect(context_, server, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            dropContext();  // typically "Connection refused": no server
            return nullptr;
        }
    }
    // Held while waiting: another caller may drop a failed context while the lock is released.
    pa_context* context = pa_context_ref(context_);
    waitUntil(
        context,
        [context] {
            pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        connectWaitMs);
    // Ready only if this very context is still the current one, since another caller may have
    // replaced it during the wait.
    bool ready = pa_context_get_state(context) == PA_CONTEXT_READY && context == context_;
    pa_context_unref(context);
    return ready ? context_ : nullptr;  // when still connecting, the next caller waits again
}

PulseContext::Deadline::Deadline(PulseContext& owner, pa_context* connection, int timeoutMs)
    : context(owner) {
    // For example, connectWaitMs of 1500 sets the timer 1,500,000 µs past now on the monotonic
    // clock.
    pa_usec_t when = pa_rtclock_now() + static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC;
    event = pa_context_rttime_new(connection, when, onTime, this);
    // Without a timer nothing would wake the waiter at the deadline, so it counts as expired and
    // waitUntil checks done() once and returns.
    expired = event == nullptr;
}

PulseContext::Deadline::~Deadline() {
    if (event != nullptr) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(context.mainloop_);
        api->time_free(event);
    }
}

// Main loop thread.
void PulseContext::Deadline::onTime(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                    void* self) {
    auto* deadline = static_cast<Deadline*>(self);
    deadline->expired = true;
    signal(deadline->context.mainloop_);
}

}  // namespace zundial::platform
