// What the speaker was given, on its way to the echo canceller: a single-producer,
// single-consumer ring of 10 ms frames. The window thread pushes each buffer it hands the
// speaker; the capture thread takes them before it cleans the next captured buffer. No locks,
// nothing allocated after construction.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "voice/speech_codec.h"

namespace zundial::voice {

class FarEndQueue {
public:
    // 320 ms: more than the playback ring holds, so that a full ring never loses the far end.
    static constexpr std::uint32_t capacity = 32;

    // Window thread. False when the capture thread has fallen that far behind (capture stopped):
    // the frame is not kept.
    bool push(const std::int16_t* samples) {
        const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= capacity) {
            return false;
        }
        std::memcpy(frames_[tail % capacity].data(), samples, sizeof(Frame));
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Capture thread. Null when empty; otherwise the oldest frame, valid until release().
    const std::int16_t* front() const {
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return nullptr;
        }
        return frames_[head % capacity].data();
    }
    void pop() {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Window thread, while capture is stopped: empty again.
    void clear() { head_.store(tail_.load(std::memory_order_relaxed), std::memory_order_release); }

private:
    using Frame = std::array<std::int16_t, samplesPerFrame>;
    std::array<Frame, capacity> frames_{};
    std::atomic<std::uint32_t> head_{0};  // written by the capture thread
    std::atomic<std::uint32_t> tail_{0};  // written by the window thread
};

}  // namespace zundial::voice
