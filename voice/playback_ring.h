// The end of the receive chain: the speaker and a ring of 24 buffers of 10 ms that the window
// thread keeps filled with received speech, without ever waiting for the device. When the ring
// runs nearly dry, 100 ms of silence go in first as a cushion against jitter. Every buffer handed
// to the speaker also goes to the echo canceller as the far end.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/wave_device.h"
#include "voice/echo_canceller.h"
#include "voice/speech_codec.h"

namespace zundial::voice {

class PlaybackRing {
public:
    static constexpr int bufferCount = 24;
    static constexpr int bufferBytes = samplesPerFrame * 2;  // 10 ms
    // The ring takes a frame while fewer than this many of its buffers are busy: one stays free.
    static constexpr int fullRing = bufferCount - 1;
    // With fewer busy buffers than this the ring has nearly run dry, and is primed with silence.
    static constexpr int nearlyDry = 3;
    static constexpr int primingBuffers = 10;  // 100 ms

    PlaybackRing(platform::WaveOutput& output, EchoCanceller& canceller, platform::Clock& clock);

    // Window thread, all of them. Opens the speaker and prepares the buffers.
    bool openSpeaker(int device);
    // A call's voice starts: every buffer free, the first frame goes to the first buffer.
    void startCall();
    // Whether a received frame may go on; primes the ring with silence when it has nearly run
    // dry. False (the frame turned away) when the ring is full.
    bool admitFrame();
    // Whether the next buffer is free for a frame; counts a turned-away frame when it is not.
    bool nextBufferFree();
    // Queues 10 ms of sound in the next buffer, which nextBufferFree() found free.
    void play(const std::int16_t* samples);
    // Stops playback; then unprepares the buffers and closes the speaker.
    void reset();
    void close();

    int writePos = 0;  // next buffer to fill, 0..23

    // For tests: the buffers the device still holds.
    int busyBuffers() const;
    // For figures, counted from the voice start: the frames the full ring turned away (each with
    // the rest of its datagram), and the silences put ahead of a frame.
    int droppedFrames() const { return droppedFrames_; }
    int primings() const { return primings_; }

private:
    void queueNext();

    platform::WaveOutput& output_;
    EchoCanceller& canceller_;
    platform::Clock& clock_;
    // Allocated once with the phone and reused by every call.
    std::array<platform::WaveHeader, bufferCount> headers_;
    std::array<std::array<std::int16_t, samplesPerFrame>, bufferCount> buffers_{};
    int droppedFrames_ = 0;
    int primings_ = 0;
};

}  // namespace zundial::voice
