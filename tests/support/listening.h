// Listening to a call as a person would: the mouth (what was said into the microphone) and the
// ear (what the speaker played) recorded on one clock, followed along the time line. Where the
// mouth speaks, the ear must follow it at a steady delay and without holes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zundial::test {

struct DelayPoint {
    double atSeconds;  // the middle of the stretch of mouth it was measured on
    double delayMs;    // how much later the ear played it
};

// A stretch of at least `minHoleMs` where the mouth spoke and the ear, at the delay of the
// moment, played next to nothing.
struct Hole {
    double atSeconds;  // on the mouth's time line
    int lengthMs;
};

struct Listening {
    std::vector<DelayPoint> delays;
    std::vector<Hole> holes;
    double speechSeconds = 0;  // how much of the mouth was speech

    bool heardAnything() const { return !delays.empty(); }
    double firstDelayMs() const;
    double lastDelayMs() const;
    double medianDelayMs() const;
    double minDelayMs() const;
    double maxDelayMs() const;
    // Every delay lies within this of the median.
    double spreadMs() const;
    // One line of figures, and the delay track.
    std::string summary() const;
};

inline constexpr int minHoleMs = 30;

// `mouth` and `ear`: 8000 Hz samples on one clock. The ear is searched up to `maxDelayMs` behind
// the mouth.
Listening listenTo(const std::vector<std::int16_t>& mouth, const std::vector<std::int16_t>& ear,
                   int maxDelayMs = 600);

// Takes each lone point of the delay track that lies off both its neighbours, while they lie
// close to each other, for a false match, and puts it between them (listenTo does this).
void smoothFalseMatches(std::vector<DelayPoint>& delays);

// A recording of two channels interleaved, split into one of them.
std::vector<std::int16_t> channelOf(const std::vector<std::int16_t>& interleaved, int channel,
                                    int channels = 2);

}  // namespace zundial::test
