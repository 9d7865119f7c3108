#include "platform/random_generator.h"

namespace zundial::platform {

int RandomGenerator::next() {
    // The classic linear congruential generator of the C runtime, whose 15-bit results keep the
    // scramble's second header byte at 127 or less.
    std::uint32_t state = state_.load(std::memory_order_relaxed);
    std::uint32_t advanced;
    do {
        advanced = state * 214013u + 2531011u;
    } while (!state_.compare_exchange_weak(state, advanced, std::memory_order_relaxed));
    return static_cast<int>((advanced >> 16) & 0x7FFF);
}

}  // namespace zundial::platform
