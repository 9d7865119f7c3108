#include "tests/support/sample_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zundial::test {
namespace {

constexpr std::size_t chunk = 80;  // 10 ms
constexpr int filterHalf = 15;     // taps on either side of the filter's middle
// Far enough for any gap a stalled server leaves.
constexpr std::size_t longestGap = 8000;

// A windowed-sinc low-pass filter, 31 taps, cut off at 3000 Hz of 8000 Hz, that also delays by
// `delay` (0 to 1) of a sample.
std::vector<double> lowPassTaps(double delay) {
    constexpr int half = filterHalf;
    constexpr double cutoff = 3000.0 / 8000.0;
    std::vector<double> taps;
    for (int k = -half; k <= half; ++k) {
        double t = k - delay;
        double ideal = t == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * t) / (M_PI * t);
        taps.push_back(ideal * (0.54 + 0.46 * std::cos(M_PI * t / (half + 1))));
    }
    return taps;
}

std::vector<double> filtered(const std::vector<std::int16_t>& samples,
                             const std::vector<double>& taps) {
    const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(taps.size() / 2);
    const auto size = static_cast<std::ptrdiff_t>(samples.size());
    std::vector<double> out(samples.size(), 0.0);
    for (std::ptrdiff_t i = 0; i < size; ++i) {
        double sum = 0;
        for (std::ptrdiff_t k = -half; k <= half; ++k) {
            if (i - k >= 0 && i - k < size) {
                sum += taps[static_cast<std::size_t>(k + half)] * samples[std::size_t(i - k)];
            }
        }
        out[std::size_t(i)] = sum;
    }
    return out;
}

std::size_t firstSound(const std::vector<std::int16_t>& samples) {
    std::size_t at = 0;
    while (at < samples.size() && std::abs(samples[at]) < 100) {
        ++at;
    }
    return at;
}

}  // namespace

std::vector<double> telephoneBand(const std::vector<std::int16_t>& samples) {
    static const std::vector<double> taps = lowPassTaps(0);
    return filtered(samples, taps);
}

std::vector<std::vector<double>> heardForms(const std::vector<std::int16_t>& said) {
    std::vector<std::vector<double>> forms;
    for (int sixths = 0; sixths < 6; ++sixths) {
        forms.push_back(filtered(said, lowPassTaps(sixths / 6.0)));
    }
    return forms;
}

bool followsClosely(const std::vector<double>& heard, std::size_t heardAt,
                    const std::vector<double>& said, std::size_t saidAt, std::size_t count) {
    if (heardAt + count > heard.size() || saidAt + count > said.size()) {
        return false;
    }
    // Silence must stay within a few steps of silence: the floor counts as a signal of 30.
    double signal = 30.0 * 30.0 * double(count);
    double difference = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double s = said[saidAt + i], d = heard[heardAt + i] - s;
        signal += s * s;
        difference += d * d;
    }
    return difference <= signal / 1000;  // 30 dB
}

std::vector<std::size_t> closeOccurrences(const std::vector<std::int16_t>& samples,
                                          const std::vector<std::int16_t>& pattern) {
    std::vector<double> heard = telephoneBand(samples);
    std::vector<std::vector<double>> forms = heardForms(pattern);
    // The filter sees the pattern alone but the recording with what comes before and after:
    // their first and last few filtered samples differ, so only the middle is compared.
    const std::size_t edge = filterHalf;
    if (pattern.size() <= 2 * edge + chunk) {
        return {};
    }
    const std::size_t middle = pattern.size() - 2 * edge;
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + pattern.size() <= samples.size();) {
        // The first 10 ms rule out nearly every place; then the whole pattern.
        bool close = std::any_of(forms.begin(), forms.end(), [&](const std::vector<double>& said) {
            return followsClosely(heard, at + edge, said, edge, chunk) &&
                   followsClosely(heard, at + edge, said, edge, middle);
        });
        if (close) {
            found.push_back(at);
            at += pattern.size();
        } else {
            ++at;
        }
    }
    return found;
}

std::size_t samplesFollowed(const std::vector<std::int16_t>& heardSamples,
                            const std::vector<std::int16_t>& saidSamples) {
    std::vector<double> heard = telephoneBand(heardSamples);
    std::vector<std::vector<double>> forms = heardForms(saidSamples);
    const std::vector<double>* said = &forms.front();
    std::size_t saidAt = firstSound(saidSamples);
    // Where the first sound was heard, and in which form; later resumptions keep the form.
    std::size_t heardAt = 0;
    auto resume = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to && at + chunk <= heard.size(); ++at) {
            if (followsClosely(heard, at, *said, saidAt, 2 * chunk)) {
                heardAt = at;
                return true;
            }
        }
        return false;
    };
    auto found = std::find_if(forms.begin(), forms.end(), [&](const std::vector<double>& form) {
        said = &form;
        return resume(0, heard.size());
    });
    if (found == forms.end()) {
        return 0;
    }
    std::size_t followed = 0;
    while (saidAt + chunk <= said->size()) {
        if (followsClosely(heard, heardAt, *said, saidAt, chunk)) {
            followed += chunk;
            heardAt += chunk;
            saidAt += chunk;
            continue;
        }
        // A gap, or the end of what was heard: this 10 ms does not count, the rest may.
        saidAt += chunk;
        if (!resume(heardAt, heardAt + longestGap)) {
            break;
        }
    }
    return followed;
}

}  // namespace zundial::test
