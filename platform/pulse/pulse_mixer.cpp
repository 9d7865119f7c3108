/*
 * Presents the PulseAudio server as a mixer with four lines: a speakers destination whose wave-out
 * source is the phone's own playback, and a wave-in destination whose microphone source is the
 * same server source. A line's id is its LineKind, and each control id packs the line and volume
 * or mute as 2 × id or 2 × id + 1, so getControlValues and setControlValues decode a control id
 * back to a line without keeping any state. Every server-facing method takes the context lock and
 * gets the ready connection through connection(). It then either asks the server for the sink or
 * source by the name fixed at open (queryDevice, setDevice) or, for the wave-out line, goes
 * through the PulsePhonePlayback shared by everything on the same context. PulseMixer::open turns
 * the device numbers into names only once, so a later change of the settings counts from the next
 * open.
 */
#include "platform/pulse/pulse_mixer.h"

#include <string>
#include <vector>

#include "platform/pulse/pulse_device_list.h"
#include "platform/pulse/pulse_phone_playback.h"
#include "platform/pulse/pulse_request.h"
#include "platform/pulse/pulse_volume_scale.h"
#include "platform/pulse/utf8_text.h"

namespace zundial::platform {
namespace {

// The four lines; a line's id is its kind, and its controls are 2 × id (volume) and
// 2 × id + 1 (mute).
enum LineKind : std::uint32_t { SpeakersLine, WaveOutLine, WaveInLine, MicrophoneLine, lineKinds };

// Destination indexes as reported in MixerLine.destination and accepted by getSourceLine: 0 pairs
// the speakers with the wave-out source, and 1 pairs wave-in with the microphone.
constexpr std::uint32_t speakersDestination = 0;
constexpr std::uint32_t waveInDestination = 1;

// Filled by take from one sink or source entry; volume.channels is the channel count that value
// arrays are checked against.
struct DeviceState {
    pa_cvolume volume{};
    bool muted = false;
    std::u16string description;
};

// A sink's or source's volume, mute and description, asked for by name.
struct DeviceQuery {
    // Finished by take when the server ends the listing.
    PulseReply reply;
    // The caller's storage, written in place while the caller waits under the lock.
    DeviceState& state;
    // Set once an entry has arrived; a listing that ends with no entry counts as failure, so a
    // name the server does not know gives MixerError.
    bool found;
};

// Main loop thread: the device, then the end of the answer (or an error: no such device).
void take(DeviceQuery& query, const pa_cvolume& volume, int mute, const char* description,
          int eol) {
    // eol > 0 is the normal end of the list and eol < 0 an error; success needs both the normal
    // end and an entry seen before it.
    if (eol != 0) {
        query.reply.finish(eol > 0 && query.found);
        return;
    }
    query.state.volume = volume;
    query.state.muted = mute != 0;
    // A null description becomes an empty name instead of being read.
    query.state.description = utf16FromUtf8(description != nullptr ? description : "");
    query.found = true;
}

// The device's name in the list of its kind, or empty when the number is not in the list.
std::string deviceName(PulseContext& context, PulseDirection direction, int device) {
    // The list is fetched again on each call. For example, device 2 in a three-entry list gives
    // the third name, while -1 or 3 gives an empty name, which later makes queryDevice answer
    // MixerInvalidLine.
    std::vector<PulseDevice> devices = listPulseDevices(context, direction);
    return device >= 0 && device < static_cast<int>(devices.size()) ? devices[device].name
                                                                    : std::string();
}

class PulseMixerHandle final : public MixerHandle {
public:
    // PulsePhonePlayback::of returns the instance already tied to this context, so the mixer and
    // the wave output share one kept volume and mute.
    PulseMixerHandle(std::shared_ptr<PulseContext> context, std::string sinkName,
                     std::string sourceName)
        : context_(std::move(context)),
          playback_(PulsePhonePlayback::of(context_)),
          sinkName_(std::move(sinkName)),
          sourceName_(std::move(sourceName)) {}

