// The microphone on PulseAudio. Queued buffers are filled from a record stream in order and
// handed to the client one by one on the sound system's thread (the PulseAudio main loop).
#pragma once

#include <atomic>
#include <memory>

#include "platform/pulse/header_queue.h"
#include "platform/pulse/pulse_context.h"
#include "platform/pulse/pulse_default_follower.h"
#include "platform/wave_device.h"

namespace zundial::platform {

class PulseWaveInput final : public WaveInput {
public:
    // On the process's shared connection.
    PulseWaveInput();
    explicit PulseWaveInput(std::shared_ptr<PulseContext> context);
    // Closes the device if it is still open, without touching the buffers still queued.
    ~PulseWaveInput() override;
    PulseWaveInput(const PulseWaveInput&) = delete;
    PulseWaveInput& operator=(const PulseWaveInput&) = delete;

    // deviceNames, open, start, reset and close run on an application thread, never inside the
    // client's callback: they take the main loop lock, and open waits (bounded) for the server.
    std::vector<std::u16string> deviceNames() override;
    int open(int device, WaveInputClient& client) override;
    bool isOpen() const override { return open_.load(); }
    int prepareHeader(WaveHeader& header) override;
    int unprepareHeader(WaveHeader& header) override;
    // Any thread; inside the client's callback it runs without taking the lock (already held).
    int addBuffer(WaveHeader& header) override;
    int start() override;
    int reset() override;
    int close() override;

private:
    static void onReadable(pa_stream* stream, std::size_t bytes, void* self);
    void fill(const std::uint8_t* data, std::size_t bytes);

    std::shared_ptr<PulseContext> context_;
    PulseDefaultFollower follower_{*context_};  // device 0 only
    std::atomic<bool> open_{false};
    // Under the main loop lock.
    pa_stream* stream_ = nullptr;
    WaveInputClient* client_ = nullptr;
    HeaderQueue queue_;
};

}  // namespace zundial::platform
