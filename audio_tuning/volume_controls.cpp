/*
 * Implements the two mixer line wrappers on one shared search, openLine, which opens mixer device
 * 0 and walks from a destination line to the source line asked for. Each Init drops any earlier
 * handle, then looks up one control of the line found and keeps its id. GetVolume reads through
 * that id and Unmute writes through it. hasControl_ is set only once the control lookup succeeds,
 * so after a failed Init a handle may still be open but is never acted on.
 */
#include "audio_tuning/volume_controls.h"

#include <algorithm>
#include <array>
#include <span>

namespace zundial::audio_tuning {

using platform::MixerCaps;
using platform::MixerControl;
using platform::MixerHandle;
using platform::MixerLine;
using platform::MixerOk;

namespace {

// Opens mixer device 0 into `handle` and finds the line: the destination of `destinationType`,
// or its source line of `sourceType`. The handle stays open once opened, found or not; false
// when no line was found.
bool openLine(platform::Mixer& mixer, platform::MessageBox& page, std::uint32_t destinationType,
              std::uint32_t sourceType, std::unique_ptr<MixerHandle>& handle, MixerCaps& caps,
              MixerLine& line) {
    if (mixer.deviceCount() < 1 || mixer.open(0, handle) != MixerOk) {
        // The handle is emptied so that isOpen reports false after a failed open.
        handle.reset();
        return false;
    }
    if (handle->getDevCaps(caps) != MixerOk ||
        handle->getDestinationLine(destinationType, line) != MixerOk) {
        return false;
    }
    if (sourceType == destinationLineItself || line.connections == 0) {
        return true;  // no sources at all: the destination itself
    }
    const std::uint32_t destination = line.destination;
    const std::uint32_t sources = line.connections;
    for (std::uint32_t source = 0; source < sources; ++source) {
        MixerLine candidate;
        if (handle->getSourceLine(destination, source, candidate) != MixerOk) {
            page.showMessage(u"GetLinInfo Resource faile!");
            continue;
        }
        // The first source with a matching component type wins, and any later source of the same
        // type is not looked at.
        if (candidate.componentType == sourceType) {
            line = candidate;
            return true;
        }
    }
    // This is reached when no source matched, including when every query failed; the handle stays
    // open.
    page.showMessage(u"GetLinInfo Resource out!");
    return false;
}

}  // namespace

void CVolume::Init(platform::MessageBox& page, std::uint32_t destinationType,
                   std::uint32_t sourceType) {
    Close();
    // The flag is cleared before the search, so a reused object never keeps the previous line's
    // control.
    hasControl_ = false;
    MixerCaps caps;
    MixerLine line;
    if (!openLine(mixer_, page, destinationType, sourceType, mixerHandle_, caps, line)) {
        return;
    }
    channels_ = line.channels;
    MixerControl control;
    if (mixerHandle_->getLineControl(line.lineId, platform::MixerControlVolume, control) !=
        MixerOk) {
        return;
    }
    volumeControlId_ = control.controlId;
    name_ = control.name;
    minimum_ = control.minimum;
    maximum_ = control.maximum;
    hasControl_ = true;
}

int CVolume::GetVolume(int& left, int& right) {
    left = -1;
    right = -1;
    if (mixerHandle_ == nullptr || !hasControl_) {
        return -1;
    }
    // Sized for any line; only the first two channels are reported.
    std::array<std::uint32_t, platform::mixerMaxChannels> values{};
    // At least one value is read even for a line reporting no channels, and never more than the
    // array holds.
    std::uint32_t channels = std::clamp<std::uint32_t>(channels_, 1, platform::mixerMaxChannels);
    if (mixerHandle_->getControlValues(
            volumeControlId_, std::span<std::uint32_t>(values.data(), channels)) != MixerOk) {
        return -1;
    }
    left = static_cast<int>(values[0]);
    // A one-channel line leaves right at -1, and so does a line of more than two channels. Only a
    // two-channel line fills both readings.
    if (channels_ == 2) {
        right = static_cast<int>(values[1]);
    }
    return 1;
}

void CVolumemute::Init(platform::MessageBox& page, std::uint32_t destinationType,
                       std::uint32_t sourceType) {
    Close();
    hasControl_ = false;
    MixerCaps caps;
    MixerLine line;
    if (!openLine(mixer_, page, destinationType, sourceType, mixerHandle_, caps, line)) {
        return;
    }
    MixerControl control;
    if (mixerHandle_->getLineControl(line.lineId, platform::MixerControlMute, control) == MixerOk) {
        muteControlId_ = control.controlId;
        hasControl_ = true;
    }
}

void CVolumemute::Unmute() {
    if (mixerHandle_ == nullptr || !hasControl_) {
        return;
    }
    const std::uint32_t notMuted = 0;
    mixerHandle_->setControlValues(muteControlId_, std::span<const std::uint32_t>(&notMuted, 1));
}

}  // namespace zundial::audio_tuning