    int getDevCaps(MixerCaps& caps) override;
    int getDestinationLine(std::uint32_t componentType, MixerLine& line) override;
    int getSourceLine(std::uint32_t destination, std::uint32_t source, MixerLine& line) override;
    int getLineControl(std::uint32_t lineId, std::uint32_t controlType,
                       MixerControl& control) override;
    int getControlValues(std::uint32_t controlId, std::span<std::uint32_t> values) override;
    int setControlValues(std::uint32_t controlId, std::span<const std::uint32_t> values) override;

private:
    // Under the lock: the server's connection, or nullptr when it does not answer.
    pa_context* connection() {
        // Answers nullptr on the main loop thread, because waiting there for a reply would block
        // the loop that has to deliver it.
        return context_->onMainloopThread() ? nullptr : context_->readyContext();
    }
    int describe(pa_context* connection, LineKind kind, MixerLine& line);
    int queryDevice(pa_context* connection, LineKind kind, DeviceState& state);
    int setDevice(pa_context* connection, LineKind kind, bool mute,
                  std::span<const std::uint32_t> values);

    std::shared_ptr<PulseContext> context_;
    std::shared_ptr<PulsePhonePlayback> playback_;
    // Both names are fixed for the handle's life; kinds other than SpeakersLine use sourceName_.
    std::string sinkName_;    // the phone's speaker, empty when its number is out of the list
    std::string sourceName_;  // the phone's microphone, likewise
};

// The product name is "PulseAudio " followed by the server's version, or just "PulseAudio " when
// the server reports none; the destination count is always 2.
int PulseMixerHandle::getDevCaps(MixerCaps& caps) {
    PulseContext::Lock lock(*context_);
    pa_context* server = connection();
    if (server == nullptr) {
        return MixerError;
    }
    struct Query {
        PulseReply reply;
        std::string version;
    };
    // Lives on this stack frame; awaitPulseReply cancels an operation that is still running, so
    // the callback never writes here after return.
    Query query{PulseReply(*context_), {}};
    // Main loop thread.
    auto onInfo = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto& query = *static_cast<Query*>(userdata);
        if (info != nullptr && info->server_version != nullptr) {
            query.version = info->server_version;
        }
        // A null info means the request failed.
        query.reply.finish(info != nullptr);
    };
    if (!awaitPulseReply(*context_, server, pa_context_get_server_info(server, onInfo, &query),
                         query.reply)) {
        return MixerError;
    }
    caps.productName = u"PulseAudio " + utf16FromUtf8(query.version);
    caps.destinations = 2;
    return MixerOk;
}

// SpeakersLine reads the sink, and every other kind reads the source; the callers deal with
// WaveOutLine before they get here.
int PulseMixerHandle::queryDevice(pa_context* server, LineKind kind, DeviceState& state) {
    bool sink = kind == SpeakersLine;
    const std::string& name = sink ? sinkName_ : sourceName_;
    // A device that did not resolve at open is refused without contacting the server.
    if (name.empty()) {
        return MixerInvalidLine;
    }
    DeviceQuery query{PulseReply(*context_), state, false};
    pa_operation* operation;
    if (sink) {
        auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto& query = *static_cast<DeviceQuery*>(userdata);
            // At the end of the list info can be null, so zeros are passed instead of
            // dereferencing it.
            take(query, eol == 0 ? info->volume : pa_cvolume{}, eol == 0 ? info->mute : 0,
                 eol == 0 ? info->description : nullptr, eol);
        };
        operation = pa_context_get_sink_info_by_name(server, name.c_str(), onSink, &query);
    } else {
        auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto& query = *static_cast<DeviceQuery*>(userdata);
            take(query, eol == 0 ? info->volume : pa_cvolume{}, eol == 0 ? info->mute : 0,
                 eol == 0 ? info->description : nullptr, eol);
        };
        operation = pa_context_get_source_info_by_name(server, name.c_str(), onSource, &query);
    }
    // A request that could not be sent, or that failed or timed out, gives MixerError.
    return awaitPulseReply(*context_, server, operation, query.reply) ? MixerOk : MixerError;
}

