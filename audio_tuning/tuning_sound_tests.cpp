/*
 * Runs the page's speaker and microphone tests over one shared buffer. test and record each close
 * and reopen the wave devices before filling that buffer, one by decoding the clip and the other
 * by queueing it for capture. play replays the buffer's first playLength_ bytes through the
 * looping playback. onTimer drives both the seconds counter, which also notices a finished
 * capture, and the loop polling. closeTestDevices undoes the opening steps and also runs before
 * each test and in the destructor.
 */
#include "audio_tuning/tuning_sound_tests.h"

#include "audio_tuning/test_clip.h"

namespace zundial::audio_tuning {

std::u16string recordedTimeText(int seconds) {
    std::u16string digits;
    // Digits are added at the front, lowest first, and the loop runs at least twice, so 7 gives
    // "07" and 123 gives "123". A negative value counts as 0 and gives "00".
    for (int left = seconds < 0 ? 0 : seconds; left > 0 || digits.size() < 2; left /= 10) {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + left % 10));
    }
    return u"00:00:" + digits;
}

TuningSoundTests::TuningSoundTests(settings::PhoneSettings& settings, voice::SpeechCodec& codec,
                                   platform::WaveInput& input, platform::WaveOutput& output,
                                   platform::MessageBox& page, platform::WindowTimers& timers,
                                   platform::DialogFields& fields)
    : settings_(settings),
      codec_(codec),
      input_(input),
      output_(output),
      page_(page),
      timers_(timers),
      fields_(fields),
      playback_(output) {}

TuningSoundTests::~TuningSoundTests() {
    closeTestDevices();
}

bool TuningSoundTests::openTestDevices() {
    if (input_.open(settings_.micDevice, *this) != platform::WaveOk) {
        page_.showMessage(u"Error in input device opening");
        // The setting falls back to device 0, so the next attempt opens that device.
        settings_.micDevice = 0;
        return false;
    }
    if (output_.open(settings_.speakerDevice) != platform::WaveOk) {
        // The microphone stays open until the devices are closed.
        page_.showMessage(u"Error in output device opening");
        settings_.speakerDevice = 0;
        return false;
    }
    // The playback and the capture header point at the same bytes, so whatever was recorded is
    // what Play plays back.
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer_.data());
    playback_.prepare(bytes, bufferBytes);
    playLength_ = bufferBytes;
    inputHeader_.data = bytes;
    inputHeader_.bufferLength = bufferBytes;
    inputHeader_.bytesRecorded = 0;
    inputHeader_.flags = 0;
    input_.prepareHeader(inputHeader_);
    return true;
}

void TuningSoundTests::closeTestDevices() {
    if (input_.isOpen()) {
        // The devices are reset before their buffers are unprepared and the devices closed, so
        // nothing is still queued on them at that point.
        input_.reset();
    }
    if (output_.isOpen()) {
        output_.reset();
    }
    playback_.stop();
    timers_.killTimer(loopTimer);
    // A recording ended this way is over: its seconds stop counting.
    if (recording_) {
        timers_.killTimer(counterTimer);
        recording_ = false;
    }
    playback_.unprepare();
    input_.unprepareHeader(inputHeader_);
    output_.close();
    input_.close();
}

void TuningSoundTests::test() {
    closeTestDevices();
    // With a device that did not open there is nothing to play on.
    if (!openTestDevices()) {
        return;
    }
    // The buffer is cleared first, so the bytes after the decoded frames hold silence for the tail
    // that clipPlayBytes includes.
    buffer_.fill(0);
    for (int frame = 0; frame < testClipFrames; ++frame) {
        codec_.decodeSpeechFrame(testClip.data() + frame * voice::packedFrameBytes,
                                 buffer_.data() + frame * voice::samplesPerFrame);
    }
    playLength_ = clipPlayBytes;
    startPlayback();
}

void TuningSoundTests::record() {
    closeTestDevices();
    // With a device that did not open nothing is recorded, and no seconds are counted.
    if (!openTestDevices()) {
        return;
    }
    buffer_.fill(0);
    // The whole 72000-byte buffer is queued once. At 16000 bytes per second it fills after 4.5 s,
    // and its header is then marked done for the counter timer to find.
    input_.addBuffer(inputHeader_);
    input_.start();
    seconds_ = 0;
    recording_ = true;
    timers_.setTimer(counterTimer, counterPeriodMs);
}

void TuningSoundTests::play() {
    output_.reset();
    input_.reset();
    playback_.stop();
    // A recording just ended by the reset plays as long as it got.
    if (recording_) {
        endRecordingIfDone();
    }
    startPlayback();
}

void TuningSoundTests::stop() {
    output_.reset();
    input_.reset();
    playback_.stop();
    timers_.killTimer(loopTimer);
}

void TuningSoundTests::startPlayback() {
    playback_.start(playLength_, playTimes);
    // A single pass needs no polling, so the loop timer is set only while turns remain.
    if (playback_.turnsLeft() > 0) {
        timers_.setTimer(loopTimer, loopPeriodMs);
    }
}

void TuningSoundTests::endRecordingIfDone() {
    if (inputHeader_.flags.load() & platform::WhdrDone) {
        // Only the bytes actually captured are played; for example, 2.5 s of recording gives 40000
        // bytes.
        playLength_ = inputHeader_.bytesRecorded;
        timers_.killTimer(counterTimer);
        recording_ = false;
    }
}

void TuningSoundTests::onTimer(int id) {
    if (id == counterTimer) {
        ++seconds_;
        fields_.setItemText(secondsFieldId, recordedTimeText(seconds_));
        endRecordingIfDone();
    } else if (id == loopTimer && !playback_.poll()) {
        timers_.killTimer(loopTimer);
    }
}

}  // namespace zundial::audio_tuning
