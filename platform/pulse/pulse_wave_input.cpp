#include "platform/pulse/pulse_wave_input.h"

#include <algorithm>
#include <cstring>

#include "platform/pulse/pulse_device_list.h"
#include "platform/pulse/pulse_stream.h"
#include "platform/pulse/wave_header_flags.h"

namespace zundial::platform {
namespace {

// The server hands over what it has recorded every 10 ms, one buffer's worth: each buffer
// reaches the client as soon as it is full, with the source's latency kept low.
constexpr pa_buffer_attr captureBuffering{
    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
    static_cast<std::uint32_t>(-1), waveBytesFor(10)};

}  // namespace

PulseWaveInput::PulseWaveInput() : PulseWaveInput(PulseContext::shared()) {}

PulseWaveInput::PulseWaveInput(std::shared_ptr<PulseContext> context)
    : context_(std::move(context)) {}

PulseWaveInput::~PulseWaveInput() {
    PulseContext::Lock lock(*context_);
    follower_.stop();
    closePulseStream(stream_);
    queue_.clear();  // the buffers may be gone already: their flags are left alone
    open_ = false;
}

std::vector<std::u16string> PulseWaveInput::deviceNames() {
    return pulseDeviceDescriptions(*context_, PulseDirection::Capture);
}

int PulseWaveInput::open(int device, WaveInputClient& client) {
    if (context_->onMainloopThread() || open_) {
        return WaveError;
    }
    PulseContext::Lock lock(*context_);
    // Created corked: nothing is recorded until start.
    PulseStreamRequest request{
        PulseDirection::Capture,
        "Zundial microphone",
        captureBuffering,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED),
        onReadable,
        this,
        std::nullopt};
    int result = openPulseStream(*context_, device, request, stream_);
    if (result == WaveOk) {
        client_ = &client;
        queue_.frontOffset = 0;
        if (device == 0) {
            follower_.start(stream_, PulseDirection::Capture);
        }
        open_ = true;
    }
    return result;
}

int PulseWaveInput::prepareHeader(WaveHeader& header) {
    return prepareWaveHeader(open_, header);
}

int PulseWaveInput::unprepareHeader(WaveHeader& header) {
    return unprepareWaveHeader(open_, header);
}

int PulseWaveInput::addBuffer(WaveHeader& header) {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!(header.flags.load() & WhdrPrepared)) {
        return WaveUnprepared;
    }
    PulseContext::Lock lock(*context_);
    if (stream_ == nullptr) {
        return WaveInvalidHandle;  // closed meanwhile
    }
    header.bytesRecorded = 0;
    markQueued(header);
    queue_.push(header);
    return WaveOk;
}

int PulseWaveInput::start() {
    if (context_->onMainloopThread()) {
        return WaveError;
    }
    if (!open_) {
        return WaveInvalidHandle;
    }
    PulseContext::Lock lock(*context_);
    if (!pulseStreamReady(stream_) ||
        !sendPulseRequest(pa_stream_cork(stream_, 0, nullptr, nullptr))) {
        return WaveError;
    }
    return WaveOk;
}

int PulseWaveInput::reset() {
    if (context_->onMainloopThread()) {
        return WaveError;
    }
    if (!open_) {
        return WaveInvalidHandle;
    }
    PulseContext::Lock lock(*context_);
    // Once the lock is ours no buffer is being filled; after it is released the queue is empty,
    // so nothing more reaches the client until buffers are queued again.
    if (pulseStreamReady(stream_)) {
        sendPulseRequest(pa_stream_cork(stream_, 1, nullptr, nullptr));
        sendPulseRequest(pa_stream_flush(stream_, nullptr, nullptr));
    }
    // A buffer cut short by the reset tells how much of it was filled.
    if (!queue_.empty()) {
        queue_.front().bytesRecorded = queue_.frontOffset;
    }
    queue_.finishAll();
    return WaveOk;
}

int PulseWaveInput::close() {
    if (context_->onMainloopThread()) {
        return WaveError;
    }
    if (!open_) {
        return WaveInvalidHandle;
    }
    PulseContext::Lock lock(*context_);
    if (!queue_.empty()) {
        return WaveStillPlaying;
    }
    // Callbacks run only on the main loop thread holding the lock, and the stream's are gone
    // before the lock is released: none runs after close returns.
    follower_.stop();
    closePulseStream(stream_);
    client_ = nullptr;
    open_ = false;
    return WaveOk;
}

// Main loop thread: recorded data is waiting.
void PulseWaveInput::onReadable(pa_stream* stream, std::size_t, void* self) {
    auto& input = *static_cast<PulseWaveInput*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        input.fill(static_cast<const std::uint8_t*>(data), bytes);  // no data: a hole
        pa_stream_drop(stream);
    }
}

// Main loop thread: copies recorded bytes into the queued buffers, oldest first, and hands each
// full one to the client. What arrives while no buffer is queued is dropped.
void PulseWaveInput::fill(const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0 && !queue_.empty()) {
        WaveHeader& header = queue_.front();
        std::size_t count = std::min<std::size_t>(bytes, header.bufferLength - queue_.frontOffset);
        std::uint8_t* to = header.data + queue_.frontOffset;
        if (data != nullptr) {
            std::memcpy(to, data, count);
            data += count;
        } else {
            std::memset(to, 0, count);
        }
        bytes -= count;
        queue_.frontOffset += static_cast<std::uint32_t>(count);
        if (queue_.frontOffset == header.bufferLength) {
            queue_.pop();
            header.bytesRecorded = header.bufferLength;
            markDone(header);
            // The client may queue buffers again from here (addBuffer skips the held lock).
            client_->onCaptureBuffer(header);
        }
    }
}

}  // namespace zundial::platform
