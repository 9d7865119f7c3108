// The speaker and microphone levels: percent values of the settings record turned into device
// levels, the main window's volume keys, and applying a level to the speaker (through a wave
// output) and to the microphone (through the mixer's recording lines). Window thread.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/mixer.h"
#include "platform/wave_device.h"
#include "settings/phone_settings.h"

namespace zundial::audio_tuning {

// The device level of a percent value, v × 65535 / 100 truncated; a value outside 0..100
// counts as the nearer end.
constexpr std::uint32_t levelForPercent(int percent) {
    return static_cast<std::uint32_t>(std::clamp(percent, 0, 100)) * 65535 / 100;
}

// The wave output's volume word: the level for the left channel (low word) and the right.
constexpr std::uint32_t waveVolumeWord(std::uint32_t level) {
    return level * 0x10001;
}

enum class VolumeStep { Down, Up };

// Sets `output`'s volume to speakerVolume's level. The result is not looked at.
void setSpeakerLevel(const settings::PhoneSettings& settings, platform::WaveOutput& output);

// Sets micVolume's level on the microphone line of the recording destination and then on the
// recording destination itself, opening and closing the mixer for each. Silently nothing where
// there is no mixer or no such line.
void setMicLevel(const settings::PhoneSettings& settings, platform::Mixer& mixer);

// The loudspeaker plus and minus keys: speakerVolume goes up or down by 10 within 0..100 and is
// applied to the call's wave output (open or not).
void stepSpeakerVolume(VolumeStep step, settings::PhoneSettings& settings,
                       platform::WaveOutput& callOutput);

// The microphone plus and minus keys: micVolume goes up or down by 10 within 0..100 and is
// applied with setMicLevel.
void stepMicVolume(VolumeStep step, settings::PhoneSettings& settings, platform::Mixer& mixer);

// The main window's four volume keys.
enum class VolumeKey { MicUp, MicDown, SpeakerUp, SpeakerDown };

// A volume key pressed: the matching step, with the call's wave output for the speaker.
void pressVolumeKey(VolumeKey key, settings::PhoneSettings& settings,
                    platform::WaveOutput& callOutput, platform::Mixer& mixer);

}  // namespace zundial::audio_tuning
