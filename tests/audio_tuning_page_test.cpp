// The Audio Tuning page offscreen, on a private headless PulseAudio: its lists, sliders, mutes,
// test clip and recording test against the server's devices, with what the speaker plays
// recorded from its monitor and every volume and mute read back through libpulse.
#include <gtest/gtest.h>
#include <signal.h>

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio_tuning/test_clip.h"
#include "pages/zun_audio_tuning.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/fake/fake_mixer.h"
#include "platform/fake/fake_wave_devices.h"
#include "platform/fake/virtual_clock.h"
#include "platform/pulse/pulse_mixer.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "tests/audio_tuning_pulse_probe.h"
#include "tests/support/pulse_server.h"
#include "tests/support/pulse_server_suite.h"
#include "tests/support/sample_match.h"
#include "tests/support/speech.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace zundial::pages {
namespace {

using namespace zundial::audio_tuning;

using test::spinEvents;
using test::waitUntil;

// The clip as the page plays it: decoded from the start of a decoder's life, then silence.
std::vector<std::int16_t> decodedClip() {
    voice::SpeechCodec codec;
    codec.initSpeechCodec();
    std::vector<std::int16_t> samples(TuningSoundTests::clipPlayBytes / 2, 0);
    for (int frame = 0; frame < testClipFrames; ++frame) {
        codec.decodeSpeechFrame(testClip.data() + frame * voice::packedFrameBytes,
                                samples.data() + frame * voice::samplesPerFrame);
    }
    return samples;
}

double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t sample : samples) {
        sum += double(sample) * sample;
    }
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

int indexOf(const std::vector<std::u16string>& names, std::u16string_view name) {
    auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

QStringList itemsOf(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->itemText(i);
    }
    return items;
}

QStringList asQt(const std::vector<std::u16string>& names) {
    QStringList items;
    for (const std::u16string& name : names) {
        items << QString::fromStdU16String(name);
    }
    return items;
}

// The page as the main window will make it: the phone's settings, decoder and mixer, and a
// pair of wave devices of its own, all on one connection to the given server.
struct PageOnServer {
    explicit PageOnServer(const std::string& address)
        : context(std::make_shared<platform::PulseContext>(address)),
          testInput(context),
          testOutput(context),
          mixer(context, settings.micDevice, settings.speakerDevice) {
        codec.initSpeechCodec();
        page = std::make_unique<CZunAudioTuning>(
            AudioTuningServices{settings, codec, testInput, testOutput, mixer, messages});
        page->fields().setListener([this](int id, const QString& text) {
            if (id == tuningIds::Seconds) {
                secondsShown << text;
            }
        });
    }

    void open() {
        page->OnInitDialog();
        page->show();
    }
    template <typename T>
    T* control(int id) {
        return page->findChild<T*>(QStringLiteral("control%1").arg(id));
    }
    void click(int id) { QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton); }
    QString seconds() { return QString::fromStdU16String(page->fields().itemText(1036)); }
    bool timerRuns(int id) { return page->timers().isRunning(id); }

    settings::PhoneSettings settings;
    voice::SpeechCodec codec;
    std::shared_ptr<platform::PulseContext> context;
    platform::PulseWaveInput testInput;
    platform::PulseWaveOutput testOutput;
    platform::PulseMixer mixer;
    platform::FakeMessageBox messages;
    std::unique_ptr<CZunAudioTuning> page;
    QStringList secondsShown;
};

// The tests on a sound server of the program's own, started before the first test.
class AudioTuningPage : public test::PulseServerSuite<false> {
protected:
    void SetUp() override {
        PulseServerSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        probe = std::make_unique<test::PulseProbe>(server->address());
        phone = std::make_unique<PageOnServer>(server->address());
        speaker = indexOf(phone->testOutput.deviceNames(), u"Test-Speaker");
        microphone = indexOf(phone->testInput.deviceNames(), u"Test-Microphone");
        ASSERT_GE(speaker, 0);
        ASSERT_GE(microphone, 0);
        // Volumes and mutes outlast a test inside the server: each starts from full volume.
        ASSERT_TRUE(probe->setSinkVolume("spk", {PA_VOLUME_NORM}));
        ASSERT_TRUE(probe->setSinkMute("spk", false));
        ASSERT_TRUE(probe->setSourceVolume("mic", {PA_VOLUME_NORM}));
        ASSERT_TRUE(probe->setSourceMute("mic", false));
        phone->settings.speakerDevice = static_cast<std::int8_t>(speaker);
        phone->settings.micDevice = static_cast<std::int8_t>(microphone);
    }
    void TearDown() override {
        phone.reset();  // the page first: it closes its devices
        PulseServerSuite::TearDown();
    }

