#include "voice/wave_audio.h"

#include <cstring>

#include "voice/voice_stream.h"

namespace zundial::voice {
namespace {

// The microphone's pause before the speaker opens.
constexpr int settleAfterMicrophoneMs = 50;
// At release: long enough for the capture thread to have seen the idle state and stopped giving
// buffers back, so the pool drains before the microphone is reset; then the speaker's turn.
constexpr int captureDrainMs = 200;
constexpr int playbackDrainMs = 25;
// A buffer a device still holds: reset the device again, wait, ask again.
constexpr int stillBusyRetryMs = 50;

}  // namespace

using platform::WhdrDone;
using platform::WhdrPrepared;

WaveAudio::WaveAudio(platform::WaveInput& input, platform::WaveOutput& output,
                     const settings::PhoneSettings& settings, const protocol::CallState& callState,
                     SpeechCodec& codec, VoiceStream& stream, platform::MessageBox& messageBox,
                     platform::Clock& clock)
    : input_(input),
      output_(output),
      settings_(settings),
      callState_(callState),
      codec_(codec),
      stream_(stream),
      messageBox_(messageBox),
      clock_(clock) {
    // Every header points at its buffer from the start, whether or not its device ever opens: a
    // call without a speaker still decodes what arrives into the ring, which simply never plays.
    for (int i = 0; i < captureBufferCount; ++i) {
        captureHeaders_[i].data = captureBuffers_[i].data();
        captureHeaders_[i].bufferLength = bufferBytes;
    }
    for (int i = 0; i < playbackBufferCount; ++i) {
        playbackHeaders_[i].data = playbackBuffers_[i].data();
        playbackHeaders_[i].bufferLength = bufferBytes;
    }
}

DeviceOpening WaveAudio::openWaveDevices() {
    if (input_.open(settings_.micDevice, *this) != platform::WaveOk) {
        messageBox_.showMessage(u"Error in input device opening");
        return DeviceOpening::MicrophoneFailed;
    }
    for (int i = 0; i < captureBufferCount; ++i) {
        platform::WaveHeader& header = captureHeaders_[i];
        header.data = captureBuffers_[i].data();
        header.bufferLength = bufferBytes;
        header.flags = 0;
        input_.prepareHeader(header);
    }
    clock_.sleepMs(settleAfterMicrophoneMs);
    if (output_.open(settings_.speakerDevice) != platform::WaveOk) {
        // The microphone stays open: the next call goes ahead without a speaker.
        return DeviceOpening::SpeakerFailed;
    }
    for (int i = 0; i < playbackBufferCount; ++i) {
        platform::WaveHeader& header = playbackHeaders_[i];
        header.data = playbackBuffers_[i].data();
        header.bufferLength = bufferBytes;
        header.flags = 0;
        output_.prepareHeader(header);
    }
    return DeviceOpening::Opened;
}

bool WaveAudio::startCapture() {
    for (platform::WaveHeader& header : captureHeaders_) {
        input_.addBuffer(header);
    }
    for (platform::WaveHeader& header : playbackHeaders_) {
        header.flags = WhdrDone | WhdrPrepared;
    }
    playbackWritePos = 0;
    droppedFrames_ = 0;
    primings_ = 0;
    if (input_.start() != platform::WaveOk) {
        // The device is closed, not only forgotten, so that no call leaves it open.
        input_.reset();
        closeCapture();
        messageBox_.showMessage(u"Error: waveInStart");
        return false;
    }
    return true;
}

void WaveAudio::onCaptureBuffer(platform::WaveHeader& header) {
    std::int32_t state = callState_.load(std::memory_order_acquire);
    if (state == protocol::CallIdle || state == protocol::CallClosingDown) {
        return;  // not handed back: capture runs dry and stays stopped until the next call
    }
    std::uint8_t* frameArea = stream_.beginCapturedFrame();
    std::int16_t samples[samplesPerFrame];
    std::memcpy(samples, header.data, sizeof samples);  // all 160 bytes, whatever was recorded
    codec_.encodeSpeechFrame(samples, encoded_);
    int packed = SpeechCodec::packSpeechFrame(encoded_, frameArea);
    input_.addBuffer(header);
    stream_.finishCapturedFrame(packed);
}

int WaveAudio::busyPlaybackBuffers() const {
    int busy = 0;
    for (const platform::WaveHeader& header : playbackHeaders_) {
        if (!(header.flags.load(std::memory_order_acquire) & WhdrDone)) {
            ++busy;
        }
    }
    return busy;
}

bool WaveAudio::admitPlaybackFrame() {
    int busy = busyPlaybackBuffers();
    if (busy >= fullRing) {
        ++droppedFrames_;
        return false;
    }
    if (busy >= nearlyDry) {
        return true;
    }
    // Nearly dry: 100 ms of silence ahead of the frame.
    ++primings_;
    for (int i = 0; i < primingBuffers; ++i) {
        platform::WaveHeader& header = playbackHeaders_[playbackWritePos];
        if (!(header.flags.load(std::memory_order_acquire) & WhdrDone)) {
            ++droppedFrames_;
            return false;
        }
        std::memset(header.data, 0, bufferBytes);
        output_.write(header);
        playbackWritePos = (playbackWritePos + 1) % playbackBufferCount;
    }
    return true;
}

bool WaveAudio::playFrame(const std::uint8_t* frame) {
    platform::WaveHeader& header = playbackHeaders_[playbackWritePos];
    if (!(header.flags.load(std::memory_order_acquire) & WhdrDone)) {
        ++droppedFrames_;
        return false;
    }
    std::int16_t samples[samplesPerFrame];
    if (frame != nullptr) {
        codec_.decodeSpeechFrame(frame, samples);
    } else {
        codec_.concealLostFrame(samples);
    }
    std::memcpy(header.data, samples, bufferBytes);
    output_.write(header);
    playbackWritePos = (playbackWritePos + 1) % playbackBufferCount;
    return true;
}

void WaveAudio::releaseAudio() {
    // The capture thread has seen the idle state within this wait and stopped giving buffers
    // back, so the pool drains before the device is reset and the voice socket goes.
    clock_.sleepMs(captureDrainMs);
    if (input_.isOpen()) {
        input_.reset();
    }
    clock_.sleepMs(playbackDrainMs);
    if (output_.isOpen()) {
        output_.reset();
    }
    stream_.closeVoiceSocket();
    closeWaveDevices();
}

void WaveAudio::closeWaveDevices() {
    closePlayback();
    closeCapture();
}

void WaveAudio::closePlayback() {
    for (platform::WaveHeader& header : playbackHeaders_) {
        while (output_.unprepareHeader(header) == platform::WaveStillPlaying) {
            output_.reset();
            clock_.sleepMs(stillBusyRetryMs);
        }
    }
    output_.close();
}

void WaveAudio::closeCapture() {
    for (platform::WaveHeader& header : captureHeaders_) {
        while (input_.unprepareHeader(header) == platform::WaveStillPlaying) {
            input_.reset();
            clock_.sleepMs(stillBusyRetryMs);
        }
    }
    input_.close();
}

}  // namespace zundial::voice
