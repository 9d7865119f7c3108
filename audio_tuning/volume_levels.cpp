/*
 * Turns the stored percent levels into device levels and applies them. Speaker levels go to a wave
 * output as one two-channel volume word, and microphone levels go to two short-lived mixer
 * objects. The step functions first change the setting by ten and then apply the new value.
 */
#include "audio_tuning/volume_levels.h"

#include "audio_tuning/tolva_mixer.h"

namespace zundial::audio_tuning {
namespace {

// Ten up, at most 100; ten down, and anything below 1 is 0. Worked out in int: the stored
// field is a signed byte, which must not wrap.
std::int8_t stepped(std::int8_t value, VolumeStep step) {
    int v = value;
    if (step == VolumeStep::Up) {
        // For example, 95 up gives 100 rather than 105.
        v = std::min(v + 10, 100);
    } else {
        v -= 10;
        // The test is below 1 rather than below 0, so 5 down gives -5 and then 0, while 100 down
        // gives 90.
        if (v < 1) {
            v = 0;
        }
    }
    return static_cast<std::int8_t>(v);
}

}  // namespace

void setSpeakerLevel(const settings::PhoneSettings& settings, platform::WaveOutput& output) {
    output.setVolume(waveVolumeWord(levelForPercent(settings.speakerVolume)));
}

void setMicLevel(const settings::PhoneSettings& settings, platform::Mixer& mixer) {
    // One level serves both lines; for example, 50 percent gives 50 × 65535 / 100 = 32767.
    std::uint32_t level = levelForPercent(settings.micVolume);
    CTolvaMixer microphone(mixer, platform::MixerLineSrcMicrophone);
    if (microphone.usable()) {
        microphone.SetVolume(level);
    }
    CTolvaMixer recording(mixer, CTolvaMixer::recordingDestination);
    if (recording.usable()) {
        recording.SetVolume(level);
    }
    // Both mixers close here, the recording destination's first.
}

void stepSpeakerVolume(VolumeStep step, settings::PhoneSettings& settings,
                       platform::WaveOutput& callOutput) {
    settings.speakerVolume = stepped(settings.speakerVolume, step);
    setSpeakerLevel(settings, callOutput);
}

void stepMicVolume(VolumeStep step, settings::PhoneSettings& settings, platform::Mixer& mixer) {
    settings.micVolume = stepped(settings.micVolume, step);
    setMicLevel(settings, mixer);
}

void pressVolumeKey(VolumeKey key, settings::PhoneSettings& settings,
                    platform::WaveOutput& callOutput, platform::Mixer& mixer) {
    switch (key) {
        case VolumeKey::MicUp:
            stepMicVolume(VolumeStep::Up, settings, mixer);
            break;
        case VolumeKey::MicDown:
            stepMicVolume(VolumeStep::Down, settings, mixer);
            break;
        case VolumeKey::SpeakerUp:
            stepSpeakerVolume(VolumeStep::Up, settings, callOutput);
            break;
        case VolumeKey::SpeakerDown:
            stepSpeakerVolume(VolumeStep::Down, settings, callOutput);
            break;
    }
}

}  // namespace zundial::audio_tuning