    std::unique_ptr<test::PulseProbe> probe;
    std::unique_ptr<PageOnServer> phone;
    int speaker = -1;
    int microphone = -1;
};

TEST_F(AudioTuningPage, ListsShowTheServersDevicesAndIndexesBeyondThemBecomeZero) {
    auto* speakers = phone->control<QComboBox>(tuningIds::SpeakerDevices);
    auto* microphones = phone->control<QComboBox>(tuningIds::MicrophoneDevices);
    struct Case {
        std::int8_t speakerStored;
        std::int8_t microphoneStored;
        std::int8_t speakerAfter;
        std::int8_t microphoneAfter;
    };
    // The default and four outputs (drain, spk, micfeed, otherfeed); the default and two inputs
    // (othermic, mic) on the server.
    const Case cases[] = {
        {5, 3, 0, 0},
        {-1, -128, 0, 0},  // taken as unsigned: far beyond the lists
        {2, 2, 2, 2},
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speakerStored) + "/" + std::to_string(c.microphoneStored));
        phone->settings.speakerDevice = c.speakerStored;
        phone->settings.micDevice = c.microphoneStored;
        phone->page->OnInitDialog();
        EXPECT_EQ(itemsOf(speakers), asQt(phone->testOutput.deviceNames()));
        EXPECT_EQ(itemsOf(speakers).at(speaker), "Test-Speaker");
        EXPECT_EQ(itemsOf(microphones), (QStringList{"Default (Test-Microphone)",
                                                     "Other-Microphone", "Test-Microphone"}));
        EXPECT_EQ(phone->settings.speakerDevice, c.speakerAfter);
        EXPECT_EQ(phone->settings.micDevice, c.microphoneAfter);
        EXPECT_EQ(speakers->currentIndex(), c.speakerAfter);
        EXPECT_EQ(microphones->currentIndex(), c.microphoneAfter);
        phone->page->OnDestroyWindow();
    }

    // The user's choice goes straight into the settings.
    phone->open();
    speakers->setFocus();
    QTest::keyClick(speakers, Qt::Key_Down);
    EXPECT_EQ(phone->settings.speakerDevice, 2);
    EXPECT_TRUE(phone->messages.shown.empty());
}

TEST_F(AudioTuningPage, SlidersSetTheMicrophonesSourceAndThePhonesPlaybackVolume) {
    phone->settings.micVolume = 80;
    phone->settings.speakerVolume = 70;
    phone->open();
    auto* microphoneSlider = phone->control<QSlider>(tuningIds::MicrophoneVolume);
    auto* speakerSlider = phone->control<QSlider>(tuningIds::SpeakerVolume);
    EXPECT_EQ(microphoneSlider->value(), 80);
    EXPECT_EQ(speakerSlider->value(), 70);
    EXPECT_EQ(microphoneSlider->maximum(), 100);
    EXPECT_EQ(microphoneSlider->tickInterval(), 5);
    EXPECT_EQ(probe->source("mic")->percent(), std::vector<int>{100})
        << "opening the page applies no level";

    microphoneSlider->setValue(30);
    EXPECT_EQ(phone->settings.micVolume, 30);
    EXPECT_EQ(probe->source("mic")->percent(), std::vector<int>{30});
    microphoneSlider->setValue(0);
    EXPECT_EQ(phone->settings.micVolume, 0) << "saved so, and loaded as 50 at the next start";
    EXPECT_EQ(probe->source("mic")->percent(), std::vector<int>{0});

    // No test output is open: the level waits for the phone's next playback stream.
    speakerSlider->setValue(20);
    EXPECT_EQ(phone->settings.speakerVolume, 20);
    EXPECT_TRUE(probe->phoneStreams().empty());
    phone->click(tuningIds::Test);
    std::vector<test::PulsePlaybackStream> playing = probe->phoneStreams();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].level.percent(), std::vector<int>{20});
    speakerSlider->setValue(35);
    EXPECT_EQ(probe->phoneStreams().at(0).level.percent(), std::vector<int>{35});
    EXPECT_EQ(probe->sink("spk")->percent(), std::vector<int>{100}) << "not the speaker's own";
    EXPECT_EQ(phone->settings.micVolume, 0);
}

