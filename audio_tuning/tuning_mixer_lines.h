// The Audio Tuning page's hold on the mixer while the page is shown: the lines the phone plays
// and records through are unmuted, and their volume controls are kept open until the page is
// hidden. Window thread.
#pragma once

#include "audio_tuning/volume_controls.h"

namespace zundial::audio_tuning {

class TuningMixerLines {
public:
    TuningMixerLines(platform::Mixer& mixer, platform::MessageBox& page);

    // The page is shown. Microphone side first: the microphone line of the recording destination
    // is read, and where it gives no distinct reading the recording destination itself is used
    // instead; the line used is unmuted. Then the speaker side: the playback destination and its
    // wave playback line are unmuted and read.
    void pageShown();
    // The page is hidden (or its OK or Cancel ran): every line is let go.
    void closeAll();

    // Whether the microphone source line (rather than the recording destination) is in use.
    bool microphoneSourceInUse = true;

    int openCount() const;

private:
    platform::MessageBox& page_;
    CVolume waveVolume_;
    CVolume speakerVolume_;
    CVolumemute waveMute_;
    CVolumemute speakerMute_;
    CVolume microphoneVolume_;
    CVolumemute microphoneMute_;
};

}  // namespace zundial::audio_tuning
