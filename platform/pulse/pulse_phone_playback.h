// The phone's own playback on one connection to the server. Every playback stream the phone has
// open there plays at one volume and one mute, which the phone's wave outputs and the mixer's
// wave playback line set; what is set is kept, and each playback stream the phone opens later on
// the connection starts with it. The kept level is given when the stream connects, so that the
// stream never plays at another level first and a server that restores levels of its own leaves
// it be; it is set again once the stream is open, since some servers (PipeWire 0.3) pass over
// the level given at connect. Only the phone's streams (those of the connection's client) are
// touched: never another application's, nor a device's volume.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_stream.h"

namespace zundial::platform {

class PulsePhonePlayback {
public:
    // The phone's playback on this connection, made on first use. Any thread.
    static std::shared_ptr<PulsePhonePlayback> of(const std::shared_ptr<PulseContext>& context);

    // The rest under the lock, not on the main loop thread.

    // Keeps the volume and sets it on the phone's open playback streams; false when the server
    // does not answer or turns a stream's change down.
    bool setVolume(PulseContext& context, pa_volume_t volume);
    bool setMute(PulseContext& context, bool muted);
    // What the phone plays at: its first open playback stream's volume (its loudest channel) and
    // mute as the server has them, or, with none open, what is kept (100 % and not muted while
    // nothing was ever set). False when the server does not answer.
    bool read(PulseContext& context, pa_volume_t& volume, bool& muted);
    // A playback stream the phone is about to open is connected with the kept volume and mute;
    // what was never set is left to the server.
    void prepareStream(PulseStreamRequest& request) const;
    // A playback stream the phone has just opened takes the kept volume and mute.
    void streamOpened(PulseContext& context, pa_stream* stream);

private:
    struct Stream {
        std::uint32_t index;
        std::uint8_t channels;
        pa_volume_t volume;
        bool muted;
    };

    bool listStreams(PulseContext& context, pa_context* connection, std::vector<Stream>& streams);
    bool applyVolume(PulseContext& context, pa_context* connection, const Stream& stream);
    bool applyMute(PulseContext& context, pa_context* connection, const Stream& stream);

    std::optional<pa_volume_t> volume_;
    std::optional<bool> muted_;
};

}  // namespace zundial::platform