TEST_F(AudioTuningPage, ShowingUnmutesTheSourceTheSinkAndThePhonesStreamOnly) {
    // A call's stream, on the phone's connection.
    platform::PulseWaveOutput callOutput(phone->context);
    ASSERT_EQ(callOutput.open(speaker), platform::WaveOk);
    std::vector<test::PulsePlaybackStream> callStreams = probe->phoneStreams();
    ASSERT_EQ(callStreams.size(), 1u);
    std::vector<test::PulsePlaybackStream> all = probe->playbackStreams();
    auto loopback = std::find_if(all.begin(), all.end(), [](const auto& stream) {
        return stream.ownerModule != PA_INVALID_INDEX;
    });
    ASSERT_NE(loopback, all.end());
    ASSERT_TRUE(probe->setSourceMute("mic", true));
    ASSERT_TRUE(probe->setSinkMute("spk", true));
    ASSERT_TRUE(probe->setStreamMute(callStreams[0].index, true));
    ASSERT_TRUE(probe->setSinkMute("drain", true));            // not the phone's speaker
    ASSERT_TRUE(probe->setStreamMute(loopback->index, true));  // not the phone's stream

    phone->open();
    EXPECT_FALSE(probe->source("mic")->muted);
    EXPECT_FALSE(probe->sink("spk")->muted);
    EXPECT_FALSE(probe->phoneStreams().at(0).level.muted);
    EXPECT_TRUE(probe->sink("drain")->muted);
    for (const test::PulsePlaybackStream& stream : probe->playbackStreams()) {
        if (stream.index == loopback->index) {
            EXPECT_TRUE(stream.level.muted) << "another application's stream";
        }
    }
    EXPECT_TRUE(phone->messages.shown.empty());
    EXPECT_TRUE(phone->page->mixerLines().microphoneSourceInUse) << "a mono microphone";
    EXPECT_EQ(phone->page->mixerLines().openCount(), 6);
    phone->page->hide();
    EXPECT_EQ(phone->page->mixerLines().openCount(), 0);
    ASSERT_TRUE(probe->setSinkMute("drain", false));
    ASSERT_TRUE(probe->setStreamMute(loopback->index, false));
}

TEST_F(AudioTuningPage, ShownBeforeItsWindowIsMadeItUnmutesOnceMade) {
    // A tab of the sheet is shown before the sheet tells the page to make its window.
    ASSERT_TRUE(probe->setSourceMute("mic", true));
    phone->page->show();
    EXPECT_EQ(phone->page->mixerLines().openCount(), 0);
    EXPECT_TRUE(probe->source("mic")->muted);
    phone->page->OnInitDialog();
    EXPECT_EQ(phone->page->mixerLines().openCount(), 6);
    EXPECT_FALSE(probe->source("mic")->muted);
}

