/*
 * Builds the Audio Tuning page: two device lists, two 0..100 volume sliders, and Test, Stop, Play,
 * Record and Stop buttons, each named and bound into fields_ under its id. OnInitDialog fills the
 * lists and sliders from the settings. After that, the user's picks and slider moves write
 * straight into the settings, and the slider moves also set the device levels at once. A show that
 * comes before OnInitDialog is remembered and replayed then. Hiding the page, OK, Cancel,
 * OnDestroyWindow and the destructor all close the test devices and the mixer lines.
 */
#include "pages/zun_audio_tuning.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "audio_tuning/volume_levels.h"

namespace zundial::pages {
namespace {

// The dialog template's 223 × 166 dialog units, in pixels of the dialog font.
constexpr int pageWidth = 335;
constexpr int pageHeight = 270;

// The 0..100 range fits the std::int8_t in which the settings keep a volume, and a tick marks
// every 5.
QSlider* makeVolumeSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100);
    slider->setTickInterval(5);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

}  // namespace

// Names the control control<id> and binds it in fields_, then returns it so that a member
// initialiser can do both in one expression.
template <typename Control>
Control* CZunAudioTuning::named(Control* control, int id) {
    control->setObjectName(QStringLiteral("control%1").arg(id));
    fields_.bind(id, control);
    return control;
}

// sound_ is handed timers_ and fields_, and the controls' initialisers call named(), which binds
// into fields_. Those members must therefore be declared ahead of their users, so that they exist
// when used.
CZunAudioTuning::CZunAudioTuning(const AudioTuningServices& services, QWidget* parent)
    : CPropertyPage(parent),
      settings_(services.settings),
      testInput_(services.testInput),
      testOutput_(services.testOutput),
      mixer_(services.mixer),
      timers_(*this, this),
      mixerLines_(services.mixer, services.messageBox),
      sound_(services.settings, services.codec, services.testInput, services.testOutput,
             services.messageBox, timers_, fields_),
      speakerDevices_(named(new QComboBox(this), tuningIds::SpeakerDevices)),
      speakerVolume_(named(makeVolumeSlider(this), tuningIds::SpeakerVolume)),
      microphoneDevices_(named(new QComboBox(this), tuningIds::MicrophoneDevices)),
      microphoneVolume_(named(makeVolumeSlider(this), tuningIds::MicrophoneVolume)) {
    setWindowTitle(QStringLiteral("Audio Tuning"));
    resize(pageWidth, pageHeight);
    // The buttons are not kept as members. They reach the page only through their clicked
    // connections and fields_.
    auto button = [this](const char* text, int id) {
        return named(new QPushButton(QString::fromLatin1(text), this), id);
    };
    auto* test = button("Test", tuningIds::Test);
    auto* stopTest = button("Stop", tuningIds::StopTest);
    auto* play = button("Play", tuningIds::Play);
    auto* record = button("Record", tuningIds::Record);
    auto* stop = button("Stop", tuningIds::Stop);
    auto* seconds = named(new QLabel(QStringLiteral("0"), this), tuningIds::Seconds);

    auto* page = new QVBoxLayout(this);
    auto group = [this, page](const char* title) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        page->addWidget(box);
        return new QGridLayout(box);
    };
    group("Speaker devices")->addWidget(speakerDevices_, 0, 0);
    QGridLayout* speaker = group("Speaker volume");
    speaker->addWidget(speakerVolume_, 0, 0, 1, 3);
    speaker->addWidget(test, 1, 1);
    speaker->addWidget(stopTest, 1, 2);
    group("Microphone Devices")->addWidget(microphoneDevices_, 0, 0);
    QGridLayout* microphone = group("Microphone volume");
    microphone->addWidget(microphoneVolume_, 0, 0, 1, 4);
    microphone->addWidget(seconds, 1, 0);
    microphone->addWidget(play, 1, 1);
    microphone->addWidget(record, 1, 2);
    microphone->addWidget(stop, 1, 3);
    page->addStretch(1);

    // Only what the user does: filling a list or placing a slider is no change of choice.
    connect(speakerDevices_, &QComboBox::activated, this,
            [this](int index) { onSpeakerDeviceChanged(index); });
    connect(microphoneDevices_, &QComboBox::activated, this,
            [this](int index) { onMicrophoneDeviceChanged(index); });
    // Either slider runs OnHScroll, which rewrites both volumes. valueChanged also fires on
    // setValue, which is why OnInitDialog blocks these signals.
    connect(speakerVolume_, &QSlider::valueChanged, this, [this] { OnHScroll(); });
    connect(microphoneVolume_, &QSlider::valueChanged, this, [this] { OnHScroll(); });
    connect(test, &QPushButton::clicked, this, [this] { onTest(); });
    connect(stopTest, &QPushButton::clicked, this, [this] { onStopTest(); });
    connect(play, &QPushButton::clicked, this, [this] { onPlay(); });
    connect(record, &QPushButton::clicked, this, [this] { onRecord(); });
    connect(stop, &QPushButton::clicked, this, [this] { onStop(); });
}

