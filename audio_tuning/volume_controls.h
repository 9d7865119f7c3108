// CVolume and CVolumemute: the volume control and the mute control of one line of mixer device
// 0, a destination line or one of its source lines. The Audio Tuning page keeps them open while
// it is shown: CVolume reads a line's volume, CVolumemute clears a line's mute. A failed source
// line query is reported ("GetLinInfo Resource faile!") and the search goes on; a destination
// without the source line asked for is reported too ("GetLinInfo Resource out!") and leaves the
// object without a control, so that nothing ever acts on another line. Window thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "platform/mixer.h"

namespace zundial::audio_tuning {

// As a source type: the destination line itself rather than one of its sources.
inline constexpr std::uint32_t destinationLineItself = static_cast<std::uint32_t>(-1);

class CVolume {
public:
    explicit CVolume(platform::Mixer& mixer) : mixer_(mixer) {}
    CVolume(const CVolume&) = delete;
    CVolume& operator=(const CVolume&) = delete;

    // Opens mixer device 0 and finds the volume control of the line: the destination of
    // `destinationType`, or its source line of `sourceType`. `page` tells the user of failed
    // line queries. An object already open is closed first.
    void Init(platform::MessageBox& page, std::uint32_t destinationType, std::uint32_t sourceType);
    // The first channel's level in `left` and, on a line of exactly two channels, the second's in
    // `right`; -1 where there is none. 1, or -1 without a control or when it cannot be read.
    int GetVolume(int& left, int& right);
    void Close() { mixerHandle_.reset(); }

    bool isOpen() const { return mixerHandle_ != nullptr; }
    bool hasControl() const { return hasControl_; }
    const std::u16string& name() const { return name_; }
    std::int32_t minimum() const { return minimum_; }
    std::int32_t maximum() const { return maximum_; }

private:
    std::u16string name_;
    std::uint32_t channels_ = 0;
    std::uint32_t volumeControlId_ = 0;
    bool hasControl_ = false;
    platform::Mixer& mixer_;
    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 0;
    std::unique_ptr<platform::MixerHandle> mixerHandle_;
};

class CVolumemute {
public:
    explicit CVolumemute(platform::Mixer& mixer) : mixer_(mixer) {}
    CVolumemute(const CVolumemute&) = delete;
    CVolumemute& operator=(const CVolumemute&) = delete;

    // As CVolume::Init, for the line's mute control.
    void Init(platform::MessageBox& page, std::uint32_t destinationType, std::uint32_t sourceType);
    // Clears the mute, one value for all channels; the result is not looked at. Nothing without
    // a mute control.
    void Unmute();
    void Close() { mixerHandle_.reset(); }

    bool isOpen() const { return mixerHandle_ != nullptr; }
    bool hasControl() const { return hasControl_; }

private:
    std::uint32_t muteControlId_ = 0;
    bool hasControl_ = false;
    std::unique_ptr<platform::MixerHandle> mixerHandle_;
    platform::Mixer& mixer_;
};

}  // namespace zundial::audio_tuning
