// The sound card's mixer in the manner of the platform's audio mixer: numbered mixer devices,
// each with destination lines (where sound ends up: the speakers, the recording) that have
// source lines (what is mixed into them), and on every line its controls (volume, mute), read
// and set with one value per channel. Window thread only; nothing is cached between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zundial::platform {

// Line component types.
inline constexpr std::uint32_t MixerLineDstSpeakers = 4;  // the playback destination
inline constexpr std::uint32_t MixerLineDstWaveIn = 7;    // the recording destination
inline constexpr std::uint32_t MixerLineSrcMicrophone = 0x1003;
inline constexpr std::uint32_t MixerLineSrcWaveOut = 0x1008;  // what the wave output plays

// Control types.
inline constexpr std::uint32_t MixerControlVolume = 0x50030001;  // 0..65535 per channel
inline constexpr std::uint32_t MixerControlMute = 0x20010002;    // 0 or 1

// Results.
inline constexpr int MixerOk = 0;
inline constexpr int MixerError = 1;
inline constexpr int MixerBadDevice = 2;
inline constexpr int MixerInvalidParameter = 11;
inline constexpr int MixerInvalidLine = 1024;
inline constexpr int MixerInvalidControl = 1025;

// No line has more channels than this; value buffers of this size hold any control's values.
inline constexpr std::size_t mixerMaxChannels = 32;

struct MixerCaps {
    std::u16string productName;
    std::uint32_t destinations = 0;
};

struct MixerLine {
    std::uint32_t destination = 0;  // the destination line's index
    std::uint32_t source = 0;       // for a source line, its index within the destination
    std::uint32_t lineId = 0;
    std::uint32_t componentType = 0;
    std::uint32_t channels = 0;
    std::uint32_t connections = 0;  // a destination's source lines
    std::uint32_t controls = 0;
    std::u16string name;
};

struct MixerControl {
    std::uint32_t controlId = 0;
    std::uint32_t controlType = 0;
    std::u16string name;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

// An open mixer device; letting it go closes it.
class MixerHandle {
public:
    virtual ~MixerHandle() = default;
    virtual int getDevCaps(MixerCaps& caps) = 0;
    // The destination line of the given component type.
    virtual int getDestinationLine(std::uint32_t componentType, MixerLine& line) = 0;
    // Source line `source` (0 .. connections - 1) of destination `destination`.
    virtual int getSourceLine(std::uint32_t destination, std::uint32_t source, MixerLine& line) = 0;
    // The line's control of the given type.
    virtual int getLineControl(std::uint32_t lineId, std::uint32_t controlType,
                               MixerControl& control) = 0;
    // One value per channel of the control's line, or a single value that stands for all of
    // them; any other count is MixerInvalidParameter.
    virtual int getControlValues(std::uint32_t controlId, std::span<std::uint32_t> values) = 0;
    virtual int setControlValues(std::uint32_t controlId,
                                 std::span<const std::uint32_t> values) = 0;
};

class Mixer {
public:
    virtual ~Mixer() = default;
    virtual int deviceCount() = 0;
    // The phone asks for no change notifications: it would act on none.
    virtual int open(int device, std::unique_ptr<MixerHandle>& handle) = 0;
};

}  // namespace zundial::platform
