// The test's own look at its sound server through libpulse, on a connection of its own (another
// client than the phone): the volumes and mutes of the devices and of the playback streams, and
// changes to them made as another application would make them.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_request.h"

namespace zundial::test {

struct PulseLevel {
    std::vector<pa_volume_t> volumes;  // one per channel
    bool muted = false;
    // Each channel in percent of 100 % (PA_VOLUME_NORM), rounded.
    std::vector<int> percent() const;
};

struct PulsePlaybackStream {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t client = 0;
    std::uint32_t ownerModule = 0;  // PA_INVALID_INDEX unless a module plays it
    PulseLevel level;
};

class PulseProbe {
public:
    explicit PulseProbe(const std::string& address);

    std::optional<PulseLevel> source(const std::string& name);
    std::optional<PulseLevel> sink(const std::string& name);
    std::vector<PulsePlaybackStream> playbackStreams();
    // The streams the phone plays ("Zundial speaker").
    std::vector<PulsePlaybackStream> phoneStreams();

    bool setSourceVolume(const std::string& name, const std::vector<pa_volume_t>& volumes);
    bool setSinkVolume(const std::string& name, const std::vector<pa_volume_t>& volumes);
    bool setSourceMute(const std::string& name, bool muted);
    bool setSinkMute(const std::string& name, bool muted);
    bool setStreamMute(std::uint32_t index, bool muted);
    bool setStreamVolume(std::uint32_t index, pa_volume_t volume);
    bool loadModule(const std::string& name, const std::string& arguments);

private:
    // Sends the request that `start` makes on the connection, whose callback finishes `reply`,
    // and waits for the answer.
    template <typename Start>
    bool request(platform::PulseReply& reply, Start start);

    std::shared_ptr<platform::PulseContext> context_;
};

}  // namespace zundial::test
