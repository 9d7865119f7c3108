// Sound in 10 ms buffers during a call. Capture: 8 buffers cycle through the capture device;
// each filled one is encoded and handed to the voice stream on the sound system's thread, then
// given back to the device. Playback: a ring of 24 buffers that the window thread keeps filled
// with received frames, without ever waiting for the device; when the ring runs nearly dry,
// 100 ms of silence go in first as a cushion against jitter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/wave_device.h"
#include "protocol/call_state.h"
#include "settings/phone_settings.h"
#include "voice/call_audio.h"
#include "voice/speech_codec.h"

namespace zundial::voice {

class VoiceStream;

class WaveAudio final : public platform::WaveInputClient {
public:
    static constexpr int captureBufferCount = 8;
    static constexpr int playbackBufferCount = 24;
    static constexpr int bufferBytes = 160;  // 80 samples, 10 ms
    // The ring takes a frame while fewer than this many of its buffers are busy: one stays free.
    static constexpr int fullRing = playbackBufferCount - 1;
    // With fewer busy buffers than this the ring has nearly run dry, and is primed with silence.
    static constexpr int nearlyDry = 3;
    static constexpr int primingBuffers = 10;  // 100 ms

    WaveAudio(platform::WaveInput& input, platform::WaveOutput& output,
              const settings::PhoneSettings& settings, const protocol::CallState& callState,
              SpeechCodec& codec, VoiceStream& stream, platform::MessageBox& messageBox,
              platform::Clock& clock);

    // Window thread. Opens the microphone, then the speaker, and prepares their buffers. A
    // microphone that fails is told with a message box; a speaker that fails leaves the
    // microphone open for the next call.
    DeviceOpening openWaveDevices();
    bool captureDeviceOpen() const { return input_.isOpen(); }
    // Window thread, at voice start: all capture buffers to the device, all playback buffers
    // free, capture started. False (after telling the user) when capture cannot start.
    bool startCapture();
    // Sound system's thread: one filled capture buffer.
    void onCaptureBuffer(platform::WaveHeader& header) override;

    // Window thread: whether a received frame may go on; primes the ring with silence when it
    // has nearly run dry.
    bool admitPlaybackFrame();
    // Window thread: decodes the frame into the next playback buffer and queues it; false when
    // that buffer is still busy. A null frame is one that was lost: the codec conceals it.
    bool playFrame(const std::uint8_t* frame);

    // Window thread, the call state already idle: lets capture drain, resets both devices,
    // closes the voice socket and both devices.
    void releaseAudio();
    // Unprepares the buffers of the speaker, then of the microphone, and closes them.
    void closeWaveDevices();

    int playbackWritePos = 0;  // next playback buffer to fill, 0..23

    // For tests: the playback buffers the device still holds.
    int busyPlaybackBuffers() const;
    // For figures, counted from the voice start, window thread: the frames the full ring turned
    // away (each with the rest of its datagram), and the silences put ahead of a frame.
    int droppedFrames() const { return droppedFrames_; }
    int primings() const { return primings_; }

private:
    void closePlayback();
    void closeCapture();
    void queueSilence();

    platform::WaveInput& input_;
    platform::WaveOutput& output_;
    const settings::PhoneSettings& settings_;
    const protocol::CallState& callState_;
    SpeechCodec& codec_;
    VoiceStream& stream_;
    platform::MessageBox& messageBox_;
    platform::Clock& clock_;

    // Allocated once with the phone and reused by every call.
    std::array<platform::WaveHeader, captureBufferCount> captureHeaders_;
    std::array<std::array<std::uint8_t, bufferBytes>, captureBufferCount> captureBuffers_{};
    std::array<platform::WaveHeader, playbackBufferCount> playbackHeaders_;
    std::array<std::array<std::uint8_t, bufferBytes>, playbackBufferCount> playbackBuffers_{};
    // Capture thread only.
    EncodedFrame encoded_;
    // Window thread only.
    int droppedFrames_ = 0;
    int primings_ = 0;
};

}  // namespace zundial::voice
