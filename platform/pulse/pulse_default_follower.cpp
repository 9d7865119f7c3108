/*
 * While a stream is set, it watches the shared context for server changes, asks for the server
 * info on each one, and moves the stream when the default device for its direction differs. At
 * most one info query runs at a time: each change cancels the previous query, and stop cancels it
 * too, so that no answer reaches a stopped follower.
 */
#include "platform/pulse/pulse_default_follower.h"

#include <cstring>

namespace zundial::platform {

void PulseDefaultFollower::start(pa_stream* stream, PulseDirection direction) {
    stop();
    direction_ = direction;
    // If the watcher cannot be registered (no ready connection or no free slot), stream_ stays
    // null and the stream does not follow.
    if (context_.watchServer(*this)) {
        stream_ = stream;
    }
}

void PulseDefaultFollower::stop() {
    if (stream_ != nullptr) {
        context_.unwatchServer(*this);
        stream_ = nullptr;
    }
    cancelQuery();
}

void PulseDefaultFollower::cancelQuery() {
    if (query_ != nullptr) {
        pa_operation_cancel(query_);
        pa_operation_unref(query_);
        query_ = nullptr;
    }
}

// Main loop thread: the server's settings changed; which devices are the defaults now?
void PulseDefaultFollower::onServerChanged(pa_context* connection) {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    // Only the latest change matters, so an earlier query that is still running is cancelled.
    cancelQuery();
    query_ = pa_context_get_server_info(connection, onServerInfo, this);
}

// Main loop thread: the server's defaults; the stream moves when it is on another device.
void PulseDefaultFollower::onServerInfo(pa_context* connection, const pa_server_info* info,
                                        void* self) {
    auto& follower = *static_cast<PulseDefaultFollower*>(self);
    // The answer has arrived, so the operation is released here, and a later cancelQuery has
    // nothing left to cancel.
    if (follower.query_ != nullptr) {
        pa_operation_unref(follower.query_);
        follower.query_ = nullptr;
    }
    pa_stream* stream = follower.stream_;
    if (info == nullptr || stream == nullptr || pa_stream_get_state(stream) != PA_STREAM_READY) {
        return;
    }
    const bool capture = follower.direction_ == PulseDirection::Capture;
    const char* wanted = capture ? info->default_source_name : info->default_sink_name;
    const char* now = pa_stream_get_device_name(stream);
    if (wanted == nullptr || (now != nullptr && std::strcmp(now, wanted) == 0)) {
        return;
    }
    pa_operation* move =
        capture ? pa_context_move_source_output_by_name(connection, pa_stream_get_index(stream),
                                                        wanted, nullptr, nullptr)
                : pa_context_move_sink_input_by_name(connection, pa_stream_get_index(stream),
                                                     wanted, nullptr, nullptr);
    if (move != nullptr) {
        pa_operation_unref(move);
    }
}

}  // namespace zundial::platform
