/*
 * Runs the speaker's ring of buffers for received speech. A frame goes in by admitFrame(), then
 * nextBufferFree(), then play(). admitFrame() may first queue silence. queueNext() hands each
 * filled buffer to the canceller and then to the device, and advances writePos. startCall() marks
 * every header done, so the first frames find free buffers.
 */
#include "voice/playback_ring.h"

#include <cstring>

#include "voice/device_buffers.h"

namespace zundial::voice {
namespace {

constexpr int frameMs = 10;

}  // namespace

using platform::WhdrDone;
using platform::WhdrPrepared;

PlaybackRing::PlaybackRing(platform::WaveOutput& output, EchoCanceller& canceller,
                           platform::Clock& clock)
    : output_(output), canceller_(canceller), clock_(clock) {
    // Every header points at its buffer from the start, whether or not the speaker ever opens: a
    // call without a speaker still decodes what arrives into the ring, which simply never plays.
    for (int i = 0; i < bufferCount; ++i) {
        headers_[i].data = reinterpret_cast<std::uint8_t*>(buffers_[i].data());
        headers_[i].bufferLength = bufferBytes;
    }
}

bool PlaybackRing::openSpeaker(int device) {
    if (output_.open(device) != platform::WaveOk) {
        return false;
    }
    for (platform::WaveHeader& header : headers_) {
        header.flags = 0;
        output_.prepareHeader(header);
    }
    return true;
}

void PlaybackRing::startCall() {
    for (platform::WaveHeader& header : headers_) {
        // Done is what nextBufferFree() and busyBuffers() take as free, so every buffer starts out
        // available.
        header.flags = WhdrDone | WhdrPrepared;
    }
    writePos = 0;
    droppedFrames_ = 0;
    primings_ = 0;
}

int PlaybackRing::busyBuffers() const {
    int busy = 0;
    for (const platform::WaveHeader& header : headers_) {
        // A header without Done is still held by the device.
        if (!(header.flags.load(std::memory_order_acquire) & WhdrDone)) {
            ++busy;
        }
    }
    return busy;
}

bool PlaybackRing::admitFrame() {
    int busy = busyBuffers();
    // With 23 of 24 busy the frame is turned away, so one buffer always stays free.
    if (busy >= fullRing) {
        ++droppedFrames_;
        return false;
    }
    if (busy >= nearlyDry) {
        return true;
    }
    // Nearly dry: 100 ms of silence ahead of the frame.
    ++primings_;
    for (int i = 0; i < primingBuffers; ++i) {
        // Priming stops at the first busy buffer and turns the frame away.
        if (!nextBufferFree()) {
            return false;
        }
        buffers_[writePos].fill(0);
        queueNext();
    }
    return true;
}

bool PlaybackRing::nextBufferFree() {
    if (headers_[writePos].flags.load(std::memory_order_acquire) & WhdrDone) {
        return true;
    }
    ++droppedFrames_;
    return false;
}

void PlaybackRing::play(const std::int16_t* samples) {
    std::memcpy(buffers_[writePos].data(), samples, bufferBytes);
    queueNext();
}

void PlaybackRing::queueNext() {
    // The delay is the buffers already queued ahead of this one: 5 busy gives 50 ms.
    canceller_.feedFarEnd(buffers_[writePos].data(), busyBuffers() * frameMs);
    output_.write(headers_[writePos]);
    // Wraps from 23 back to 0.
    writePos = (writePos + 1) % bufferCount;
}

void PlaybackRing::reset() {
    if (output_.isOpen()) {
        output_.reset();
    }
}

void PlaybackRing::close() {
    unprepareAndClose(output_, headers_, clock_);
}

}  // namespace zundial::voice
