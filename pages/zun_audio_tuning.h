// The "Audio Tuning" page of the option sheet: the speaker and microphone devices, both volumes,
// the built-in test clip and a recording test. Choices go straight into the settings record,
// for the next call and for the file at exit. The page object lives as long as the main window
// and is made with references to the phone's objects; its window exists only while the sheet
// shows it. Window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio_tuning/tuning_mixer_lines.h"
#include "audio_tuning/tuning_sound_tests.h"
#include "pages/property_page.h"
#include "platform/qt/qt_dialog_fields.h"
#include "platform/qt/qt_window_timers.h"

class QComboBox;
class QSlider;

namespace zundial::pages {

// Control ids of the page.
namespace tuningIds {
inline constexpr int SpeakerDevices = 1024;
inline constexpr int SpeakerVolume = 1017;
inline constexpr int Test = 1018;
inline constexpr int StopTest = 1019;
inline constexpr int MicrophoneDevices = 1016;
inline constexpr int MicrophoneVolume = 1020;
inline constexpr int Seconds = audio_tuning::secondsFieldId;
inline constexpr int Play = 1021;
inline constexpr int Record = 1023;
inline constexpr int Stop = 1022;
}  // namespace tuningIds

// What the page works with.
struct AudioTuningServices {
    settings::PhoneSettings& settings;
    voice::SpeechCodec& codec;  // the phone's: the clip goes through the decoder calls use
    // The page's own pair of wave devices, not the call's.
    platform::WaveInput& testInput;
    platform::WaveOutput& testOutput;
    platform::Mixer& mixer;
    platform::MessageBox& messageBox;  // the application's message boxes
};

class CZunAudioTuning final : public pages::CPropertyPage, private platform::TimerSink {
public:
    explicit CZunAudioTuning(const AudioTuningServices& services, QWidget* parent = nullptr);
    ~CZunAudioTuning() override;

    // The sheet makes the page's window and destroys it.
    void OnInitDialog() override;
    void OnDestroyWindow() override;
    void OnOK() override;
    void OnCancel() override;
    // The page is shown or hidden (the widget's showing and hiding calls it). Shown before its
    // window is made, the page acts on it once OnInitDialog has run.
    void OnShowWindow(bool show);

    // The controls' notifications.
    void onSpeakerDeviceChanged(int index);
    void onMicrophoneDeviceChanged(int index);
    void OnHScroll();
    void onTest() { sound_.test(); }
    void onStopTest() { sound_.closeTestDevices(); }
    void onRecord() { sound_.record(); }
    void onPlay() { sound_.play(); }
    void onStop() { sound_.stop(); }

    audio_tuning::TuningSoundTests& soundTests() { return sound_; }
    audio_tuning::TuningMixerLines& mixerLines() { return mixerLines_; }
    platform::QtWindowTimers& timers() { return timers_; }
    platform::QtDialogFields& fields() { return fields_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onTimer(int id) override { sound_.onTimer(id); }
    void closeAll();
    template <typename Control>
    Control* named(Control* control, int id);
    void fillDeviceList(QComboBox* list, const std::vector<std::u16string>& names,
                        std::int8_t& stored);

    settings::PhoneSettings& settings_;
    platform::WaveInput& testInput_;
    platform::WaveOutput& testOutput_;
    platform::Mixer& mixer_;
    platform::QtDialogFields fields_;
    platform::QtWindowTimers timers_;
    audio_tuning::TuningMixerLines mixerLines_;
    audio_tuning::TuningSoundTests sound_;
    QComboBox* speakerDevices_;
    QSlider* speakerVolume_;
    QComboBox* microphoneDevices_;
    QSlider* microphoneVolume_;
    bool windowMade_ = false;  // between OnInitDialog and OnDestroyWindow
    bool shownEarly_ = false;  // shown before OnInitDialog
};

}  // namespace zundial::pages
