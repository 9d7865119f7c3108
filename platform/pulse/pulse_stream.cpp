/*
 * openPulseStream checks the device number against the current list and creates a mono S16LE
 * stream at waveSampleRate. It connects it for recording or playback with the request's callback,
 * buffering, flags and optional volume, then waits, bounded, for it to be ready. Every failure
 * after the stream is created closes it, so the caller only ever gets a ready stream or nullptr.
 * closePulseStream detaches all callbacks before it disconnects and releases a stream.
 */
#include "platform/pulse/pulse_stream.h"

namespace zundial::platform {
namespace {

// Main loop thread: a stream's change of state may be what open waits for.
void onStreamState(pa_stream*, void* mainloop) {
    // Wakes the wait in openPulseStream so it checks the state again.
    PulseContext::signal(static_cast<pa_threaded_mainloop*>(mainloop));
}

}  // namespace

int openPulseStream(PulseContext& context, int device, const PulseStreamRequest& request,
                    pa_stream*& stream) {
    // Cleared first so every failure leaves nullptr.
    stream = nullptr;
    std::vector<PulseDevice> devices = listPulseDevices(context, request.direction);
    if (device < 0 || device >= static_cast<int>(devices.size())) {
        return WaveBadDevice;  // out of the list, or no list at all: no server
    }
    pa_context* connection = context.readyContext();
    if (connection == nullptr) {
        return WaveBadDevice;
    }
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(waveSampleRate), 1};
    pa_stream* opened = pa_stream_new(connection, request.name, &format, nullptr);
    if (opened == nullptr) {
        return WaveError;
    }
    // The state callback gets the main loop as its userdata.
    pa_stream_set_state_callback(opened, onStreamState, context.mainloop());
    // The default names no device, so that the server may move the stream with the default.
    const char* deviceName =
        devices[device].followsDefault ? nullptr : devices[device].name.c_str();
    int connected;
    if (request.direction == PulseDirection::Capture) {
        pa_stream_set_read_callback(opened, request.onData, request.userdata);
        connected = pa_stream_connect_record(opened, deviceName, &request.buffering, request.flags);
    } else {
        pa_stream_set_write_callback(opened, request.onData, request.userdata);
        // Filled only when the request carries a volume; otherwise nullptr is passed and the
        // server chooses.
        pa_cvolume volume;
        if (request.volume) {
            pa_cvolume_set(&volume, format.channels, *request.volume);
        }
        connected =
            pa_stream_connect_playback(opened, deviceName, &request.buffering, request.flags,
                                       request.volume ? &volume : nullptr, nullptr);
    }
    // A negative result is failure; the stream is released before returning.
    if (connected < 0) {
        closePulseStream(opened);
        return WaveError;
    }
    bool ready = context.waitUntil(
        connection,
        [opened] {
            pa_stream_state_t state = pa_stream_get_state(opened);
            // The wait ends once the stream is ready or in any failed or terminated state.
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        PulseContext::requestWaitMs);
    // A timeout and a failed state are handled alike.
    if (!ready || pa_stream_get_state(opened) != PA_STREAM_READY) {
        closePulseStream(opened);
        return WaveError;
    }
    stream = opened;
    return WaveOk;
}

void closePulseStream(pa_stream*& stream) {
    if (stream == nullptr) {
        return;
    }
    // Callbacks are cleared first so none of them runs during the disconnect or after the release.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    // Only a stream in a good state (creating or ready) is disconnected; one that has failed or
    // terminated is just released.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
    stream = nullptr;
}

bool pulseStreamReady(pa_stream* stream) {
    return stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY;
}

bool sendPulseRequest(pa_operation* operation) {
    if (operation == nullptr) {
        return false;
    }
    // Released at once without waiting; the request still goes on at the server.
    pa_operation_unref(operation);
    return true;
}

}  // namespace zundial::platform
