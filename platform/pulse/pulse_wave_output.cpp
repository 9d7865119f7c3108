#include "platform/pulse/pulse_wave_output.h"

#include <algorithm>

#include "platform/pulse/pulse_device_list.h"
#include "platform/pulse/pulse_stream.h"
#include "platform/pulse/wave_header_flags.h"

namespace zundial::platform {
namespace {

// The server holds at most 20 ms of what is written and asks for more 10 ms at a time; the
// rest waits in the application's buffers. Playback starts once the 20 ms are there.
constexpr pa_buffer_attr playbackBuffering{static_cast<std::uint32_t>(-1), waveBytesFor(20),
                                           static_cast<std::uint32_t>(-1), waveBytesFor(10),
                                           static_cast<std::uint32_t>(-1)};

}  // namespace

PulseWaveOutput::PulseWaveOutput() : PulseWaveOutput(PulseContext::shared()) {}

PulseWaveOutput::PulseWaveOutput(std::shared_ptr<PulseContext> context)
    : context_(std::move(context)) {}

PulseWaveOutput::~PulseWaveOutput() {
    PulseContext::Lock lock(*context_);
    closePulseStream(stream_);
    queue_.clear();  // the buffers may be gone already: their flags are left alone
    open_ = false;
}

std::vector<std::u16string> PulseWaveOutput::deviceNames() {
    return pulseDeviceDescriptions(*context_, PulseDirection::Playback);
}

int PulseWaveOutput::open(int device) {
    if (context_->onMainloopThread() || open_) {
        return WaveError;
    }
    PulseContext::Lock lock(*context_);
    PulseStreamRequest request{PulseDirection::Playback, "Zundial speaker", playbackBuffering,
                               PA_STREAM_ADJUST_LATENCY, onWritable,        this};
    int result = openPulseStream(*context_, device, request, stream_);
    if (result == WaveOk) {
        queue_.frontOffset = 0;
        open_ = true;
    }
    return result;
}

int PulseWaveOutput::prepareHeader(WaveHeader& header) {
    return prepareWaveHeader(open_, header);
}

int PulseWaveOutput::unprepareHeader(WaveHeader& header) {
    return unprepareWaveHeader(open_, header);
}

int PulseWaveOutput::write(WaveHeader& header) {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!(header.flags.load() & WhdrPrepared)) {
        return WaveUnprepared;
    }
    PulseContext::Lock lock(*context_);
    if (stream_ == nullptr) {
        return WaveInvalidHandle;
    }
    if (!pulseStreamReady(stream_)) {
        return WaveError;  // the server has gone away
    }
    markQueued(header);
    queue_.push(header);
    feed();
    return WaveOk;
}

int PulseWaveOutput::reset() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    PulseContext::Lock lock(*context_);
    // What the server still holds is dropped too: after a reset the next call starts afresh.
    if (pulseStreamReady(stream_)) {
        sendPulseRequest(pa_stream_flush(stream_, nullptr, nullptr));
    }
    queue_.finishAll();
    return WaveOk;
}

int PulseWaveOutput::close() {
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
    closePulseStream(stream_);
    open_ = false;
    return WaveOk;
}

// Main loop thread: the server wants more data.
void PulseWaveOutput::onWritable(pa_stream*, std::size_t, void* self) {
    static_cast<PulseWaveOutput*>(self)->feed();
}

// Under the lock (main loop thread or a writer): moves as many queued bytes as the server will
// take, oldest first, and marks each buffer done once all of it has gone.
void PulseWaveOutput::feed() {
    while (!queue_.empty()) {
        std::size_t writable = pa_stream_writable_size(stream_);
        if (writable == static_cast<std::size_t>(-1)) {
            return;  // the stream failed
        }
        WaveHeader& header = queue_.front();
        std::size_t left = header.bufferLength - queue_.frontOffset;
        // Whole samples only; a stray odd byte at the end of a buffer is not played.
        std::size_t count = std::min(writable, left) / waveFrameBytes * waveFrameBytes;
        if (count > 0) {
            if (pa_stream_write(stream_, header.data + queue_.frontOffset, count, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0) {
                return;
            }
            queue_.frontOffset += static_cast<std::uint32_t>(count);
            left -= count;
        }
        if (left >= waveFrameBytes) {
            return;  // the server is full for now
        }
        markDone(queue_.pop());
    }
}

}  // namespace zundial::platform