CZunAudioTuning::~CZunAudioTuning() {
    closeAll();
}

void CZunAudioTuning::OnInitDialog() {
    mixerLines_.microphoneSourceInUse = true;
    // Filling a list can reset the stored device to 0 when the stored index is out of range for
    // the devices now present.
    fillDeviceList(microphoneDevices_, testInput_.deviceNames(), settings_.micDevice);
    fillDeviceList(speakerDevices_, testOutput_.deviceNames(), settings_.speakerDevice);
    // Blocked so that placing the sliders from the settings does not run OnHScroll and set the
    // device levels as though the user had moved them.
    const QSignalBlocker quietSpeaker(speakerVolume_);
    const QSignalBlocker quietMicrophone(microphoneVolume_);
    speakerVolume_->setValue(settings_.speakerVolume);
    microphoneVolume_->setValue(settings_.micVolume);
    windowMade_ = true;
    // A show that came before the window was made is replayed now that the window exists.
    if (shownEarly_) {
        shownEarly_ = false;
        OnShowWindow(true);
    }
}

void CZunAudioTuning::fillDeviceList(QComboBox* list, const std::vector<std::u16string>& names,
                                     std::int8_t& stored) {
    list->clear();
    for (const std::u16string& name : names) {
        // A device the server gives no description for cannot be told apart.
        list->addItem(name.empty() ? QStringLiteral("Device Unavailable")
                                   : QString::fromStdU16String(name));
    }
    // The unsigned cast makes a negative index count as out of range as well. For example, -1
    // becomes 255, which is at or past the end of any list shorter than 256 entries, so it is
    // reset to 0.
    if (static_cast<std::uint8_t>(stored) >= names.size()) {
        stored = 0;
    }
    // With no devices the list shows no selection, and stored has already become 0, because any
    // value is at or past a size of 0.
    list->setCurrentIndex(names.empty() ? -1 : stored);
}

void CZunAudioTuning::onSpeakerDeviceChanged(int index) {
    settings_.speakerDevice = static_cast<std::int8_t>(index);
}

void CZunAudioTuning::onMicrophoneDeviceChanged(int index) {
    settings_.micDevice = static_cast<std::int8_t>(index);
}

void CZunAudioTuning::OnHScroll() {
    settings_.speakerVolume = static_cast<std::int8_t>(speakerVolume_->value());
    audio_tuning::setSpeakerLevel(settings_, testOutput_);
    settings_.micVolume = static_cast<std::int8_t>(microphoneVolume_->value());
    audio_tuning::setMicLevel(settings_, mixer_);
}

void CZunAudioTuning::OnShowWindow(bool show) {
    if (show && !windowMade_) {
        // A tab is shown before the sheet tells the page to make its window.
        shownEarly_ = true;
    } else if (show) {
        mixerLines_.pageShown();
    } else {
        // A hide also cancels a show still waiting for OnInitDialog, so a later OnInitDialog does
        // not replay it.
        shownEarly_ = false;
        closeAll();
    }
}

void CZunAudioTuning::closeAll() {
    sound_.closeTestDevices();
    mixerLines_.closeAll();
}

void CZunAudioTuning::OnOK() {
    // The sheet's done calls this and then OnDestroyWindow, so closeAll runs twice in a row and
    // must tolerate being called again.
    closeAll();
}

void CZunAudioTuning::OnCancel() {
    closeAll();
}

void CZunAudioTuning::OnDestroyWindow() {
    closeAll();
    // From here on, a show counts as early again until the next OnInitDialog.
    windowMade_ = false;
}

// The sheet's own showing and hiding of the page; a window system's minimising and restoring
// of the sheet (spontaneous events) changes nothing.
void CZunAudioTuning::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        OnShowWindow(true);
    }
}

// Same filter as showEvent: only the sheet's own hiding of the page, such as a change of tab or
// the sheet closing, closes the devices.
void CZunAudioTuning::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        OnShowWindow(false);
    }
}

}  // namespace zundial::pages