// Resets the line and sets lineId to the kind, with two controls each. WaveOutLine is answered
// from fixed values without the server; the other kinds take their channel count and name from the
// device. Destinations report one connection, and the microphone keeps the default of zero.
int PulseMixerHandle::describe(pa_context* server, LineKind kind, MixerLine& line) {
    line = MixerLine{};
    line.lineId = kind;
    line.controls = 2;
    if (kind == WaveOutLine) {
        line.destination = speakersDestination;
        line.componentType = MixerLineSrcWaveOut;
        line.channels = 1;  // the phone plays mono
        line.name = u"Wave";
        return MixerOk;
    }
    DeviceState state;
    if (int result = queryDevice(server, kind, state); result != MixerOk) {
        return result;
    }
    // For example, a stereo sink gives 2.
    line.channels = state.volume.channels;
    line.name = state.description;
    switch (kind) {
        case SpeakersLine:
            line.destination = speakersDestination;
            line.componentType = MixerLineDstSpeakers;
            line.connections = 1;
            break;
        case WaveInLine:
            line.destination = waveInDestination;
            line.componentType = MixerLineDstWaveIn;
            line.connections = 1;
            break;
        // Only MicrophoneLine reaches here, since WaveOutLine returned earlier.
        default:
            line.destination = waveInDestination;
            line.componentType = MixerLineSrcMicrophone;
            break;
    }
    return MixerOk;
}

// The connection is checked first, so with no server even an unknown component type answers
// MixerError.
int PulseMixerHandle::getDestinationLine(std::uint32_t componentType, MixerLine& line) {
    PulseContext::Lock lock(*context_);
    pa_context* server = connection();
    if (server == nullptr) {
        return MixerError;
    }
    switch (componentType) {
        case MixerLineDstSpeakers:
            return describe(server, SpeakersLine, line);
        case MixerLineDstWaveIn:
            return describe(server, WaveInLine, line);
        default:
            return MixerInvalidLine;
    }
}

int PulseMixerHandle::getSourceLine(std::uint32_t destination, std::uint32_t source,
                                    MixerLine& line) {
    // Each destination has exactly one source, number 0; this check runs before the lock is taken.
    if (source != 0 || (destination != speakersDestination && destination != waveInDestination)) {
        return MixerInvalidLine;
    }
    PulseContext::Lock lock(*context_);
    pa_context* server = connection();
    if (server == nullptr) {
        return MixerError;
    }
    return describe(server, destination == speakersDestination ? WaveOutLine : MicrophoneLine,
                    line);
}

int PulseMixerHandle::getLineControl(std::uint32_t lineId, std::uint32_t controlType,
                                     MixerControl& control) {
    if (lineId >= lineKinds) {
        return MixerInvalidLine;
    }
    if (controlType != MixerControlVolume && controlType != MixerControlMute) {
        return MixerInvalidControl;
    }
    bool mute = controlType == MixerControlMute;
    control.controlId = 2 * lineId + (mute ? 1 : 0);
    control.controlType = controlType;
    control.name = mute ? u"Mute" : u"Volume";
    control.minimum = 0;
    control.maximum = mute ? 1 : static_cast<std::int32_t>(maxLevel);
    return MixerOk;
}

int PulseMixerHandle::getControlValues(std::uint32_t controlId, std::span<std::uint32_t> values) {
    // For example, control id 5 decodes to kind 2 (WaveInLine) with mute set; ids of 8 and up are
    // out of range.
    auto kind = static_cast<LineKind>(controlId / 2);
    bool mute = controlId % 2 != 0;
    if (kind >= lineKinds) {
        return MixerInvalidControl;
    }
    PulseContext::Lock lock(*context_);
    pa_context* server = connection();
    if (server == nullptr) {
        return MixerError;
    }
    // The wave-out line takes exactly one value: the first open phone stream's state, or the kept
    // one when no stream is open.
    if (kind == WaveOutLine) {
        pa_volume_t volume;
        bool muted;
        if (values.size() != 1) {
            return MixerInvalidParameter;
        }
        if (!playback_->read(*context_, volume, muted)) {
            return MixerError;
        }
        values[0] = mute ? (muted ? 1 : 0) : levelFromPulseVolume(volume);
        return MixerOk;
    }
    DeviceState state;
    if (int result = queryDevice(server, kind, state); result != MixerOk) {
        return result;
    }
    // Accepts either one value or one per channel. A single value reads the loudest channel
    // through pa_cvolume_max, and a stereo device with two values reads each channel. Mute gives
    // the same 0 or 1 in every entry.
    if (values.size() != 1 && values.size() != state.volume.channels) {
        return MixerInvalidParameter;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        pa_volume_t volume =
            values.size() == 1 ? pa_cvolume_max(&state.volume) : state.volume.values[i];
        values[i] = mute ? (state.muted ? 1 : 0) : levelFromPulseVolume(volume);
    }
    return MixerOk;
}

