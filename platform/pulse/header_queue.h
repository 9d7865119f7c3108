// The headers a device holds, oldest first, with how far the oldest has been filled or played.
// A ring that only grows (by doubling): once it has held as many headers as the application
// ever queues, queueing and finishing headers allocate nothing. Not locked: the device guards
// it with the main loop lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wave_device.h"

namespace zundial::platform {

class HeaderQueue {
public:
    HeaderQueue() : slots_(initialCapacity) {}

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    WaveHeader& front() const { return *slots_[head_]; }
    // Bytes of the front header already moved.
    std::uint32_t frontOffset = 0;

    void push(WaveHeader& header);
    // Removes the front header and starts the next at its first byte.
    WaveHeader& pop();
    // Marks every header done, oldest first, and empties the queue.
    void finishAll();
    // Empties the queue without touching the headers.
    void clear() {
        head_ = 0;
        count_ = 0;
        frontOffset = 0;
    }

private:
    static constexpr std::size_t initialCapacity = 32;

    std::vector<WaveHeader*> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace zundial::platform
