// The speaker on PulseAudio. Written buffers are appended to a playback stream in order; each
// is marked done once the server has taken all its bytes, which happens at the pace the server
// asks for data, so the application's buffers stay busy until they are about to play.
#pragma once

#include <atomic>
#include <memory>

#include "platform/pulse/header_queue.h"
#include "platform/pulse/pulse_context.h"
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

private:
    static void onWritable(pa_stream* stream, std::size_t bytes, void* self);
    void feed();

    std::shared_ptr<PulseContext> context_;
    std::atomic<bool> open_{false};
    // Under the main loop lock.
    pa_stream* stream_ = nullptr;
    HeaderQueue queue_;
};

}  // namespace zundial::platform
