/*
 * Reads and changes the volumes and mute states of PulseAudio sources, sinks and playback streams
 * (sink inputs), and loads modules, all over one shared PulseContext. Each public method makes a
 * PulseReply, sometimes inside a query struct that also collects the result. It then hands
 * request() a lambda that starts the libpulse operation. request() takes the context lock, gets a
 * ready connection and waits on the reply. The list callbacks fill the query entry by entry and
 * finish the reply at the end of the list, while set operations finish it through
 * finishPulseReply.
 */
#include "tests/audio_tuning_pulse_probe.h"

#include <cmath>

namespace zundial::test {
namespace {

using platform::finishPulseReply;
using platform::PulseContext;
using platform::PulseReply;

// Copies only the first `channels` entries of the fixed-size libpulse array, and treats any
// non-zero libpulse mute int as muted.
PulseLevel levelOf(const pa_cvolume& volume, int mute) {
    PulseLevel level;
    level.volumes.assign(volume.values, volume.values + volume.channels);
    level.muted = mute != 0;
    return level;
}

// Couples the reply that request() waits on with the level the callback fills in; `level` stays
// empty if no entry arrives before the end of the list.
struct LevelQuery {
    PulseReply reply;
    std::optional<PulseLevel> level;
};

// Main loop thread.
template <typename Info>
void onDevice(pa_context*, const Info* info, int eol, void* userdata) {
    auto& query = *static_cast<LevelQuery*>(userdata);
    // libpulse calls an info callback with eol 0 once per entry and then ends the list with eol >
    // 0, or eol < 0 on failure. `info` is read only while eol is 0, and the reply counts as
    // answered only on a normal end.
    if (eol != 0) {
        query.reply.finish(eol > 0);
    } else {
        // A by-name lookup yields at most one entry, so a single assignment holds the whole
        // answer.
        query.level = levelOf(info->volume, info->mute);
    }
}

struct StreamQuery {
    PulseReply reply;
    std::vector<PulsePlaybackStream> streams;
};

// Appends one PulsePlaybackStream per sink input. A null stream name becomes an empty string, so
// phoneStreams can compare every name.
void onStream(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto& query = *static_cast<StreamQuery*>(userdata);
    if (eol != 0) {
        query.reply.finish(eol > 0);
        return;
    }
    query.streams.push_back(PulsePlaybackStream{info->index, info->name ? info->name : "",
                                                info->client, info->owner_module,
                                                levelOf(info->volume, info->mute)});
}

// Zero-initialises the struct so unused channel slots are 0. The count is narrowed to uint8_t and
// written into the fixed `values` array, so callers pass no more than PA_CHANNELS_MAX volumes.
pa_cvolume channelVolumes(const std::vector<pa_volume_t>& volumes) {
    pa_cvolume volume{};
    volume.channels = static_cast<std::uint8_t>(volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        volume.values[i] = volumes[i];
    }
    return volume;
}

}  // namespace

// Scales each channel against PA_VOLUME_NORM (65536) and rounds to nearest: 32768 gives 50, and
// 98304 gives 150, since volumes above norm are not capped.
std::vector<int> PulseLevel::percent() const {
    std::vector<int> out;
    for (pa_volume_t volume : volumes) {
        out.push_back(static_cast<int>(std::lround(100.0 * volume / PA_VOLUME_NORM)));
    }
    return out;
}

PulseProbe::PulseProbe(const std::string& address)
    : context_(std::make_shared<PulseContext>(address)) {}

// The lock is taken before readyContext() and held through the send and the wait. Without a ready
// connection nothing is sent and the result is false. The pa_operation* that `start` returns is
// what awaitPulseReply waits on.
template <typename Start>
bool PulseProbe::request(PulseReply& reply, Start start) {
    PulseContext::Lock lock(*context_);
    pa_context* connection = context_->readyContext();
    return connection != nullptr &&
           platform::awaitPulseReply(*context_, connection, start(connection), reply);
}

std::optional<PulseLevel> PulseProbe::source(const std::string& name) {
    LevelQuery query{PulseReply(*context_), {}};
    bool answered = request(query.reply, [&](pa_context* connection) {
        return pa_context_get_source_info_by_name(connection, name.c_str(),
                                                  onDevice<pa_source_info>, &query);
    });
    // A failed or unanswered request yields nullopt even if a level was filled. An answered lookup
    // that delivered no entry also yields nullopt, because `level` was never set.
    return answered ? query.level : std::nullopt;
}

std::optional<PulseLevel> PulseProbe::sink(const std::string& name) {
    LevelQuery query{PulseReply(*context_), {}};
    bool answered = request(query.reply, [&](pa_context* connection) {
        return pa_context_get_sink_info_by_name(connection, name.c_str(), onDevice<pa_sink_info>,
                                                &query);
    });
    return answered ? query.level : std::nullopt;
}

// The request result is ignored, so a failure returns whatever entries arrived, possibly none.
std::vector<PulsePlaybackStream> PulseProbe::playbackStreams() {
    StreamQuery query{PulseReply(*context_), {}};
    request(query.reply, [&](pa_context* connection) {
        return pa_context_get_sink_input_info_list(connection, onStream, &query);
    });
    return query.streams;
}

std::vector<PulsePlaybackStream> PulseProbe::phoneStreams() {
    std::vector<PulsePlaybackStream> phone;
    // Binds the temporary vector from playbackStreams() for the whole loop, so moving its elements
    // out is fine. Only an exact name match is kept.
    for (PulsePlaybackStream& stream : playbackStreams()) {
        if (stream.name == "Zundial speaker") {
            phone.push_back(std::move(stream));
        }
    }
    return phone;
}

bool PulseProbe::setSourceVolume(const std::string& name, const std::vector<pa_volume_t>& volumes) {
    // The channel count sent is volumes.size(). The local `volume` and `reply` are captured by
    // reference for the operation that request() waits on.
    pa_cvolume volume = channelVolumes(volumes);
    PulseReply reply(*context_);
    return request(reply, [&](pa_context* connection) {
        return pa_context_set_source_volume_by_name(connection, name.c_str(), &volume,
                                                    finishPulseReply, &reply);
    });
}

bool PulseProbe::setSinkVolume(const std::string& name, const std::vector<pa_volume_t>& volumes) {
    pa_cvolume volume = channelVolumes(volumes);
    PulseReply reply(*context_);
    return request(reply, [&](pa_context* connection) {
        return pa_context_set_sink_volume_by_name(connection, name.c_str(), &volume,
                                                  finishPulseReply, &reply);
    });
}

bool PulseProbe::setSourceMute(const std::string& name, bool muted) {
    PulseReply reply(*context_);
    return request(reply, [&](pa_context* connection) {
        return pa_context_set_source_mute_by_name(connection, name.c_str(), muted, finishPulseReply,
                                                  &reply);
    });
}

bool PulseProbe::setSinkMute(const std::string& name, bool muted) {
    PulseReply reply(*context_);
    return request(reply, [&](pa_context* connection) {
        return pa_context_set_sink_mute_by_name(connection, name.c_str(), muted, finishPulseReply,
                                                &reply);
    });
}

bool PulseProbe::setStreamMute(std::uint32_t index, bool muted) {
    PulseReply reply(*context_);
    return request(reply, [&](pa_context* connection) {
        return pa_context_set_sink_input_mute(connection, index, muted, finishPulseReply, &reply);
    });
}

bool PulseProbe::setStreamVolume(std::uint32_t index, pa_volume_t volume) {
    pa_cvolume volumes;
    // Builds a one-channel volume, so a single value is sent for the whole stream regardless of
    // its channel count.
    pa_cvolume_set(&volumes, 1, volume);
    PulseReply reply(*context_);
    return request(reply, [&](pa_context* connection) {
        return pa_context_set_sink_input_volume(connection, index, &volumes, finishPulseReply,
                                                &reply);
    });
}

bool PulseProbe::loadModule(const std::string& name, const std::string& arguments) {
    PulseReply reply(*context_);
    // Captures nothing, so it converts to the plain libpulse index callback. The load counts as
    // done only when the server returns a module index other than PA_INVALID_INDEX.
    auto onLoaded = [](pa_context*, std::uint32_t index, void* userdata) {
        static_cast<PulseReply*>(userdata)->finish(index != PA_INVALID_INDEX);
    };
    return request(reply, [&](pa_context* connection) {
        return pa_context_load_module(connection, name.c_str(), arguments.c_str(), onLoaded,
                                      &reply);
    });
}

}  // namespace zundial::test
