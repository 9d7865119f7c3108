/*
 * Keeps one instance per context in a static registry. Each instance stores the last volume and
 * mute that were set, as optionals that stay empty until first set. It applies them to every sink
 * input whose client index is the connection's own. setVolume and setMute store the value, list
 * the phone's streams and then apply it to each of them. read lists the streams and reports the
 * first one, and prepareStream and streamOpened give new streams the kept values, at connect and
 * again once the stream is open.
 */
#include "platform/pulse/pulse_phone_playback.h"

#include <mutex>
#include <utility>

#include "platform/pulse/pulse_request.h"

namespace zundial::platform {
// Looks the context up in the registry and makes a new instance when the context has none.
std::shared_ptr<PulsePhonePlayback> PulsePhonePlayback::of(
    const std::shared_ptr<PulseContext>& context) {
    // Keyed by the context's ownership, not its address: a context made later at the same
    // address is another connection.
    static std::mutex mutex;
    static std::vector<std::pair<std::weak_ptr<PulseContext>, std::shared_ptr<PulsePhonePlayback>>>
        known;
    std::lock_guard<std::mutex> lock(mutex);
    // Drops the entries of contexts that are gone; the registry holds only weak pointers, so it
    // never keeps a context alive.
    std::erase_if(known, [](const auto& entry) { return entry.first.expired(); });
    for (const auto& [owner, playback] : known) {
        // When neither owner_before the other, both share one control block, so they are the same
        // context.
        if (!owner.owner_before(context) && !context.owner_before(owner)) {
            return playback;
        }
    }
    known.emplace_back(context, std::make_shared<PulsePhonePlayback>());
    return known.back().second;
}

bool PulsePhonePlayback::listStreams(PulseContext& context, pa_context* connection,
                                     std::vector<Stream>& streams) {
    struct Listing {
        PulseReply reply;
        std::uint32_t client;
        std::vector<Stream>& streams;
    };
    // pa_context_get_index gives this connection's client index, which selects only the phone's
    // streams.
    Listing listing{PulseReply(context), pa_context_get_index(connection), streams};
    // Main loop thread: one stream, or the end of the list.
    auto onStream = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
        auto& listing = *static_cast<Listing*>(userdata);
        if (eol != 0) {
            // An error at the end (eol < 0) makes the listing fail, though the streams gathered
            // before it stay in the vector.
            listing.reply.finish(eol > 0);
        } else if (info->client == listing.client) {
            // Keeps the loudest channel as the stream's volume.
            listing.streams.push_back(Stream{info->index, info->volume.channels,
                                             pa_cvolume_max(&info->volume), info->mute != 0});
        }
    };
    return awaitPulseReply(context, connection,
                           pa_context_get_sink_input_info_list(connection, onStream, &listing),
                           listing.reply);
}

bool PulsePhonePlayback::applyVolume(PulseContext& context, pa_context* connection,
                                     const Stream& stream) {
    pa_cvolume volume;
    // Sets every channel to the kept volume. Precondition: volume_ holds a value, which setVolume
    // ensures and streamOpened checks.
    pa_cvolume_set(&volume, stream.channels, *volume_);
    PulseReply reply(context);
    return awaitPulseReply(context, connection,
                           pa_context_set_sink_input_volume(connection, stream.index, &volume,
                                                            finishPulseReply, &reply),
                           reply);
}

bool PulsePhonePlayback::applyMute(PulseContext& context, pa_context* connection,
                                   const Stream& stream) {
    PulseReply reply(context);
    return awaitPulseReply(context, connection,
                           pa_context_set_sink_input_mute(connection, stream.index, *muted_ ? 1 : 0,
                                                          finishPulseReply, &reply),
                           reply);
}

bool PulsePhonePlayback::setVolume(PulseContext& context, pa_volume_t volume) {
    // Stored before the connection is checked, so the value is kept even when the server does not
    // answer.
    volume_ = volume;
    pa_context* connection = context.readyContext();
    std::vector<Stream> streams;
    if (connection == nullptr || !listStreams(context, connection, streams)) {
        return false;
    }
    bool all = true;
    for (const Stream& stream : streams) {
        // applyVolume comes first in the expression, so every stream is tried even after one
        // fails.
        all = applyVolume(context, connection, stream) && all;
    }
    return all;
}

bool PulsePhonePlayback::setMute(PulseContext& context, bool muted) {
    muted_ = muted;
    pa_context* connection = context.readyContext();
    std::vector<Stream> streams;
    if (connection == nullptr || !listStreams(context, connection, streams)) {
        return false;
    }
    bool all = true;
    for (const Stream& stream : streams) {
        all = applyMute(context, connection, stream) && all;
    }
    return all;
}

bool PulsePhonePlayback::read(PulseContext& context, pa_volume_t& volume, bool& muted) {
    pa_context* connection = context.readyContext();
    std::vector<Stream> streams;
    if (connection == nullptr || !listStreams(context, connection, streams)) {
        return false;
    }
    // For example, with nothing ever set and no stream open, this gives PA_VOLUME_NORM, which
    // levelFromPulseVolume maps to 65535.
    volume = streams.empty() ? volume_.value_or(PA_VOLUME_NORM) : streams.front().volume;
    muted = streams.empty() ? muted_.value_or(false) : streams.front().muted;
    return true;
}

// Uses the stream's own connection and ignores the results; the channel count comes from the
// stream's sample spec.
void PulsePhonePlayback::streamOpened(PulseContext& context, pa_stream* stream) {
    pa_context* connection = pa_stream_get_context(stream);
    Stream opened{pa_stream_get_index(stream), pa_stream_get_sample_spec(stream)->channels,
                  PA_VOLUME_NORM, false};
    if (volume_) {
        applyVolume(context, connection, opened);
    }
    if (muted_) {
        applyMute(context, connection, opened);
    }
}

// An unset volume stays unset so the server picks one, and a mute flag is added only once a mute
// has been kept.
void PulsePhonePlayback::prepareStream(PulseStreamRequest& request) const {
    request.volume = volume_;
    if (muted_) {
        request.flags = static_cast<pa_stream_flags_t>(
            request.flags | (*muted_ ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
    }
}

}  // namespace zundial::platform