TEST_F(AudioTuningPage, TestPlaysTheClipOverAndOverUntilStop) {
    phone->open();
    test::SpeakerRecording recording = server->recordSpeaker();
    ASSERT_TRUE(recording.waitRunning()) << "the speaker's recorder does not run";
    phone->click(tuningIds::Test);
    EXPECT_EQ(phone->page->soundTests().playLength(), 8960u);
    spinEvents(2500);  // four turns of 560 ms
    phone->click(tuningIds::StopTest);
    std::vector<std::int16_t> heard = recording.stop();

    std::vector<std::int16_t> clip = decodedClip();
    std::vector<std::int16_t> speech(clip.begin(), clip.begin() + testClipFrames * 80);
    ASSERT_GT(rms(speech), 500.0) << "the clip holds speech";
    std::vector<std::size_t> found = test::closeOccurrences(heard, speech);
    ASSERT_GE(found.size(), 3u) << "the clip was not heard, sample for sample, three times";
    for (std::size_t i = 1; i < found.size(); ++i) {
        EXPECT_EQ(found[i] - found[i - 1], clip.size()) << "turn " << i << " does not follow";
    }

    // Stopped: the speaker is silent, and the test devices are closed.
    EXPECT_FALSE(phone->testOutput.isOpen());
    EXPECT_FALSE(phone->testInput.isOpen());
    test::SpeakerRecording after = server->recordSpeaker();
    ASSERT_TRUE(after.waitRunning());
    spinEvents(600);
    EXPECT_EQ(rms(after.stop()), 0.0);
    EXPECT_TRUE(probe->phoneStreams().empty());
}

