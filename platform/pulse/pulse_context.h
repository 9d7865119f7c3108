// The one connection to the PulseAudio server that the wave devices share: a threaded main loop
// (the sound system's thread, on which every stream callback runs) and a context on it. The
// context connects on first use and again after the server has gone away, each time waiting a
// bounded while, so that a machine without a server only ever sees empty device lists and
// failed opens, quickly.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zundial::platform {

// Something that follows the server's default devices. Main loop thread, under the lock.
class PulseServerWatcher {
public:
    // The server's settings changed: its default devices may be others now.
    virtual void onServerChanged(pa_context* connection) = 0;

protected:
    ~PulseServerWatcher() = default;
};

class PulseContext {
public:
    // How long a caller waits for the server: connecting, listing devices, opening a stream.
    static constexpr int connectWaitMs = 1500;
    static constexpr int requestWaitMs = 2000;

    // The process's connection, to the server that libpulse finds by itself (PULSE_SERVER,
    // client.conf, the session's socket). Created on first use; any thread.
    static std::shared_ptr<PulseContext> shared();

    // A connection to the given server address ("unix:/path"), or, when empty, to the one
    // libpulse finds by itself. Starts the main loop thread; does not connect yet.
    explicit PulseContext(std::string server = {});
    // Not on the main loop thread. Every stream on the context must be gone.
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    bool onMainloopThread() const { return pa_threaded_mainloop_in_thread(mainloop_) != 0; }

    // Holds the main loop lock for a scope; on the main loop thread itself (inside a callback)
    // the lock is already held and nothing is done.
    class Lock {
    public:
        explicit Lock(const PulseContext& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* held_;
    };

    // Under the lock, not on the main loop thread: the connected context, connecting (again)
    // first when there is none or the last one failed; nullptr when no server answers in time.
    pa_context* readyContext();

    // Under the lock, not on the main loop thread: waits until done() is true or timeoutMs have
    // passed (on the monotonic clock, read through `connection`); returns done(). Whatever makes
    // done true must signal the main loop.
    template <typename Done>
    bool waitUntil(pa_context* connection, Done done, int timeoutMs) {
        Deadline deadline(*this, connection, timeoutMs);
        while (!done() && !deadline.expired) {
            pa_threaded_mainloop_wait(mainloop_);
        }
        return done();
    }

    // Under the lock, with a ready connection: tells `watcher` of every change of the server's
    // settings until unwatchServer. At most maxWatchers at once; false when full.
    bool watchServer(PulseServerWatcher& watcher);
    void unwatchServer(PulseServerWatcher& watcher);

    // For callbacks: wakes every waiter.
    static void signal(pa_threaded_mainloop* mainloop) { pa_threaded_mainloop_signal(mainloop, 0); }

private:
    // A timer on the main loop that wakes the waiters once the time is up.
    struct Deadline {
        Deadline(PulseContext& context, pa_context* connection, int timeoutMs);
        ~Deadline();
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;
        static void onTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

        PulseContext& context;
        pa_time_event* event = nullptr;
        bool expired = false;
    };

    static constexpr int maxWatchers = 8;

    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event,
                               std::uint32_t index, void* self);
    void dropContext();

    std::string server_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    bool running_ = false;           // the main loop thread started
    pa_context* context_ = nullptr;  // under the lock
    bool subscribed_ = false;        // to context_'s server events
    PulseServerWatcher* watchers_[maxWatchers] = {};
};

}  // namespace zundial::platform
