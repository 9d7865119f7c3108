// The speaker on PulseAudio. Written buffers go to a playback stream at once, in order; each is
// marked done once it has been heard, so the application's count of busy buffers is what the
// listener has still to hear.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/pulse/heard_position.h"
#include "platform/pulse/mainloop_alarm.h"
#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_default_follower.h"
#include "platform/wave_device.h"

namespace zundial::platform {

class PulseWaveOutput final : public WaveOutput {
public:
    // On the process's shared connection.
    PulseWaveOutput();
    explicit PulseWaveOutput(std::shared_ptr<PulseContext> context);
    // Closes the device if it is still open, without touching the buffers still queued.
    ~PulseWaveOutput() override;
    PulseWaveOutput(const PulseWaveOutput&) = delete;
    PulseWaveOutput& operator=(const PulseWaveOutput&) = delete;

    // Application threads. open waits (bounded) for the server; write only takes the main loop
    // lock and never waits for the server.
    std::vector<std::u16string> deviceNames() override;
    int open(int device) override;
    bool isOpen() const override { return open_.load(); }
    int prepareHeader(WaveHeader& header) override;
    int unprepareHeader(WaveHeader& header) override;
    int write(WaveHeader& header) override;
    int reset() override;
    int close() override;
    // Window thread; waits (bounded) for the server.
    int setVolume(std::uint32_t volume) override;

private:
    // A written buffer and where its last byte lies in the stream.
    struct Playing {
        WaveHeader* header;
        std::int64_t end;
    };
    static constexpr std::size_t playingCapacity = 64;

    static void onStarted(pa_stream* stream, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onTiming(pa_stream* stream, int success, void* self);
    static void onHeardDue(void* self);
    std::int64_t nowUsec() const;
    void markHeard();
    void armHeardTimer();
    void dropTimingRequest();
    void finishAll();

    std::shared_ptr<PulseContext> context_;
    PulseDefaultFollower follower_{*context_};  // device 0 only
    std::atomic<bool> open_{false};
    // Under the main loop lock.
    pa_stream* stream_ = nullptr;
    std::optional<MainloopAlarm> heardAlarm_;  // when the oldest busy buffer will have been heard
    // The sink latency asked for at the latest start. Cancelled when the stream goes: the server
    // can answer it after the stream is closed (the stream lingers in libpulse until the server
    // confirms its end), and its callback must not reach an output that is gone.
    pa_operation* timingRequest_ = nullptr;
    std::int64_t writeOffset_ = 0;  // stream bytes written so far
    HeardPosition heard_;
    std::array<Playing, playingCapacity> playing_{};
    std::size_t playingHead_ = 0;
    std::size_t playingCount_ = 0;
};

}  // namespace zundial::platform