TEST_F(AudioTuningPage, RecordStoppedAfterTwoSecondsPlaysBackOnlyWhatWasRecorded) {
    phone->open();
    test::ToolProcess talker = server->playIntoMicrophone(ZUNDIAL_TEST_DATA "/speech8k.raw");
    ASSERT_TRUE(talker.started());
    phone->click(tuningIds::Record);
    ASSERT_TRUE(waitUntil([&] { return phone->seconds() == "00:00:02"; }, 5000));
    phone->click(tuningIds::Stop);
    // The next tick sees the recording ended, and the counting stops there.
    ASSERT_TRUE(waitUntil([&] { return !phone->timerRuns(5); }, 3000));
    spinEvents(1500);
    EXPECT_EQ(phone->secondsShown, (QStringList{"00:00:01", "00:00:02", "00:00:03"}));
    std::uint32_t recorded = phone->page->soundTests().playLength();
    EXPECT_GE(recorded, 1800u * 16) << "less than the two seconds counted";
    EXPECT_LT(recorded, 72000u);
    EXPECT_EQ(recorded % 2, 0u);
    talker.stop(SIGTERM);

    test::SpeakerRecording recording = server->recordSpeaker();
    ASSERT_TRUE(recording.waitRunning());
    phone->click(tuningIds::Play);
    spinEvents(static_cast<int>(recorded / 16) * 2 + 500);  // two turns
    phone->click(tuningIds::Stop);
    std::vector<std::int16_t> heard = recording.stop();

    auto start = std::find_if(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(start, heard.end());
    std::size_t period = recorded / 2;
    // What plays is a piece of the speech that was fed in (the first turn, up to where the next
    // could begin). The talker ran before the recording began, so the piece is looked for in
    // the speech, from wherever the talker had got to.
    std::vector<std::int16_t> speech = test::loadSpeech();
    std::vector<std::int16_t> firstTurn(start, start + period * 8 / 10);
    int offset = 0;
    double correlation = test::envelopeCorrelation(firstTurn, speech, 400, &offset);
    EXPECT_GE(correlation, 0.8) << "best at " << offset * 10 << " ms into the speech";
    // ...and only what was recorded: the second turn follows the first after that length.
    // On PipeWire the monitor's recorder loses periods of its own (see the full recording's
    // test), so there the second turn need only come within 100 ms of its place; PulseAudio
    // records it to the sample.
    const long slack = server->kind() == test::SoundServerKind::PipeWire ? 800 : 0;
    std::size_t first = static_cast<std::size_t>(start - heard.begin()) + 800;
    ASSERT_LT(first + period + slack + 4000, heard.size()) << "not two turns heard";
    std::vector<std::int16_t> turn(heard.begin() + first, heard.begin() + first + 4000);
    bool again = false;
    for (long shift = -slack; shift <= slack && !again; ++shift) {
        again = std::equal(turn.begin(), turn.end(), heard.begin() + first + period + shift);
    }
    EXPECT_TRUE(again) << "the second turn is not the first again";
    EXPECT_GT(rms(turn), 100.0) << "the recording holds sound";
}

TEST_F(AudioTuningPage, PlayDuringARecordingEndsItAndPlaysWhatItGot) {
    phone->open();
    phone->click(tuningIds::Record);
    ASSERT_TRUE(waitUntil([&] { return phone->seconds() == "00:00:01"; }, 5000));
    phone->click(tuningIds::Play);
    EXPECT_FALSE(phone->timerRuns(5)) << "the recording is over: no more seconds";
    std::uint32_t recorded = phone->page->soundTests().playLength();
    EXPECT_GE(recorded, 800u * 16);
    EXPECT_LT(recorded, 72000u);
    EXPECT_TRUE(phone->timerRuns(6)) << "playing";
    spinEvents(1200);
    EXPECT_EQ(phone->secondsShown, QStringList{"00:00:01"});
}

TEST_F(AudioTuningPage, AFullRecordingCountsFiveSecondsAndPlaysAllOfTheBuffer) {
    phone->open();
    test::ToolProcess talker = server->playIntoMicrophone(ZUNDIAL_TEST_DATA "/speech8k.raw");
    ASSERT_TRUE(talker.started());
    phone->click(tuningIds::Record);
    ASSERT_TRUE(waitUntil([&] { return !phone->timerRuns(5); }, 9000));
    spinEvents(1200);
    EXPECT_EQ(phone->secondsShown,
              (QStringList{"00:00:01", "00:00:02", "00:00:03", "00:00:04", "00:00:05"}));
    EXPECT_EQ(phone->page->soundTests().playLength(), 72000u);
    talker.stop(SIGTERM);

    test::SpeakerRecording recording = server->recordSpeaker();
    ASSERT_TRUE(recording.waitRunning());
    phone->click(tuningIds::Play);
    spinEvents(5600);
    phone->click(tuningIds::StopTest);
    std::vector<std::int16_t> heard = recording.stop();
    auto start = std::find_if(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(start, heard.end());
    std::size_t first = static_cast<std::size_t>(start - heard.begin());
    ASSERT_LT(first + 36000 + 400, heard.size()) << "the second turn was not heard";
    std::vector<std::int16_t> opening(heard.begin() + first, heard.begin() + first + 400);
    std::vector<std::size_t> found = test::closeOccurrences(heard, opening);
    // A graph that loses periods now and then (PipeWire on a busy machine) plays what follows
    // that much later, and the recorder of the speaker's monitor loses periods of its own, which
    // bring the second turn earlier (seen: 256 and 470 samples): there it need only come within
    // 100 ms of its place, where a buffer cut short or played from the wrong place would be
    // seconds off. PulseAudio plays and records it to the sample.
    const long repeat = static_cast<long>(first) + 36000;
    const long slack = server->kind() == test::SoundServerKind::PipeWire ? 800 : 0;
    std::string recurs;
    bool repeated = false;
    for (std::size_t at : found) {
        recurs += " " + std::to_string(static_cast<long>(at) - static_cast<long>(first));
        repeated = repeated || std::abs(static_cast<long>(at) - repeat) <= slack;
    }
    EXPECT_TRUE(repeated) << "the buffer does not repeat after 72000 bytes; the opening recurs"
                          << recurs << " samples after the first";
}

TEST_F(AudioTuningPage, ADeviceThatDoesNotOpenIsReportedAndNothingRuns) {
    struct Case {
        const char* what;
        std::int8_t microphone;
        std::int8_t speaker;
        std::u16string message;
    };
    const Case cases[] = {
        {"no such output", 0, 7, u"Error in output device opening"},
        {"no such input", 5, 1, u"Error in input device opening"},
    };
    phone->open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int button : {tuningIds::Test, tuningIds::Record}) {
            phone->messages.shown.clear();
            phone->settings.micDevice = c.microphone;
            phone->settings.speakerDevice = c.speaker;
            phone->click(button);
            EXPECT_EQ(phone->messages.shown, std::vector<std::u16string>{c.message});
            EXPECT_EQ(phone->settings.micDevice, 0);
            EXPECT_EQ(phone->settings.speakerDevice, c.speaker == 7 ? 0 : c.speaker);
            EXPECT_FALSE(phone->testOutput.isOpen());
            EXPECT_FALSE(phone->timerRuns(5)) << "no seconds counted for nothing recorded";
            EXPECT_FALSE(phone->timerRuns(6));
            EXPECT_TRUE(probe->phoneStreams().empty()) << "nothing played";
        }
    }
    EXPECT_EQ(phone->seconds(), "0");
}