// Precondition: values is not empty and the device name is not empty; setControlValues checks
// both.
int PulseMixerHandle::setDevice(pa_context* server, LineKind kind, bool mute,
                                std::span<const std::uint32_t> values) {
    const char* name = (kind == SpeakersLine ? sinkName_ : sourceName_).c_str();
    PulseReply reply(*context_);
    pa_operation* operation;
    if (mute) {
        // Any nonzero value means muted.
        int muted = values[0] != 0 ? 1 : 0;
        operation =
            kind == SpeakersLine
                ? pa_context_set_sink_mute_by_name(server, name, muted, finishPulseReply, &reply)
                : pa_context_set_source_mute_by_name(server, name, muted, finishPulseReply, &reply);
    } else {
        // The server wants a volume for each of the device's channels.
        DeviceState state;
        // Reads the device first to learn its channel count, since the volume that is set must
        // cover every channel.
        if (int result = queryDevice(server, kind, state); result != MixerOk) {
            return result;
        }
        if (values.size() != 1 && values.size() != state.volume.channels) {
            return MixerInvalidParameter;
        }
        pa_cvolume volume = state.volume;
        for (std::uint8_t i = 0; i < volume.channels; ++i) {
            // One value is spread over all channels. For example, level 65535 on a stereo sink
            // sets both channels to PA_VOLUME_NORM; with one value per channel, value i goes to
            // channel i.
            volume.values[i] = pulseVolumeFromLevel(values[values.size() == 1 ? 0 : i]);
        }
        operation = kind == SpeakersLine ? pa_context_set_sink_volume_by_name(
                                               server, name, &volume, finishPulseReply, &reply)
                                         : pa_context_set_source_volume_by_name(
                                               server, name, &volume, finishPulseReply, &reply);
    }
    return awaitPulseReply(*context_, server, operation, reply) ? MixerOk : MixerError;
}

// The checks run in order: control id, empty values, connection, the wave-out value count, then
// the device name.
int PulseMixerHandle::setControlValues(std::uint32_t controlId,
                                       std::span<const std::uint32_t> values) {
    auto kind = static_cast<LineKind>(controlId / 2);
    bool mute = controlId % 2 != 0;
    if (kind >= lineKinds) {
        return MixerInvalidControl;
    }
    if (values.empty()) {
        return MixerInvalidParameter;
    }
    PulseContext::Lock lock(*context_);
    pa_context* server = connection();
    if (server == nullptr) {
        return MixerError;
    }
    if (kind == WaveOutLine) {
        if (values.size() != 1) {
            return MixerInvalidParameter;
        }
        // PulsePhonePlayback keeps the new value even when applying it to the open streams fails,
        // so later streams still start with it.
        bool done = mute ? playback_->setMute(*context_, values[0] != 0)
                         : playback_->setVolume(*context_, pulseVolumeFromLevel(values[0]));
        return done ? MixerOk : MixerError;
    }
    // The mute path of setDevice never queries the device, so this is the only check of an
    // unresolved name there.
    if ((kind == SpeakersLine ? sinkName_ : sourceName_).empty()) {
        return MixerInvalidLine;
    }
    return setDevice(server, kind, mute, values);
}

}  // namespace

// Keeps references to the settings and reads them again at each open.
PulseMixer::PulseMixer(std::shared_ptr<PulseContext> context, const std::int8_t& captureDevice,
                       const std::int8_t& playbackDevice)
    : context_(std::move(context)),
      captureDevice_(captureDevice),
      playbackDevice_(playbackDevice) {}

// Answers 0 on the main loop thread without taking the lock.
int PulseMixer::deviceCount() {
    if (context_->onMainloopThread()) {
        return 0;
    }
    PulseContext::Lock lock(*context_);
    return context_->readyContext() != nullptr ? 1 : 0;
}

int PulseMixer::open(int device, std::unique_ptr<MixerHandle>& handle) {
    // Only device 0 exists.
    if (device != 0 || context_->onMainloopThread()) {
        return MixerBadDevice;
    }
    PulseContext::Lock lock(*context_);
    if (context_->readyContext() == nullptr) {
        return MixerBadDevice;
    }
    // The device numbers count as the wave devices count them.
    handle = std::make_unique<PulseMixerHandle>(
        context_, deviceName(*context_, PulseDirection::Playback, playbackDevice_),
        deviceName(*context_, PulseDirection::Capture, captureDevice_));
    return MixerOk;
}

}  // namespace zundial::platform
