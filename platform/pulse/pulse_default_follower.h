// A stream opened on the desktop's default device goes on following it: when the user makes
// another device the default during a call, the stream is moved there. Some servers (PipeWire
// with WirePlumber 0.4) leave a running stream where it is, so the phone moves its own.
// Everything under the main loop lock; the moves happen on the main loop thread.
#pragma once

#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_device_list.h"

namespace zundial::platform {

class PulseDefaultFollower final : private PulseServerWatcher {
public:
    explicit PulseDefaultFollower(PulseContext& context) : context_(context) {}
    ~PulseDefaultFollower() { stop(); }
    PulseDefaultFollower(const PulseDefaultFollower&) = delete;
    PulseDefaultFollower& operator=(const PulseDefaultFollower&) = delete;

    // Not on the main loop thread, the stream just opened and ready.
    void start(pa_stream* stream, PulseDirection direction);
    // Before the stream goes: no callback of this follower runs after it.
    void stop();

private:
    void onServerChanged(pa_context* connection) override;
    static void onServerInfo(pa_context* connection, const pa_server_info* info, void* self);
    void cancelQuery();

    PulseContext& context_;
    pa_stream* stream_ = nullptr;
    PulseDirection direction_ = PulseDirection::Playback;
    pa_operation* query_ = nullptr;
};

}  // namespace zundial::platform
