// Wave devices for tests, on the virtual clock: every 10 ms the capture device fills its oldest
// queued buffer from a sample source and hands it to the client, and the playback device plays
// its oldest queued buffer into a sample sink. The clock's thread is the "sound system's thread".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/virtual_clock.h"
#include "platform/wave_device.h"

namespace zundial::platform {

class FakeWaveInput final : public WaveInput, private TimerSink {
public:
    explicit FakeWaveInput(VirtualClock& clock) : clock_(clock) { queue_.reserve(64); }
    ~FakeWaveInput() override { clock_.killDeviceTimer(this); }

    std::vector<std::u16string> deviceNames() override { return names; }
    int open(int device, WaveInputClient& client) override;
    bool isOpen() const override { return open_; }
    int prepareHeader(WaveHeader& header) override;
    int unprepareHeader(WaveHeader& header) override;
    int addBuffer(WaveHeader& header) override;
    int start() override;
    int reset() override;
    int close() override;

    // Test side.
    std::vector<std::u16string> names{u"Fake Microphone"};
    bool failOpen = false;
    bool failStart = false;
    // Injected faults: each count makes that many of the next calls fail, then runs out.
    int failOpens = 0;
    int failStarts = 0;
    int failAddBuffers = 0;  // the buffer is not queued
    int failResets = 0;      // nothing is taken back
    // The sound server has gone away: nothing opens, starts or queues, and an open device
    // captures nothing until it comes back.
    bool soundServerGone = false;
    std::vector<std::int16_t> source;  // what the microphone hears; silence after its end
    bool loopSource = false;           // or the source again from its start, without end
    std::size_t sourcePosition = 0;
    std::size_t queued() const { return queue_.size(); }
    std::vector<std::string>* trace = nullptr;  // shared with other fakes for the order of steps

private:
    void onTimer(int id) override;
    void note(const std::string& step);

    VirtualClock& clock_;
    WaveInputClient* client_ = nullptr;
    bool open_ = false;
    bool started_ = false;
    // Oldest first, with room for more than any client queues: queueing allocates nothing.
    std::vector<WaveHeader*> queue_;
};

class FakeWaveOutput final : public WaveOutput, private TimerSink {
public:
    explicit FakeWaveOutput(VirtualClock& clock) : clock_(clock) { queue_.reserve(64); }
    ~FakeWaveOutput() override { clock_.killDeviceTimer(this); }

    std::vector<std::u16string> deviceNames() override { return names; }
    int open(int device) override;
    bool isOpen() const override { return open_; }
    int prepareHeader(WaveHeader& header) override;
    int unprepareHeader(WaveHeader& header) override;
    int write(WaveHeader& header) override;
    int reset() override;
    int close() override;
    int setVolume(std::uint32_t word) override {
        volume = word;
        ++volumeChanges;
        return WaveOk;
    }

    // Test side.
    std::vector<std::u16string> names{u"Fake Speaker"};
    std::uint32_t volume = 0xFFFFFFFF;
    int volumeChanges = 0;
    bool failOpen = false;
    // Injected faults, as for the capture device.
    int failOpens = 0;
    int failWrites = 0;  // the buffer is not queued and keeps its flags
    int failResets = 0;  // nothing is taken back
    // Nothing opens or queues, and an open device plays nothing until the server comes back.
    bool soundServerGone = false;
    bool paused = false;  // while set, nothing plays and queued buffers stay busy
    // What the speaker gave out, 10 ms at a time while open, silence where nothing was queued.
    // A long call turns the record off: 8 hours of it would take 460 MB.
    std::vector<std::int16_t> played;
    bool keepPlayed = true;
    std::size_t queued() const { return queue_.size(); }
    std::vector<std::string>* trace = nullptr;

private:
    void onTimer(int id) override;
    void note(const std::string& step);

    VirtualClock& clock_;
    bool open_ = false;
    // Oldest first, with room for more than any client queues: queueing allocates nothing.
    std::vector<WaveHeader*> queue_;
};

}  // namespace zundial::platform
