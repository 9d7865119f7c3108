/*
 * Ring of header pointers: push doubles the ring when it is full, and pop advances the head and
 * resets the fill offset.
 */
#include "platform/pulse/header_queue.h"

#include "platform/pulse/wave_header_flags.h"

namespace zundial::platform {

void HeaderQueue::push(WaveHeader& header) {
    if (count_ == slots_.size()) {
        // Unrolls the live entries, oldest first, into slots 0..count-1 of the doubled ring.
        std::vector<WaveHeader*> larger(slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) {
            larger[i] = slots_[(head_ + i) % slots_.size()];
        }
        slots_.swap(larger);
        head_ = 0;
    }
    slots_[(head_ + count_) % slots_.size()] = &header;
    ++count_;
}

WaveHeader& HeaderQueue::pop() {
    WaveHeader& header = *slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    frontOffset = 0;
    return header;
}

void HeaderQueue::finishAll() {
    while (!empty()) {
        markDone(pop());
    }
}

}  // namespace zundial::platform
