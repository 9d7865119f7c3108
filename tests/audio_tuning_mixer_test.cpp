// The speaker and microphone levels, the volume keys and the mixer classes: their rules over a
// fake mixer, and what they do to a private headless PulseAudio, read back through libpulse on
// a connection of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "audio_tuning/tolva_mixer.h"
#include "audio_tuning/tuning_mixer_lines.h"
#include "audio_tuning/volume_controls.h"
#include "audio_tuning/volume_levels.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/fake/fake_mixer.h"
#include "platform/fake/fake_wave_devices.h"
#include "platform/fake/virtual_clock.h"
#include "platform/pulse/pulse_mixer.h"
#include "platform/pulse/pulse_phone_playback.h"
#include "platform/pulse/pulse_volume_scale.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "tests/audio_tuning_pulse_probe.h"
#include "tests/support/pulse_server.h"
#include "tests/support/pulse_server_suite.h"
#include "tests/support/temp_dir.h"

namespace zundial::audio_tuning {
namespace {

using platform::FakeMixer;
using platform::MixerLineDstSpeakers;
using platform::MixerLineDstWaveIn;
using platform::MixerLineSrcMicrophone;
using platform::MixerLineSrcWaveOut;

// Line in is placed before the microphone among the recording sources, so a failure on it shows
// whether the search for the microphone stops early.
constexpr std::uint32_t lineIn = 0x1002;  // another source line of the recording destination
// Used as a component type that is not the microphone: it replaces the microphone's type to make a
// card without one, and it marks an extra line placed after the microphone.
constexpr std::uint32_t compactDisc = 0x1005;

// The rows show levelForPercent scaling 0..100 onto 0..65535 with truncation, e.g. 30 gives 65535
// * 30 / 100 = 19660.5, kept as 19660 (0x4CCC). They also show waveVolumeWord putting that level
// into both 16-bit halves, one for each channel.
TEST(VolumeLevels, PercentBecomesLevelAndWaveVolumeWord) {
    struct Case {
        int percent;
        std::uint32_t level;
        std::uint32_t word;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 655, 0x028F028F},
        {30, 19660, 0x4CCC4CCC},
        {50, 32767, 0x7FFF7FFF},
        {99, 64879, 0xFD6FFD6F},
        {100, 65535, 0xFFFFFFFF},
        // Out of range, as no setting should be: the nearer end, never a wrapped level.
        {-10, 0, 0},
        {127, 65535, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // The percent is added to any failure message, so the failing row can be found in the
        // table.
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(levelForPercent(c.percent), c.level);
        EXPECT_EQ(waveVolumeWord(levelForPercent(c.percent)), c.word);
    }
}

TEST(VolumeLevels, LevelsGoToTheServersScaleAndBackUnchanged) {
    // Every level from 0 to maxLevel must survive the trip to the server's volume type and back;
    // ASSERT ends the loop at the first mismatch instead of reporting thousands of them.
    for (std::uint32_t level = 0; level <= platform::maxLevel; ++level) {
        ASSERT_EQ(platform::levelFromPulseVolume(platform::pulseVolumeFromLevel(level)), level);
    }
    EXPECT_EQ(platform::pulseVolumeFromLevel(65535), PA_VOLUME_NORM);
    EXPECT_EQ(platform::pulseVolumeFromLevel(0), PA_VOLUME_MUTED);
    // A level reaches the server's scale as the same fraction of PA_VOLUME_NORM, truncated by the
    // integer division.
    EXPECT_EQ(platform::pulseVolumeFromLevel(levelForPercent(30)), PA_VOLUME_NORM * 30 / 100);
    // The server allows volumes above PA_VOLUME_NORM. Such a volume comes back as the top level
    // and does not overflow the 16-bit range.
    EXPECT_EQ(platform::levelFromPulseVolume(2 * PA_VOLUME_NORM), 65535u) << "above 100 %";
}

// One press of a volume key: the stored percent before it, the direction, and the percent expected
// after. The fake tests and the server tests share these cases.
struct StepCase {
    std::int8_t before;
    VolumeStep step;
    std::int8_t after;
};

// Each step is 10 points and is clamped at both ends: 5 down gives 0 rather than -5, 95 up gives
// 100, and 0 down or 100 up stay where they are.
const StepCase stepCases[] = {
    {10, VolumeStep::Down, 0}, {5, VolumeStep::Down, 0},  {11, VolumeStep::Down, 1},
    {0, VolumeStep::Down, 0},  {95, VolumeStep::Up, 100}, {100, VolumeStep::Up, 100},
    {50, VolumeStep::Up, 60},  {0, VolumeStep::Up, 10},
};

// std::to_string promotes the int8_t to int, so the trace reads "50 up" rather than a character.
std::string describe(const StepCase& c) {
    return std::to_string(c.before) + (c.step == VolumeStep::Up ? " up" : " down");
}

// The fake output is never opened, yet every step still sets its volume word. The level reaches
// the call's output whether or not a call is running.
TEST(VolumeKeys, SpeakerStepsReachTheCallsOutputOpenOrNot) {
    platform::VirtualClock clock;
    platform::FakeWaveOutput callOutput(clock);
    settings::PhoneSettings settings;
    for (const StepCase& c : stepCases) {
        SCOPED_TRACE(describe(c));
        settings.speakerVolume = c.before;
        stepSpeakerVolume(c.step, settings, callOutput);
        EXPECT_EQ(settings.speakerVolume, c.after);
        EXPECT_EQ(callOutput.volume, waveVolumeWord(levelForPercent(c.after)));
    }
    // A step that leaves the percent unchanged, such as 100 up, is still written, so the count
    // equals the number of cases.
    EXPECT_EQ(callOutput.volumeChanges, static_cast<int>(std::size(stepCases)));
    // PhoneSettings starts both levels at 50, and the next test relies on this as well.
    EXPECT_EQ(settings.micVolume, 50) << "the other level stays";
}

TEST(VolumeKeys, TheFourVolumeKeysOfTheMainWindow) {
    struct Case {
        VolumeKey key;
        std::int8_t speaker;
        std::int8_t microphone;
    };
    const Case cases[] = {
        {VolumeKey::MicUp, 50, 60},
        {VolumeKey::MicDown, 50, 40},
        {VolumeKey::SpeakerUp, 60, 50},
        {VolumeKey::SpeakerDown, 40, 50},
    };
    // Each key gets fresh settings, a fresh output and a fresh mixer. The 50/50 defaults are the
    // starting point, and one press moves exactly one level by 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        platform::VirtualClock clock;
        platform::FakeWaveOutput callOutput(clock);
        FakeMixer mixer;
        settings::PhoneSettings settings;
        pressVolumeKey(c.key, settings, callOutput, mixer);
        EXPECT_EQ(settings.speakerVolume, c.speaker);
        EXPECT_EQ(settings.micVolume, c.microphone);
        // Only the speaker keys write to the call output; the microphone keys go to the mixer
        // alone.
        EXPECT_EQ(callOutput.volumeChanges, c.speaker != 50 ? 1 : 0);
    }
}

// A sound card as the phone expects one: speakers with the wave output and a microphone
// monitor among their sources, a recording destination with line in and the microphone.
FakeMixer soundCard(std::uint32_t microphoneChannels = 1) {
    // The tests below rely on this order: destinations[1] is the recording destination, and its
    // sources[1] is the microphone, after line in. The lines keep the fake's default values, which
    // the tests read as volume 1000 and muted.
    FakeMixer mixer;
    mixer.destinations.push_back(
        {FakeMixer::line(MixerLineDstSpeakers, 2),
         {FakeMixer::line(MixerLineSrcWaveOut, 2), FakeMixer::line(MixerLineSrcMicrophone)}});
    mixer.destinations.push_back({FakeMixer::line(MixerLineDstWaveIn, 2),
                                  {FakeMixer::line(lineIn, 2),
                                   FakeMixer::line(MixerLineSrcMicrophone, microphoneChannels)}});
    return mixer;
}

// The expected per-channel volumes of a two-channel line.
std::vector<std::uint32_t> twice(std::uint32_t level) {
    return {level, level};
}

TEST(MicrophoneLevel, SetsTheMicrophoneLineThenTheRecordingDestination) {
    // A two-channel microphone shows that every channel is set, not only the first.
    FakeMixer mixer = soundCard(2);
    settings::PhoneSettings settings;
    settings.micVolume = 30;
    setMicLevel(settings, mixer);
    FakeMixer::Destination& recording = mixer.destinations[1];
    EXPECT_EQ(recording.sources[1].volume, twice(19660)) << "every channel of the microphone";
    EXPECT_EQ(recording.line.volume, twice(19660));
    EXPECT_EQ(recording.sources[0].volume, twice(1000)) << "line in is left alone";
    EXPECT_EQ(mixer.destinations[0].sources[1].volume, std::vector<std::uint32_t>{1000})
        << "the speakers' microphone monitor is left alone";
    // One change opens the mixer twice and closes every handle again afterwards.
    EXPECT_EQ(mixer.opened, 2);
    EXPECT_EQ(mixer.openHandles, 0) << "nothing stays open between changes";
}

// What setMicLevel does to the microphone line and the recording destination of odd cards.
TEST(MicrophoneLevel, WhatIsSetWhenLinesAreMissingOrFail) {
    struct Case {
        const char* what;
        void (*shape)(FakeMixer&);
        bool microphoneSet;
        bool destinationSet;
    };
    const Case cases[] = {
        {"no mixer device", [](FakeMixer& m) { m.devices = 0; }, false, false},
        {"the mixer does not open", [](FakeMixer& m) { m.failOpen = true; }, false, false},
        {"a source line before the microphone cannot be read",
         [](FakeMixer& m) { m.destinations[1].sources[0].failQuery = true; }, false, true},
        {"a source line after the microphone cannot be read",
         [](FakeMixer& m) {
             // The lambda is called at once to build a line whose query fails. Appended after the
             // microphone, it shows that the search has already ended there.
             m.destinations[1].sources.push_back([] {
                 FakeMixer::Line broken = FakeMixer::line(compactDisc);
                 broken.failQuery = true;
                 return broken;
             }());
         },
         true, true},
        {"no microphone line: no other line takes its place",
         [](FakeMixer& m) { m.destinations[1].sources[1].componentType = compactDisc; }, false,
         true},
        {"the microphone line has no volume control",
         [](FakeMixer& m) { m.destinations[1].sources[1].hasVolume = false; }, false, true},
        {"the values cannot be read", [](FakeMixer& m) { m.failReads = true; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMixer mixer = soundCard();
        c.shape(mixer);
        settings::PhoneSettings settings;
        // One step down from the default 50 gives 40, whose level is 65535 * 40 / 100 = 26214.4,
        // kept as 26214. That value marks whatever was set.
        stepMicVolume(VolumeStep::Down, settings, mixer);
        EXPECT_EQ(settings.micVolume, 40) << "the setting changes whatever the mixer";
        FakeMixer::Destination& recording = mixer.destinations[1];
        // Only the first channel is checked, because the card here has a mono microphone.
        EXPECT_EQ(recording.sources[1].volume[0] == 26214, c.microphoneSet);
        EXPECT_EQ(recording.line.volume == twice(26214), c.destinationSet);
        // Whatever went wrong, no other source of the recording destination may take the
        // microphone's level.
        for (std::size_t other = 0; other < recording.sources.size(); ++other) {
            if (other != 1) {
                EXPECT_NE(recording.sources[other].volume[0], 26214u) << "source " << other;
            }
        }
        EXPECT_EQ(mixer.openHandles, 0);
    }
}

// After one failed write, the line refuses every later SetVolume, even once writes work again.
// valueWrites stays 0 because no write gets through in either call.
TEST(MicrophoneLevel, ALineThatFailsOnceStaysUnusable) {
    FakeMixer mixer = soundCard();
    CTolvaMixer microphone(mixer, MixerLineSrcMicrophone);
    ASSERT_TRUE(microphone.usable());
    mixer.failWrites = true;
    EXPECT_FALSE(microphone.SetVolume(100));
    mixer.failWrites = false;
    EXPECT_FALSE(microphone.SetVolume(100)) << "no second try";
    EXPECT_EQ(mixer.valueWrites, 0);
}

// CVolume and CVolumemute on lines that are missing or cannot be read: what the user is told,
// and which line (if any) they act on.
TEST(VolumeControls, FailedSourceQueriesAreReportedAndTheSearchGoesOn) {
    struct Case {
        const char* what;
        void (*shape)(FakeMixer&);
        std::vector<std::u16string> messages;
        bool found;  // the microphone line's control
        int handles;
    };
    // The first text is shown for each source line whose query fails. The second is shown when the
    // destination's sources hold no usable microphone line.
    const std::u16string faile = u"GetLinInfo Resource faile!";
    const std::u16string out = u"GetLinInfo Resource out!";
    const Case cases[] = {
        {"all lines answer", [](FakeMixer&) {}, {}, true, 1},
        {"line in cannot be read",
         [](FakeMixer& m) { m.destinations[1].sources[0].failQuery = true; },
         {faile},
         true,
         1},
        {"the microphone cannot be read",
         [](FakeMixer& m) { m.destinations[1].sources[1].failQuery = true; },
         {faile, out},
         false,
         1},
        {"no microphone line",
         [](FakeMixer& m) { m.destinations[1].sources[1].componentType = compactDisc; },
         {out},
         false,
         1},
        {"the capabilities cannot be read", [](FakeMixer& m) { m.failCaps = true; }, {}, false, 1},
        {"no recording destination",
         [](FakeMixer& m) { m.destinations[1].line.componentType = 5; },
         {},
         false,
         1},
        {"no mixer device", [](FakeMixer& m) { m.devices = 0; }, {}, false, 0},
        {"the mixer does not open", [](FakeMixer& m) { m.failOpen = true; }, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMixer mixer = soundCard();
        c.shape(mixer);
        // This mono value is set after shaping, so a reading of 777 can only come from the
        // microphone line itself.
        mixer.destinations[1].sources[1].volume = {777};
        platform::FakeMessageBox page;
        CVolume volume(mixer);
        CVolumemute mute(mixer);
        volume.Init(page, MixerLineDstWaveIn, MixerLineSrcMicrophone);
        mute.Init(page, MixerLineDstWaveIn, MixerLineSrcMicrophone);
        std::vector<std::u16string> expected = c.messages;
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());  // once each
        EXPECT_EQ(page.shown, expected);

        int left = 0;
        int right = 0;
        // GetVolume returns 1 along with the readings. When no control was found it returns -1 and
        // both outputs are -1.
        EXPECT_EQ(volume.GetVolume(left, right), c.found ? 1 : -1);
        EXPECT_EQ(left, c.found ? 777 : -1);
        EXPECT_EQ(right, -1) << "a mono line has no second reading";
        // Unmute writes once to the microphone's mute, which the card starts at 1.
        mute.Unmute();
        // Without the microphone's mute control no other control is touched.
        EXPECT_EQ(mixer.valueWrites, c.found ? 1 : 0);
        EXPECT_EQ(mixer.destinations[1].sources[1].mute, c.found ? 0u : 1u);

        // Each control keeps its own handle from Init until Close, so the two controls hold two.
        // When the mixer cannot be opened, neither control holds any.
        EXPECT_EQ(mixer.openHandles, 2 * c.handles) << "open until closed";
        volume.Close();
        mute.Close();
        EXPECT_EQ(mixer.openHandles, 0);
    }
}

// With no source lines, the control falls back to the destination line itself. It reads the
// destination's two channels as left and right and shows no message.
TEST(VolumeControls, ADestinationWithoutSourcesStandsForItself) {
    FakeMixer mixer = soundCard();
    mixer.destinations[1].sources.clear();
    mixer.destinations[1].line.volume = {300, 400};
    platform::FakeMessageBox page;
    CVolume volume(mixer);
    volume.Init(page, MixerLineDstWaveIn, MixerLineSrcMicrophone);
    int left = 0;
    int right = 0;
    EXPECT_EQ(volume.GetVolume(left, right), 1);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(right, 400);
    EXPECT_TRUE(page.shown.empty());
}

// The page's routine when it is shown: which lines end up unmuted, and what stays open.
TEST(TuningMixerLines, ShowingUnmutesTheLinesInUseAndHidingClosesThem) {
    struct Case {
        const char* what;
        std::uint32_t microphoneChannels;
        std::vector<std::uint32_t> microphoneVolume;
        bool microphoneLine;  // in use, rather than the recording destination
    };
    const Case cases[] = {
        {"a mono microphone", 1, {900}, true},
        {"a stereo microphone, channels apart", 2, {900, 901}, true},
        // Equal readings are taken for no microphone line at all.
        {"a stereo microphone, channels alike", 2, {900, 900}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMixer mixer = soundCard(c.microphoneChannels);
        mixer.destinations[1].sources[1].volume = c.microphoneVolume;
        platform::FakeMessageBox page;
        TuningMixerLines lines(mixer, page);
        // pageShown opens the lines and chooses what to unmute: the microphone line, or else the
        // recording destination.
        lines.pageShown();
        EXPECT_EQ(lines.microphoneSourceInUse, c.microphoneLine);
        FakeMixer::Destination& recording = mixer.destinations[1];
        // Exactly one of the microphone line and the recording destination ends up unmuted.
        EXPECT_EQ(recording.sources[1].mute, c.microphoneLine ? 0u : 1u);
        EXPECT_EQ(recording.line.mute, c.microphoneLine ? 1u : 0u);
        EXPECT_EQ(recording.sources[0].mute, 1u) << "line in stays muted";
        EXPECT_EQ(mixer.destinations[0].line.mute, 0u);
        EXPECT_EQ(mixer.destinations[0].sources[0].mute, 0u) << "the wave output";
        EXPECT_EQ(mixer.destinations[0].sources[1].mute, 1u) << "the microphone monitor";
        EXPECT_TRUE(page.shown.empty());
        // Six handles stay open while the page shows, matching openCount, until closeAll closes
        // them all.
        EXPECT_EQ(mixer.openHandles, 6);
        EXPECT_EQ(lines.openCount(), 6);
        lines.closeAll();
        EXPECT_EQ(mixer.openHandles, 0);
    }
}

// The tests on a sound server of the program's own, started before the first test.
class PulseMixerLevels : public test::PulseServerSuite<false> {
protected:
    // If the suite's own setup failed fatally, SetUp returns here, leaving context and probe null.
    // gtest then skips the test body.
    void SetUp() override {
        PulseServerSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Each test is another connection, as another run of the phone would be.
        context = std::make_shared<platform::PulseContext>(server->address());
        // The probe uses a connection of its own, so it reads the server's state rather than the
        // phone connection's view.
        probe = std::make_unique<test::PulseProbe>(server->address());
    }

    int inputIndex(std::u16string_view name) {
        // The position in PulseWaveInput's name list is what settings.micDevice stores. A missing
        // name gives -1, which the callers' ASSERT_GE catches.
        std::vector<std::u16string> names = platform::PulseWaveInput(context).deviceNames();
        auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    int outputIndex(std::u16string_view name) {
        std::vector<std::u16string> names = platform::PulseWaveOutput(context).deviceNames();
        auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    std::vector<int> micPercent() {
        // A missing source gives a default level, so the comparison fails instead of reading an
        // empty optional.
        return probe->source("mic").value_or(test::PulseLevel{}).percent();
    }
    // A server may report a new stream before it has settled the stream's level: the streams
    // are taken once two looks 50 ms apart agree on their levels.
    std::vector<test::PulsePlaybackStream> settledPlaybackStreams() {
        auto levelsOf = [](const std::vector<test::PulsePlaybackStream>& streams) {
            std::vector<std::tuple<std::uint32_t, std::vector<pa_volume_t>, bool>> levels;
            for (const test::PulsePlaybackStream& stream : streams) {
                levels.emplace_back(stream.index, stream.level.volumes, stream.level.muted);
            }
            return levels;
        };
        // At most 20 more looks 50 ms apart, about a second in all. If the levels never agree, the
        // last look is returned anyway.
        std::vector<test::PulsePlaybackStream> streams = probe->playbackStreams();
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::vector<test::PulsePlaybackStream> again = probe->playbackStreams();
            // Streams are compared by index, per-channel volumes and mute only.
            bool settled = levelsOf(again) == levelsOf(streams);
            streams = std::move(again);
            if (settled) {
                break;
            }
        }
        return streams;
    }
    // A device a module has just made may be known to the server a moment later (PipeWire).
    bool sourceAppears(const std::string& name) {
        // Up to 40 looks 50 ms apart, about two seconds.
        for (int look = 0; look < 40 && !probe->source(name); ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return probe->source(name).has_value();
    }

    std::shared_ptr<platform::PulseContext> context;
    std::unique_ptr<test::PulseProbe> probe;
    settings::PhoneSettings settings;
};

TEST_F(PulseMixerLevels, MicrophoneKeysSetTheVolumeOfTheSourceThePhoneRecordsFrom) {
    // The mixer is given the settings' device fields before micDevice is set below, and the steps
    // still expect the chosen source to change.
    platform::PulseMixer mixer(context, settings.micDevice, settings.speakerDevice);
    settings.micDevice = static_cast<std::int8_t>(inputIndex(u"Test-Microphone"));
    ASSERT_GE(settings.micDevice, 0);
    for (const StepCase& c : stepCases) {
        SCOPED_TRACE(describe(c));
        // Each case starts the source from full volume, so the result shows only this one step.
        ASSERT_TRUE(probe->setSourceVolume("mic", {PA_VOLUME_NORM}));
        settings.micVolume = c.before;
        stepMicVolume(c.step, settings, mixer);
        EXPECT_EQ(settings.micVolume, c.after);
        // The mono source ends at the new setting's percent; for example, 50 up gives 60 %.
        EXPECT_EQ(micPercent(), std::vector<int>{c.after});
    }
    // The devices the phone does not record from keep their volumes.
    EXPECT_EQ(probe->sink("micfeed")->percent(), std::vector<int>{100});
}

TEST_F(PulseMixerLevels, AStereoSourceGetsTheLevelOnBothChannels) {
    // A two-channel null sink and a source remapped from its monitor make a stereo microphone,
    // listed as "Stereo-Microphone".
    ASSERT_TRUE(probe->loadModule("module-null-sink",
                                  "sink_name=stereofeed rate=8000 channels=2 format=s16le"));
    ASSERT_TRUE(probe->loadModule("module-remap-source",
                                  "master=stereofeed.monitor source_name=stereomic channels=2 "
                                  "source_properties=device.description=Stereo-Microphone"));
    ASSERT_TRUE(sourceAppears("stereomic"));
    // The two channels start at 20 % and 80 %, so a level copied from one channel to the other
    // would show.
    const pa_volume_t apart[] = {PA_VOLUME_NORM / 5, PA_VOLUME_NORM * 4 / 5};
    ASSERT_TRUE(probe->setSourceVolume("stereomic", {apart[0], apart[1]}));
    settings.micDevice = static_cast<std::int8_t>(inputIndex(u"Stereo-Microphone"));
    ASSERT_GE(settings.micDevice, 0);
    settings.micVolume = 70;
    platform::PulseMixer mixer(context, settings.micDevice, settings.speakerDevice);
    setMicLevel(settings, mixer);
    // Both channels get the same 70 %.
    EXPECT_EQ(probe->source("stereomic")->percent(), (std::vector<int>{70, 70}));
}

TEST_F(PulseMixerLevels, SpeakerLevelIsThePhonesOwnPlaybackVolumeNowAndLater) {
    int speaker = outputIndex(u"Test-Speaker");
    ASSERT_GE(speaker, 0);
    ASSERT_TRUE(probe->setSinkVolume("spk", {PA_VOLUME_NORM}));
    // Another application plays on the same speaker: another connection, another client.
    platform::PulseWaveOutput otherApplication(
        std::make_shared<platform::PulseContext>(server->address()));
    ASSERT_EQ(otherApplication.open(speaker), platform::WaveOk);
    // Taken before the phone opens anything, so any stream listed later that is not in here
    // belongs to the phone.
    std::vector<test::PulsePlaybackStream> others = settledPlaybackStreams();
    ASSERT_GE(others.size(), 3u) << "two loopbacks and the other application";
    // The phone's streams are the ones that were not there before.
    auto phoneLevels = [&] {
        std::vector<int> levels;
        for (const test::PulsePlaybackStream& stream : settledPlaybackStreams()) {
            if (std::none_of(others.begin(), others.end(),
                             [&](const auto& other) { return other.index == stream.index; })) {
                // Only the first channel is compared.
                levels.push_back(stream.level.percent().at(0));
            }
        }
        return levels;
    };

    // No call: the level is kept for the phone's next stream.
    platform::PulseWaveOutput callOutput(context);
    settings.speakerVolume = 50;
    // With no stream open, the step changes only the setting, and nothing on the server yet.
    stepSpeakerVolume(VolumeStep::Down, settings, callOutput);
    EXPECT_EQ(settings.speakerVolume, 40);
    EXPECT_TRUE(phoneLevels().empty());
    ASSERT_EQ(callOutput.open(speaker), platform::WaveOk);
    // The new stream opens at the kept 40 %.
    EXPECT_EQ(phoneLevels(), std::vector<int>{40});

    // A change reaches every stream the phone has open, whichever output it goes through, and
    // the streams opened after it.
    platform::PulseWaveOutput testOutput(context);
    ASSERT_EQ(testOutput.open(speaker), platform::WaveOk);
    // Stepping through testOutput also changes callOutput's stream, and the stream opened
    // afterwards starts at 50 %.
    stepSpeakerVolume(VolumeStep::Up, settings, testOutput);
    platform::PulseWaveOutput later(context);
    ASSERT_EQ(later.open(speaker), platform::WaveOk);
    EXPECT_EQ(phoneLevels(), (std::vector<int>{50, 50, 50}));

    // Never another application's stream, nor the speaker's own volume.
    for (const test::PulsePlaybackStream& now : probe->playbackStreams()) {
        for (const test::PulsePlaybackStream& other : others) {
            if (other.index == now.index) {
                EXPECT_EQ(now.level.percent(), other.level.percent()) << other.name;
            }
        }
    }
    EXPECT_EQ(probe->sink("spk")->percent(), std::vector<int>{100});
}

// A server may give a new stream a level of its own a moment after it opened (PipeWire restores
// the level it keeps for the application): the phone's kept level and mute still hold a second
// later, each change after the one before, an unmute after a mute included.
TEST_F(PulseMixerLevels, TheKeptLevelHoldsOnAStreamOpenedLater) {
    int speaker = outputIndex(u"Test-Speaker");
    ASSERT_GE(speaker, 0);
    ASSERT_TRUE(probe->setSinkVolume("spk", {PA_VOLUME_NORM}));
    struct Case {
        std::int8_t percent;
        bool muted;
    };
    const Case cases[] = {{40, false}, {70, true}, {30, false}};
    std::shared_ptr<platform::PulsePhonePlayback> playback =
        platform::PulsePhonePlayback::of(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.percent) << (c.muted ? " % muted" : " %"));
        platform::PulseWaveOutput callOutput(context);
        // One step down from ten points above lands on the case's percent; for example, 50 down
        // gives 40.
        settings.speakerVolume = static_cast<std::int8_t>(c.percent + 10);
        stepSpeakerVolume(VolumeStep::Down, settings, callOutput);
        {
            // The playback's mute is changed with the context locked, as the read below also is.
            platform::PulseContext::Lock lock(*context);
            playback->setMute(*context, c.muted);
        }
        // The stream of the case before may leave the server's list a moment after it closed.
        for (int look = 0; look < 40 && !probe->phoneStreams().empty(); ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(probe->phoneStreams().empty()) << "no stream open while the level is kept";
        ASSERT_EQ(callOutput.open(speaker), platform::WaveOk);
        // A second for the server to apply any level of its own to the new stream before it is
        // read.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<test::PulsePlaybackStream> streams = probe->phoneStreams();
        // Only one stream is expected, because the case before closed its own.
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].level.percent(), std::vector<int>{c.percent});
        EXPECT_EQ(streams[0].level.muted, c.muted);
        pa_volume_t volume = PA_VOLUME_MUTED;
        // Both values start opposite to the expected ones, so a read that did not write them would
        // fail.
        bool muted = !c.muted;
        {
            platform::PulseContext::Lock lock(*context);
            ASSERT_TRUE(playback->read(*context, volume, muted));
        }
        EXPECT_EQ(test::PulseLevel{{volume}}.percent(), std::vector<int>{c.percent})
            << "what the mixer's wave line reads";
        EXPECT_EQ(muted, c.muted);
        // Closing ends the stream, so the next case again starts with none open.
        ASSERT_EQ(callOutput.close(), platform::WaveOk);
    }
    EXPECT_EQ(probe->sink("spk")->percent(), std::vector<int>{100}) << "the speaker is left alone";
}

// An address where no sound server listens.
std::string deadServer(const test::TempDir& dir) {
    // A socket path in a fresh temporary directory, where no server listens.
    return "unix:" + (dir.path() / "no-server.sock").string();
}

TEST(PulseMixerWithoutServer, KeysChangeTheSettingsAndNothingElse) {
    test::TempDir dir;
    auto context = std::make_shared<platform::PulseContext>(deadServer(dir));
    settings::PhoneSettings settings;
    platform::PulseMixer mixer(context, settings.micDevice, settings.speakerDevice);
    platform::PulseWaveOutput callOutput(context);
    // With no server, the mixer lists no devices.
    EXPECT_EQ(mixer.deviceCount(), 0);

    stepMicVolume(VolumeStep::Up, settings, mixer);
    stepSpeakerVolume(VolumeStep::Down, settings, callOutput);
    // The keys still move both levels by 10 from the default 50.
    EXPECT_EQ(settings.micVolume, 60);
    EXPECT_EQ(settings.speakerVolume, 40);

    platform::FakeMessageBox page;
    TuningMixerLines lines(mixer, page);
    lines.pageShown();
    // No lines are opened when there is no mixer device.
    EXPECT_EQ(lines.openCount(), 0);
    EXPECT_TRUE(page.shown.empty()) << "no mixer is no failure to tell of";
}

}  // namespace
}  // namespace zundial::audio_tuning
