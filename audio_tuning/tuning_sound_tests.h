// The Audio Tuning page's sound tests, on the page's own pair of wave devices, which are opened
// only for them and have nothing to do with a call's: the built-in speech clip played through
// the speaker, and up to 4.5 s recorded from the microphone and played back. Both devices run
// without notifications: timer 5 sees when a recording has ended (its header marked done) and
// shows the seconds recorded, timer 6 keeps the playback looping. Window thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "audio_tuning/looped_playback.h"
#include "platform/dialog_fields.h"
#include "platform/message_box.h"
#include "platform/wave_device.h"
#include "platform/window_timers.h"
#include "settings/phone_settings.h"
#include "voice/speech_codec.h"

namespace zundial::audio_tuning {

// The static text that shows the seconds recorded.
inline constexpr int secondsFieldId = 1036;

// "00:00:%02d".
std::u16string recordedTimeText(int seconds);

class TuningSoundTests final : private platform::WaveInputClient {
public:
    static constexpr std::uint32_t bufferBytes = 72000;  // 4.5 s of 8000 Hz 16-bit mono
    // The decoded clip and 100 ms of silence after it.
    static constexpr std::uint32_t clipPlayBytes = 46 * 160 + 1600;
    static constexpr int playTimes = 100;  // whatever is played repeats up to this often
    static constexpr int counterTimer = 5;
    static constexpr int counterPeriodMs = 1000;
    static constexpr int loopTimer = 6;
    static constexpr int loopPeriodMs = 50;

    // `codec` is the phone's: the clip goes through the decoder that calls use. `page` tells the
    // user of devices that cannot be opened; `fields` shows the seconds recorded.
    TuningSoundTests(settings::PhoneSettings& settings, voice::SpeechCodec& codec,
                     platform::WaveInput& input, platform::WaveOutput& output,
                     platform::MessageBox& page, platform::WindowTimers& timers,
                     platform::DialogFields& fields);
    ~TuningSoundTests();
    TuningSoundTests(const TuningSoundTests&) = delete;
    TuningSoundTests& operator=(const TuningSoundTests&) = delete;

    // Test: the devices opened afresh, the clip decoded and played, looping.
    void test();
    // Record: the devices opened afresh and the buffer recorded from its start.
    void record();
    // Play: what the buffer holds, from its start, looping: the last recording, the clip after a
    // Test, or the whole buffer.
    void play();
    // Stop under the microphone: playback and recording stop; the devices stay open.
    void stop();
    // Stop under the speaker, and the page hidden, confirmed, cancelled or destroyed.
    void closeTestDevices();

    // A timer of the page expired.
    void onTimer(int id);

    std::uint32_t playLength() const { return playLength_; }
    bool recording() const { return recording_; }
    int seconds() const { return seconds_; }

private:
    bool openTestDevices();
    void startPlayback();
    void endRecordingIfDone();
    // The sound system's thread: the recording buffer is full. Nothing to do here; timer 5
    // looks at its done flag.
    void onCaptureBuffer(platform::WaveHeader&) override {}

    settings::PhoneSettings& settings_;
    voice::SpeechCodec& codec_;
    platform::WaveInput& input_;
    platform::WaveOutput& output_;
    platform::MessageBox& page_;
    platform::WindowTimers& timers_;
    platform::DialogFields& fields_;

    platform::WaveHeader inputHeader_;
    LoopedPlayback playback_;
    // Shared by recording and playback; allocated once with the page.
    std::array<std::int16_t, bufferBytes / 2> buffer_{};
    std::uint32_t playLength_ = bufferBytes;  // what Play plays
    int seconds_ = 0;
    bool recording_ = false;  // timer 5 runs
};

}  // namespace zundial::audio_tuning
