// The process-wide pseudo-random generator: values 0..32767, seeded once from the time of day.
// It draws the server entry, the scramble headers and the filler lengths. Both the window
// thread and the capture thread draw from it, so its state is atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace zundial::platform {

class RandomGenerator {
public:
    static constexpr int Max = 32767;

    void seed(std::uint32_t seed) { state_.store(seed, std::memory_order_relaxed); }
    // Any thread.
    int next();

private:
    std::atomic<std::uint32_t> state_{1};
};

}  // namespace zundial::platform
