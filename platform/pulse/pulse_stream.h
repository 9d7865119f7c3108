// What the capture and playback devices share about their streams: the phone's format
// (8000 Hz, mono, 16-bit little-endian), opening a stream on a device picked by its index in
// the device list, and letting it go.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_device_list.h"
#include "platform/wave_device.h"

namespace zundial::platform {

inline constexpr std::uint32_t waveFrameBytes = 2;

constexpr std::uint32_t waveBytesFor(int ms) {
    return static_cast<std::uint32_t>(waveSampleRate / 1000 * ms) * waveFrameBytes;
}

// A stream set up but not yet connected.
struct PulseStreamRequest {
    PulseDirection direction;
    const char* name;  // what the server's stream list shows
    pa_buffer_attr buffering;
    pa_stream_flags_t flags;
    // The read or write callback, on the main loop thread.
    pa_stream_request_cb_t onData;
    void* userdata;
    // Playback only: the volume the server starts the stream with, on every channel; without
    // one the server picks it.
    std::optional<pa_volume_t> volume;
};

// Under the lock, not on the main loop thread. Opens a stream on device number `device` of the
// list and waits (bounded) until it runs. WaveOk with `stream` set, or WaveBadDevice when there
// is no server or no such device, or WaveError when the server turns the stream down.
int openPulseStream(PulseContext& context, int device, const PulseStreamRequest& request,
                    pa_stream*& stream);

// Under the lock: no callback of the stream runs after this; the stream is disconnected and
// released, and set to nullptr.
void closePulseStream(pa_stream*& stream);

// Under the lock: whether the stream is connected and running (not failed with the server).
bool pulseStreamReady(pa_stream* stream);

// Under the lock: sends a request whose answer nobody waits for (cork, flush); false when it
// could not be sent.
bool sendPulseRequest(pa_operation* operation);

}  // namespace zundial::platform
