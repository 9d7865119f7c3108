/*
 * Finds the volume control of the first mixer device's recording destination, or of that
 * destination's source line of the given component type, and sets every channel of it to one
 * level. The constructor stops at the first failing call, leaving usable_ false and the failing
 * code in result_.
 */
#include "audio_tuning/tolva_mixer.h"

#include <algorithm>
#include <array>
#include <span>

namespace zundial::audio_tuning {

using platform::MixerControl;
using platform::MixerControlVolume;
using platform::MixerLine;
using platform::MixerLineDstWaveIn;
using platform::mixerMaxChannels;
using platform::MixerOk;

CTolvaMixer::CTolvaMixer(platform::Mixer& mixer, std::uint32_t componentType) {
    if (mixer.deviceCount() < 1) {
        return;
    }
    result_ = mixer.open(0, mixerHandle_);
    if (result_ != MixerOk) {
        return;
    }
    MixerLine line;
    result_ = mixerHandle_->getDestinationLine(MixerLineDstWaveIn, line);
    if (result_ != MixerOk) {
        return;
    }
    // For recordingDestination the destination line itself holds the control; otherwise the first
    // source line of matching type replaces `line`.
    if (componentType != recordingDestination && line.connections > 0) {
        const std::uint32_t destination = line.destination;
        const std::uint32_t sources = line.connections;
        bool found = false;
        for (std::uint32_t source = 0; source < sources && !found; ++source) {
            result_ = mixerHandle_->getSourceLine(destination, source, line);
            if (result_ != MixerOk) {
                return;  // silently unusable
            }
            found = line.componentType == componentType;
        }
        // Without that source line no other line takes its place: the level is meant for it.
        if (!found) {
            return;
        }
    }
    MixerControl control;
    result_ = mixerHandle_->getLineControl(line.lineId, MixerControlVolume, control);
    if (result_ != MixerOk) {
        return;
    }
    volumeControlId_ = control.controlId;
    // Kept within 1 to mixerMaxChannels so that the channel span fits the fixed array; a line
    // reporting 0 channels counts as 1.
    channels_ = std::clamp<std::uint32_t>(line.channels, 1, mixerMaxChannels);
    usable_ = true;
}

bool CTolvaMixer::SetVolume(std::uint32_t level) {
    if (!usable_) {
        return false;
    }
    // Cleared before any call, so a failed read or write leaves the mixer unusable for every later
    // call.
    usable_ = false;
    // Sized for any line, so that no change allocates.
    std::array<std::uint32_t, mixerMaxChannels> values{};
    std::span<std::uint32_t> channels(values.data(), channels_);
    result_ = mixerHandle_->getControlValues(volumeControlId_, channels);
    if (result_ != MixerOk) {
        return false;
    }
    // Every channel gets the same level, so any balance between the channels that was read back is
    // overwritten.
    std::fill(channels.begin(), channels.end(), level);
    result_ = mixerHandle_->setControlValues(volumeControlId_, channels);
    if (result_ != MixerOk) {
        return false;
    }
    usable_ = true;
    return true;
}

}  // namespace zundial::audio_tuning
