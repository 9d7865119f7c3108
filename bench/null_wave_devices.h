// Sound devices that take buffers and give them back at once: the per-frame work of the phone
// measured without a sound server.
#pragma once

#include "platform/wave_device.h"

namespace zundial::bench {

// Answers every call with WaveOk but never fills a buffer or marks one done, so no recorded frames
// ever come back; only open and close change its state.
class NullWaveInput final : public platform::WaveInput {
public:
    std::vector<std::u16string> deviceNames() override { return {u"null"}; }
    int open(int, platform::WaveInputClient&) override {
        open_ = true;
        return platform::WaveOk;
    }
    bool isOpen() const override { return open_; }
    int prepareHeader(platform::WaveHeader& h) override {
        // Marks the header as prepared so that code checking that flag goes ahead.
        h.flags |= platform::WhdrPrepared;
        return platform::WaveOk;
    }
    int unprepareHeader(platform::WaveHeader&) override { return platform::WaveOk; }
    int addBuffer(platform::WaveHeader&) override { return platform::WaveOk; }
    int start() override { return platform::WaveOk; }
    int reset() override { return platform::WaveOk; }
    int close() override {
        open_ = false;
        return platform::WaveOk;
    }

private:
    // Set only by open and cleared only by close; reset leaves it as it is.
    bool open_ = false;
};

// Lets the phone's playback path run at full speed with no device behind it, as its own per-frame
// cost is all that is measured.
class NullWaveOutput final : public platform::WaveOutput {
public:
    std::vector<std::u16string> deviceNames() override { return {u"null"}; }
    int open(int) override {
        open_ = true;
        return platform::WaveOk;
    }
    bool isOpen() const override { return open_; }
    int prepareHeader(platform::WaveHeader& h) override {
        h.flags |= platform::WhdrPrepared;
        return platform::WaveOk;
    }
    int unprepareHeader(platform::WaveHeader&) override { return platform::WaveOk; }
    // Played at once.
    int write(platform::WaveHeader& h) override {
        // The done flag is set before write returns, so the caller has its buffer back at once and
        // never waits for any playback time.
        h.flags |= platform::WhdrDone;
        return platform::WaveOk;
    }
    int reset() override { return platform::WaveOk; }
    int close() override {
        open_ = false;
        return platform::WaveOk;
    }
    int setVolume(std::uint32_t) override { return platform::WaveOk; }

private:
    bool open_ = false;
};

}  // namespace zundial::bench
