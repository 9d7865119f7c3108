/*
 * Keeps six mixer line objects open for the Audio Tuning page. pageShown opens them in a fixed
 * order, unmutes the lines, and reads their volumes, and every object stays open until closeAll
 * releases it. The microphone side decides first whether its volume object uses the microphone
 * source line or the recording destination. Its mute object then follows that choice, so both name
 * the same line.
 */
#include "audio_tuning/tuning_mixer_lines.h"

namespace zundial::audio_tuning {

using platform::MixerLineDstSpeakers;
using platform::MixerLineDstWaveIn;
using platform::MixerLineSrcMicrophone;
using platform::MixerLineSrcWaveOut;

TuningMixerLines::TuningMixerLines(platform::Mixer& mixer, platform::MessageBox& page)
    : page_(page),
      waveVolume_(mixer),
      speakerVolume_(mixer),
      waveMute_(mixer),
      speakerMute_(mixer),
      microphoneVolume_(mixer),
      microphoneMute_(mixer) {}

void TuningMixerLines::pageShown() {
    int left;
    int right;
    // This flag is reset on every showing, so a fallback chosen at an earlier showing does not
    // carry over to this one.
    microphoneSourceInUse = true;
    microphoneVolume_.Init(page_, MixerLineDstWaveIn, MixerLineSrcMicrophone);
    microphoneVolume_.GetVolume(left, right);
    // Equal readings (a failed reading gives -1 twice) mean no usable microphone line.
    if (left == right) {
        microphoneVolume_.Close();
        microphoneSourceInUse = false;
        microphoneVolume_.Init(page_, MixerLineDstWaveIn, destinationLineItself);
        microphoneVolume_.GetVolume(left, right);
    }
    microphoneMute_.Init(page_, MixerLineDstWaveIn,
                         microphoneSourceInUse ? MixerLineSrcMicrophone : destinationLineItself);
    microphoneMute_.Unmute();

    speakerMute_.Init(page_, MixerLineDstSpeakers, destinationLineItself);
    speakerMute_.Unmute();
    waveMute_.Init(page_, MixerLineDstSpeakers, MixerLineSrcWaveOut);
    waveMute_.Unmute();
    speakerVolume_.Init(page_, MixerLineDstSpeakers, destinationLineItself);
    speakerVolume_.GetVolume(left, right);
    waveVolume_.Init(page_, MixerLineDstSpeakers, MixerLineSrcWaveOut);
    waveVolume_.GetVolume(left, right);
}

void TuningMixerLines::closeAll() {
    waveVolume_.Close();
    speakerVolume_.Close();
    waveMute_.Close();
    speakerMute_.Close();
    microphoneVolume_.Close();
    microphoneMute_.Close();
}

// Each isOpen counts as 0 or 1, so the sum is 0 to 6. An object whose line was not found can still
// count here, because openLine keeps the handle once the mixer opened.
int TuningMixerLines::openCount() const {
    return waveVolume_.isOpen() + speakerVolume_.isOpen() + waveMute_.isOpen() +
           speakerMute_.isOpen() + microphoneVolume_.isOpen() + microphoneMute_.isOpen();
}

}  // namespace zundial::audio_tuning
