// The speech the tests say into the phone, and how closely what comes out follows it.
#pragma once

#include <cstdint>
#include <vector>

namespace zundial::test {

// tests/data/speech8k.raw: 8000 Hz mono 16-bit samples.
std::vector<std::int16_t> loadSpeech();
// Any such file: raw 8000 Hz mono 16-bit little-endian samples.
std::vector<std::int16_t> loadRaw(const char* path);

// The test speech without the pauses between its words: a voice detector hears speech
// throughout, so the phone sends a datagram every 20 ms from the first word to the last.
std::vector<std::int16_t> speechWithoutPauses();

// `times` copies of `speech`, `pauseMs` of silence between them.
std::vector<std::int16_t> repeated(const std::vector<std::int16_t>& speech, int times, int pauseMs);

// The loudness of each 10 ms of a signal.
std::vector<double> envelope(const std::vector<std::int16_t>& samples);

// The best correlation of the two envelopes over delays of `output` behind `input` from 0 to
// maxDelayFrames (10 ms each); `delayFrames` gets the delay that gave it.
double envelopeCorrelation(const std::vector<std::int16_t>& input,
                           const std::vector<std::int16_t>& output, int maxDelayFrames,
                           int* delayFrames = nullptr);

// The same, one window of `windowFrames` at a time, each with the delay that suits it best: for
// a path whose delay changes from one burst of speech to the next. The mean over the windows
// that hold speech.
double windowedEnvelopeCorrelation(const std::vector<std::int16_t>& input,
                                   const std::vector<std::int16_t>& output, int windowFrames,
                                   int maxDelayFrames);

}  // namespace zundial::test
