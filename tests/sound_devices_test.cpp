// Sound devices as a desktop has them: the default device not listed first, a default that
// changes during a call, a headset unplugged during a call and plugged in again, and a stored
// device number that no longer exists, each with speech flowing through an echoed call.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

#include "app/resource_ids.h"
#include "tests/support/operator_process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/pulse_server_suite.h"
#include "tests/support/sound_phone.h"
#include "tests/support/speech.h"

namespace zundial::test {
namespace {

// The loudness of a recording's last `ms`: speech reaches well above this, silence stays at 0.
double loudnessOfLast(const std::vector<std::int16_t>& samples, int ms) {
    std::size_t count = std::min(samples.size(), std::size_t(ms) * 8);
    double sum = 0;
    for (std::size_t i = samples.size() - count; i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return count == 0 ? 0 : std::sqrt(sum / double(count));
}

constexpr double speechLoudness = 300;

class SoundDevices : public PulseServerSuite<true> {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        PulseServerSuite::SetUp();
        ASSERT_TRUE(echo.failure().isEmpty()) << echo.failure().toStdString();
        std::vector<std::int16_t> talk = repeated(speechWithoutPauses(), 4, 0);
        std::ofstream(speechFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(talk.data()), std::streamsize(talk.size() * 2));
    }

    OperatorProcess echo{{"--scenario", "answer"}};
    TempDir dir;
    std::filesystem::path speechFile = dir.path() / "speech.raw";
};

TEST_F(SoundDevices, SpeechFollowsTheDefaultSpeakerWhenItChangesMidCall) {
    SoundPhone phone;  // device 0 on both sides: the desktop's defaults
    ASSERT_TRUE(phone.call());
    SpeakerRecording speaker = server->recordSpeaker();
    SpeakerRecording other = server->recordSource("otherfeed.monitor");
    ASSERT_TRUE(speaker.waitRunning());
    ASSERT_TRUE(other.waitRunning());
    ToolProcess mouth = server->playIntoMicrophone(speechFile);
    spinEvents(2500);
    ASSERT_TRUE(server->control({"set-default-sink", "otherfeed"}));
    spinEvents(2500);
    std::vector<std::int16_t> fromSpeaker = speaker.stop();
    std::vector<std::int16_t> fromOther = other.stop();
    EXPECT_GT(loudnessOfLast(fromSpeaker, 20000), speechLoudness)
        << "the call began on the default";
    EXPECT_GT(loudnessOfLast(fromOther, 1500), speechLoudness) << "the new default is silent";
    if (server->kind() == SoundServerKind::PulseAudio) {
        EXPECT_LT(loudnessOfLast(fromSpeaker, 1000), 10) << "the old default still plays the call";
    } else if (loudnessOfLast(fromSpeaker, 1000) > 10) {
        // PipeWire 0.3.65 with WirePlumber 0.4.13 links the moved stream to the new default and
        // keeps the old link for a while.
        std::printf("on %s the old default still plays the call too\n",
                    soundServerName(server->kind()));
    }
    phone.core.calls.releaseCall();
    EXPECT_EQ(phone.fields.itemText(ids::StatusField), u"Call Released");
    ASSERT_TRUE(server->control({"set-default-sink", "spk"}));
}

TEST_F(SoundDevices, AHeadsetUnpluggedMidCallLeavesTheCallWholeAndWorksWhenPluggedInAgain) {
    const std::vector<std::string> plugIn = {"load-module", "module-null-sink", "sink_name=headset",
                                             "sink_properties=device.description=Headset"};
    std::optional<std::string> module = server->query(plugIn);
    ASSERT_TRUE(module.has_value());
    SoundPhone phone;
    int headset = deviceIndex(phone.waveOut.deviceNames(), u"Headset");
    ASSERT_GT(headset, 0);
    phone.core.settings.phoneSettings.speakerDevice = std::int8_t(headset);
    ASSERT_TRUE(phone.call());
    ToolProcess mouth = server->playIntoMicrophone(speechFile);
    auto& stream = phone.core.voice;
    ASSERT_TRUE(waitUntil([&] { return stream.receivedDatagrams() > 20; }));

    // Unplugged: the server moves the stream elsewhere or ends it; the phone goes on sending and
    // receiving, and the call ends as any call does.
    ASSERT_TRUE(server->control({"unload-module", *module}));
    std::uint32_t received = stream.receivedDatagrams();
    std::uint32_t sent = stream.sentDatagrams();
    spinEvents(1500);
    EXPECT_GT(stream.sentDatagrams(), sent + 30) << "the microphone stopped with the headset";
    EXPECT_GT(stream.receivedDatagrams(), received + 30);
    EXPECT_NE(phone.core.calls.callState.load(), 0) << "the call went on";
    phone.core.calls.releaseCall();
    EXPECT_EQ(phone.fields.itemText(ids::StatusField), u"Call Released");
    EXPECT_FALSE(phone.waveOut.isOpen());
    EXPECT_FALSE(phone.waveIn.isOpen());

    // Plugged in again: the next call plays into it, without a restart.
    module = server->query(plugIn);
    ASSERT_TRUE(module.has_value());
    ASSERT_EQ(deviceIndex(phone.waveOut.deviceNames(), u"Headset"), headset);
    SpeakerRecording heard = server->recordSource("headset.monitor");
    ASSERT_TRUE(heard.waitRunning());
    ASSERT_TRUE(phone.call());
    spinEvents(2000);
    EXPECT_GT(loudnessOfLast(heard.stop(), 1500), speechLoudness);
    phone.core.calls.releaseCall();
    server->control({"unload-module", *module});
}

TEST_F(SoundDevices, ASpeakerNumberBeyondTheListGivesACallWithoutSpeakerAndDatagramsDoNoHarm) {
    SoundPhone phone;
    phone.core.settings.phoneSettings.speakerDevice = 50;  // a headset unplugged since last time
    phone.dialBox.editText = u"0049301234";
    phone.core.calls.placeCall();
    EXPECT_EQ(
        phone.fields.history(ids::StatusField),
        (std::vector<std::u16string>{u"Error in output device opening", u"Speaker device error"}));
    EXPECT_EQ(phone.core.calls.callState.load(), 0);

    // The microphone is still open: the next Call goes ahead without a speaker.
    ASSERT_TRUE(phone.call());
    ToolProcess mouth = server->playIntoMicrophone(speechFile);
    auto& stream = phone.core.voice;
    ASSERT_TRUE(waitUntil([&] { return stream.receivedDatagrams() > 100; }, 8000))
        << "echoed datagrams did not keep coming";
    EXPECT_FALSE(phone.waveOut.isOpen());
    phone.core.calls.releaseCall();
    EXPECT_EQ(phone.fields.itemText(ids::StatusField), u"Call Released");
    EXPECT_FALSE(phone.waveIn.isOpen());
}

}  // namespace
}  // namespace zundial::test