TEST_F(AudioTuningPage, HidingOrClosingTheSheetStopsTheTests) {
    phone->open();
    phone->click(tuningIds::Record);
    ASSERT_TRUE(phone->timerRuns(5));
    phone->page->hide();
    EXPECT_FALSE(phone->testInput.isOpen());
    EXPECT_FALSE(phone->testOutput.isOpen());
    EXPECT_FALSE(phone->timerRuns(5));
    EXPECT_EQ(phone->page->mixerLines().openCount(), 0);

    phone->page->show();
    EXPECT_EQ(phone->page->mixerLines().openCount(), 6);
    phone->click(tuningIds::Test);
    ASSERT_TRUE(phone->testOutput.isOpen());
    phone->page->OnOK();
    EXPECT_FALSE(phone->testOutput.isOpen());
    EXPECT_FALSE(phone->timerRuns(6));
    EXPECT_EQ(phone->page->mixerLines().openCount(), 0);
    // The server lets the closed stream go a moment after the phone has closed it.
    EXPECT_TRUE(test::waitUntil([&] { return probe->phoneStreams().empty(); }, 2000));
}

// No sound server at the address the page's connection uses.
TEST(AudioTuningPageWithoutServer, EmptyListsAndTheOpeningFailuresOnly) {
    test::TempDir dir;
    PageOnServer phone("unix:" + (dir.path() / "no-server.sock").string());
    phone.settings.speakerDevice = 3;
    phone.settings.micDevice = 2;
    phone.open();
    EXPECT_EQ(phone.control<QComboBox>(tuningIds::SpeakerDevices)->count(), 0);
    EXPECT_EQ(phone.control<QComboBox>(tuningIds::MicrophoneDevices)->count(), 0);
    EXPECT_EQ(phone.settings.speakerDevice, 0);
    EXPECT_EQ(phone.settings.micDevice, 0);
    EXPECT_TRUE(phone.messages.shown.empty()) << "no mixer is no failure to tell of";
    for (int button : {tuningIds::Test, tuningIds::Record, tuningIds::Play, tuningIds::Stop,
                       tuningIds::StopTest}) {
        phone.click(button);
    }
    phone.control<QSlider>(tuningIds::MicrophoneVolume)->setValue(10);
    phone.control<QSlider>(tuningIds::SpeakerVolume)->setValue(90);
    EXPECT_EQ(phone.messages.shown,
              (std::vector<std::u16string>{u"Error in input device opening",
                                           u"Error in input device opening"}));
    EXPECT_EQ(phone.settings.micVolume, 10);
    EXPECT_EQ(phone.settings.speakerVolume, 90);
    EXPECT_FALSE(phone.timerRuns(5));
    EXPECT_FALSE(phone.timerRuns(6));
    phone.page->hide();
}

TEST(AudioTuningPageDevices, ADeviceWithoutADescriptionIsShownAsUnavailable) {
    platform::VirtualClock clock;
    platform::FakeWaveInput input(clock);
    platform::FakeWaveOutput output(clock);
    input.names = {u"", u"Headset"};
    output.names = {u"Speakers", u""};
    platform::FakeMixer mixer;
    platform::FakeMessageBox messages;
    settings::PhoneSettings settings;
    voice::SpeechCodec codec;
    CZunAudioTuning page(AudioTuningServices{settings, codec, input, output, mixer, messages});
    page.OnInitDialog();
    auto items = [&](int id) {
        return itemsOf(page.findChild<QComboBox*>(QStringLiteral("control%1").arg(id)));
    };
    EXPECT_EQ(items(tuningIds::MicrophoneDevices), (QStringList{"Device Unavailable", "Headset"}));
    EXPECT_EQ(items(tuningIds::SpeakerDevices), (QStringList{"Speakers", "Device Unavailable"}));
}

}  // namespace
}  // namespace zundial::pages
