// Wave devices in the manner of the platform's wave audio: 8000 Hz mono 16-bit PCM moved in
// buffers that the application owns. A buffer is described by a header whose flags tell the
// application when the device is done with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zundial::platform {

// Header flags.
inline constexpr std::uint32_t WhdrDone = 0x01;      // the device has finished with the buffer
inline constexpr std::uint32_t WhdrPrepared = 0x02;  // prepared for the device
inline constexpr std::uint32_t WhdrInQueue = 0x10;   // queued in the device

// Results.
inline constexpr int WaveOk = 0;
inline constexpr int WaveError = 1;
inline constexpr int WaveBadDevice = 2;
inline constexpr int WaveInvalidHandle = 5;  // the device is not open
inline constexpr int WaveUnprepared = 34;    // the header was not prepared
inline constexpr int WaveStillPlaying = 33;  // the header is still queued

inline constexpr int waveSampleRate = 8000;

struct WaveHeader {
    std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    // Set by the device on its own thread, read by the application on its thread.
    std::atomic<std::uint32_t> flags{0};
};

class WaveInputClient {
public:
    // The sound system's thread: a queued buffer has been filled (its done flag is set).
    virtual void onCaptureBuffer(WaveHeader& header) = 0;

protected:
    ~WaveInputClient() = default;
};

// A capture device. Opened by index in the list of capture devices; buffers are queued with
// addBuffer and come back, filled, through the client's callback once capture is started.
class WaveInput {
public:
    virtual ~WaveInput() = default;
    // The capture devices' descriptions, in the sound system's order.
    virtual std::vector<std::u16string> deviceNames() = 0;
    virtual int open(int device, WaveInputClient& client) = 0;
    // Any thread.
    virtual bool isOpen() const = 0;
    virtual int prepareHeader(WaveHeader& header) = 0;
    // WaveStillPlaying while the buffer is queued.
    virtual int unprepareHeader(WaveHeader& header) = 0;
    // Any thread, the client's callback included.
    virtual int addBuffer(WaveHeader& header) = 0;
    virtual int start() = 0;
    // Stops capture; every queued buffer is marked done and taken back, without a callback. The
    // one being filled tells in bytesRecorded how much it got, the others 0.
    virtual int reset() = 0;
    virtual int close() = 0;
};

// A playback device. Written buffers play in order; each is marked done once the sound system
// has taken it.
class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    virtual std::vector<std::u16string> deviceNames() = 0;
    virtual int open(int device) = 0;
    virtual bool isOpen() const = 0;
    virtual int prepareHeader(WaveHeader& header) = 0;
    virtual int unprepareHeader(WaveHeader& header) = 0;
    // Clears the done flag and queues the buffer.
    virtual int write(WaveHeader& header) = 0;
    // Stops playback; every queued buffer is marked done.
    virtual int reset() = 0;
    virtual int close() = 0;
    // The volume the phone plays at, left level in the low word and right in the high word
    // (0..65535 each; a mono device takes the low word). It holds for the open stream, if any,
    // and for the ones opened after it, whether or not the device is open now.
    virtual int setVolume(std::uint32_t volume) = 0;
};

}  // namespace zundial::platform
