/*
 * Simulates a capture and a playback wave device, each driven by a 10 ms device timer on the
 * virtual clock. Buffers move through header flags: prepareHeader marks them prepared, and
 * addBuffer or write queues them and sets in-queue. Each timer tick finishes the oldest queued
 * buffer, and a reset finishes all of them, clearing in-queue and setting done. The capture side
 * fills each buffer from source and hands it to the client. The playback side appends each
 * buffer's samples to played, or silence when none is queued. Close is refused while any buffer is
 * still queued, so a client resets first.
 */
#include "platform/fake/fake_wave_devices.h"

#include <cstring>

namespace zundial::platform {
namespace {

// One device period: the capture timer is armed on the first start, the playback timer on open.
constexpr int bufferPeriodMs = 10;

int prepare(bool open, WaveHeader& header) {
    if (!open) {
        return WaveInvalidHandle;
    }
    header.flags |= WhdrPrepared;
    return WaveOk;
}

int unprepare(bool open, WaveHeader& header) {
    if (!open) {
        return WaveInvalidHandle;
    }
    // A queued buffer cannot be unprepared until a tick or a reset finishes it.
    if (header.flags & WhdrInQueue) {
        return WaveStillPlaying;
    }
    header.flags &= ~WhdrPrepared;
    return WaveOk;
}

// Uses up one injected failure, if any is left.
bool injected(int& count) {
    if (count <= 0) {
        return false;
    }
    --count;
    return true;
}

void finish(WaveHeader& header) {
    // Clears in-queue and sets done in one step, leaving the prepared flag so the buffer can be
    // queued again.
    header.flags = (header.flags & ~WhdrInQueue) | WhdrDone;
}

}  // namespace

void FakeWaveInput::note(const std::string& step) {
    if (trace != nullptr) {
        trace->push_back(std::to_string(clock_.nowMs()) + " " + step);
    }
}

int FakeWaveInput::open(int device, WaveInputClient& client) {
    if (failOpen || soundServerGone || injected(failOpens) || device < 0 ||
        device >= static_cast<int>(names.size())) {
        return WaveBadDevice;
    }
    client_ = &client;
    open_ = true;
    note("capture open");
    return WaveOk;
}

int FakeWaveInput::prepareHeader(WaveHeader& header) {
    return prepare(open_, header);
}

int FakeWaveInput::unprepareHeader(WaveHeader& header) {
    return unprepare(open_, header);
}

int FakeWaveInput::addBuffer(WaveHeader& header) {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!(header.flags & WhdrPrepared)) {
        return WaveUnprepared;
    }
    if (soundServerGone || injected(failAddBuffers)) {
        return WaveError;
    }
    header.bytesRecorded = 0;  // a buffer taken back by a reset got nothing
    header.flags = (header.flags & ~WhdrDone) | WhdrInQueue;
    queue_.push_back(&header);
    return WaveOk;
}

int FakeWaveInput::start() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (failStart || soundServerGone || injected(failStarts)) {
        return WaveError;
    }
    // A second start while running keeps the current timer phase instead of restarting the period.
    if (!started_) {
        started_ = true;
        clock_.setDeviceTimer(this, *this, bufferPeriodMs);
    }
    note("capture start");
    return WaveOk;
}

int FakeWaveInput::reset() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (injected(failResets)) {
        return WaveError;
    }
    // Stops the timer so that a later start re-arms it; the buffers taken back are marked done
    // with bytesRecorded still 0.
    started_ = false;
    clock_.killDeviceTimer(this);
    for (WaveHeader* header : queue_) {
        finish(*header);
    }
    queue_.clear();
    note("capture reset");
    return WaveOk;
}

int FakeWaveInput::close() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!queue_.empty()) {
        return WaveStillPlaying;
    }
    started_ = false;
    clock_.killDeviceTimer(this);
    open_ = false;
    client_ = nullptr;
    note("capture close");
    return WaveOk;
}

void FakeWaveInput::onTimer(int) {
    if (!started_ || soundServerGone || queue_.empty()) {
        return;
    }
    WaveHeader* header = queue_.front();
    queue_.erase(queue_.begin());
    // Two bytes per 16-bit sample, copied in host byte order: a 320-byte buffer takes 160 samples.
    std::size_t samples = header->bufferLength / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        // Wraps before reading, so a 3-sample source filling a 4-sample buffer gives s0 s1 s2 s0
        // when looping, and s0 s1 s2 0 when not.
        if (loopSource && sourcePosition == source.size()) {
            sourcePosition = 0;
        }
        std::int16_t sample = sourcePosition < source.size() ? source[sourcePosition++] : 0;
        std::memcpy(header->data + 2 * i, &sample, 2);
    }
    header->bytesRecorded = header->bufferLength;
    finish(*header);
    // The buffer is already off the queue and marked done, so the client may queue it again from
    // inside this callback.
    client_->onCaptureBuffer(*header);
}

void FakeWaveOutput::note(const std::string& step) {
    if (trace != nullptr) {
        trace->push_back(std::to_string(clock_.nowMs()) + " " + step);
    }
}

int FakeWaveOutput::open(int device) {
    if (failOpen || soundServerGone || injected(failOpens) || device < 0 ||
        device >= static_cast<int>(names.size())) {
        return WaveBadDevice;
    }
    open_ = true;
    // The timer runs from open, so silence is recorded even before the first write.
    clock_.setDeviceTimer(this, *this, bufferPeriodMs);
    note("playback open");
    return WaveOk;
}

int FakeWaveOutput::prepareHeader(WaveHeader& header) {
    return prepare(open_, header);
}

int FakeWaveOutput::unprepareHeader(WaveHeader& header) {
    return unprepare(open_, header);
}

int FakeWaveOutput::write(WaveHeader& header) {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!(header.flags & WhdrPrepared)) {
        return WaveUnprepared;
    }
    if (soundServerGone || injected(failWrites)) {
        return WaveError;
    }
    header.flags = (header.flags & ~WhdrDone) | WhdrInQueue;
    queue_.push_back(&header);
    return WaveOk;
}

int FakeWaveOutput::reset() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (injected(failResets)) {
        return WaveError;
    }
    // Unlike capture, the timer keeps running after a reset, since the device stays open.
    for (WaveHeader* header : queue_) {
        finish(*header);
    }
    queue_.clear();
    note("playback reset");
    return WaveOk;
}

int FakeWaveOutput::close() {
    if (!open_) {
        return WaveInvalidHandle;
    }
    if (!queue_.empty()) {
        return WaveStillPlaying;
    }
    open_ = false;
    clock_.killDeviceTimer(this);
    note("playback close");
    return WaveOk;
}

void FakeWaveOutput::onTimer(int) {
    // A paused tick, or one while the server is gone, records nothing at all, not even silence.
    if (paused || soundServerGone) {
        return;
    }
    if (queue_.empty()) {
        if (keepPlayed) {
            played.insert(played.end(), waveSampleRate / 100, 0);  // ran dry: 10 ms of silence
        }
        return;
    }
    WaveHeader* header = queue_.front();
    queue_.erase(queue_.begin());
    // With the record off, the buffer is still taken off the queue and finished, only not copied.
    std::size_t samples = keepPlayed ? header->bufferLength / 2 : 0;
    for (std::size_t i = 0; i < samples; ++i) {
        std::int16_t sample;
        std::memcpy(&sample, header->data + 2 * i, 2);
        played.push_back(sample);
    }
    finish(*header);
}

}  // namespace zundial::platform
