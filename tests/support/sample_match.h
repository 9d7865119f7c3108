// Whether a recording holds given samples, sample for sample, as far as a sound server keeps
// them. PulseAudio passes 8000 Hz samples through untouched. PipeWire runs its whole graph at
// 48000 Hz: the samples come back resampled, smoothed above 3000 Hz and, on some paths, late by
// a fraction of a sample (a whole sample at 48000 Hz). So both sides are compared below
// 3000 Hz, where they agree to 45 dB and more (measured), the said side delayed by each such
// fraction in turn; a sample lost, doubled or out of place still shows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zundial::test {

// The samples with what lies above 3000 Hz taken out.
std::vector<double> telephoneBand(const std::vector<std::int16_t>& samples);

// The forms in which a server may give back `said`: through telephoneBand and late by 0, 1/6
// ... 5/6 of a sample.
std::vector<std::vector<double>> heardForms(const std::vector<std::int16_t>& said);

// Whether `count` samples of `heard` from `heardAt` follow those of `said` from `saidAt`: the
// difference 30 dB below the said samples (or nearly nothing, where they are silence). `heard`
// taken through telephoneBand, `said` one of its heardForms; false past the end of either.
bool followsClosely(const std::vector<double>& heard, std::size_t heardAt,
                    const std::vector<double>& said, std::size_t saidAt, std::size_t count);

// Where `pattern` occurs in `samples`, each occurrence closely followed (but for its first and
// last 2 ms, where the recording's neighbouring samples show through the filter).
std::vector<std::size_t> closeOccurrences(const std::vector<std::int16_t>& samples,
                                          const std::vector<std::int16_t>& pattern);

// How many samples of `said`, from its first sound on, `heard` holds in their order, 10 ms at a
// time; gaps in `heard` (a stalled server plays silence) are stepped over.
std::size_t samplesFollowed(const std::vector<std::int16_t>& heard,
                            const std::vector<std::int16_t>& said);

}  // namespace zundial::test
