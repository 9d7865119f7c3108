// The phone on a real sound server: a private headless PulseAudio whose microphone hears a
// speech file and whose speaker's monitor the test records, the real window and sockets, and the
// local operator's echo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "app/resource_ids.h"
#include "app/zundial_dlg.h"
#include "platform/pulse/pulse_mixer.h"
#include "protocol/messages.h"
#include "tests/support/operator_process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/pulse_server_suite.h"
#include "tests/support/sound_phone.h"
#include "tests/support/speech.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

// The call is answered: the last message was the answer, or its text when that came in a
// receive of its own.
bool answered(const call::CallControl& calls) {
    std::int32_t state = calls.callState.load();
    return state == protocol::Connected || state == protocol::Text;
}

// A windowless phone on real sockets and a given sound server's devices, started, on a virtual
// time that never moves.
struct SoundPhoneOnVirtualTime : WindowlessPhone<SoundParts<platform::VirtualClock>> {
    explicit SoundPhoneOnVirtualTime(std::shared_ptr<platform::PulseContext> context)
        : WindowlessPhone(std::move(context)) {
        core.start();
    }
};

// The phone's devices find the suite's server through PULSE_SERVER.
class RealSound : public PulseServerSuite<true> {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        PulseServerSuite::SetUp();
    }
};

TEST_F(RealSound, SpeechGoesThroughThePhoneAndComesBackFromTheEcho) {
    OperatorProcess echo({"--scenario", "answer", "--gap-ms", "20"});
    ASSERT_TRUE(echo.failure().isEmpty()) << echo.failure().toStdString();
    PhoneServicesOn<SoundParts<>> parts;
    platform::PulseWaveInput tuningInput;
    platform::PulseWaveOutput tuningOutput;
    app::CZundialDlg dialog(
        parts.services(),
        app::TuningServices{tuningInput, tuningOutput, [](const settings::PhoneSettings& record) {
                                return std::make_unique<platform::PulseMixer>(
                                    platform::PulseContext::shared(), record.micDevice,
                                    record.speakerDevice);
                            }});
    dialog.OnInitDialog();
    dialog.show();
    auto& settings = dialog.core().settings.phoneSettings;
    settings.micDevice =
        static_cast<std::int8_t>(deviceIndex(parts.waveIn.deviceNames(), u"Test-Microphone"));
    settings.speakerDevice =
        static_cast<std::int8_t>(deviceIndex(parts.waveOut.deviceNames(), u"Test-Speaker"));
    ASSERT_GE(settings.micDevice, 0);
    ASSERT_GE(settings.speakerDevice, 0);

    dialog.dialBox().setEditText("0049301234");
    dialog.core().calls.placeCall();
    ASSERT_TRUE(waitUntil([&] { return answered(dialog.core().calls); }));
    SpeakerRecording recording = server->recordSpeaker();
    ASSERT_TRUE(recording.waitRunning());
    ToolProcess speaker = server->playIntoMicrophone(ZUNDIAL_TEST_DATA "/speech8k.raw");
    ASSERT_TRUE(speaker.started());
    std::vector<std::int16_t> speech = loadSpeech();
    // The speech plays in real time; then a second for the echo's tail.
    waitUntil([] { return false; }, static_cast<int>(speech.size() / 8) + 1000);
    std::uint32_t sent = dialog.core().voice.sender.sentDatagrams();
    std::uint32_t back = dialog.core().voice.receive.receivedDatagrams();
    dialog.core().calls.releaseCall();
    std::vector<std::int16_t> heard = recording.stop();
    dialog.OnDestroy();

    if (const char* dump = std::getenv("ZUNDIAL_DUMP_HEARD")) {
        std::FILE* f = std::fopen(dump, "wb");
        std::fwrite(heard.data(), 2, heard.size(), f);
        std::fclose(f);
    }
    // The playback cushion gives each burst of speech a delay of its own (100 ms of silence go
    // first whenever the ring has run nearly dry), so the delay is aligned second by second; the
    // figure with one delay for the whole call is printed beside it.
    int delay = 0;
    double whole = envelopeCorrelation(speech, heard, 300, &delay);
    double bySecond = windowedEnvelopeCorrelation(speech, heard, 100, 60);
    std::printf(
        "real sound: envelope correlation %.3f aligned second by second, %.3f with one "
        "delay (%d ms after the player started), %u datagrams sent, %u back\n",
        bySecond, whole, delay * 10, sent, back);
    EXPECT_GE(bySecond, 0.8);
    EXPECT_GT(sent, 150u);
    EXPECT_GE(back, sent * 9 / 10);
}

TEST_F(RealSound, DeviceListsNameTheServersDevicesAndABadIndexFails) {
    SoundPhoneOnVirtualTime phone(platform::PulseContext::shared());
    EXPECT_GE(deviceIndex(phone.waveIn.deviceNames(), u"Test-Microphone"), 0);
    EXPECT_GE(deviceIndex(phone.waveOut.deviceNames(), u"Test-Speaker"), 0);

    auto& settings = phone.core.settings.phoneSettings;
    settings.micDevice = 7;  // beyond the list
    phone.dialBox.editText = u"123";
    phone.core.calls.placeCall();
    EXPECT_EQ(phone.messageBox.shown,
              std::vector<std::u16string>{u"Error in input device opening"});
    EXPECT_EQ(phone.fields.itemText(ids::StatusField), u"Speaker device error");

    settings.micDevice = 0;
    settings.speakerDevice = 7;
    phone.fields.writes.clear();
    phone.core.calls.placeCall();
    EXPECT_EQ(
        phone.fields.history(ids::StatusField),
        (std::vector<std::u16string>{u"Error in output device opening", u"Speaker device error"}));
    EXPECT_EQ(phone.core.calls.callState, 0);
    EXPECT_TRUE(phone.waveIn.isOpen()) << "the microphone stays open for the next call";
    phone.core.shutdown();
    EXPECT_FALSE(phone.waveIn.isOpen());
}

TEST_F(RealSound, WithoutAServerNothingOpensAndThePhoneStaysUsable) {
    TempDir nowhere;
    auto dead =
        std::make_shared<platform::PulseContext>("unix:" + (nowhere.path() / "no.sock").string());
    SoundPhoneOnVirtualTime phone(dead);
    EXPECT_TRUE(phone.waveIn.deviceNames().empty());
    EXPECT_TRUE(phone.waveOut.deviceNames().empty());
    phone.dialBox.editText = u"123";
    phone.core.calls.placeCall();
    EXPECT_EQ(phone.messageBox.shown,
              std::vector<std::u16string>{u"Error in input device opening"});
    EXPECT_EQ(phone.fields.itemText(ids::StatusField), u"Speaker device error");
    EXPECT_EQ(phone.core.calls.callState, 0);
    EXPECT_EQ(phone.core.control.controlSocket(), platform::NoSocket) << "nothing was placed";
    phone.core.shutdown();
}

TEST_F(RealSound, TheServerGoingAwayMidCallStopsCaptureAndTheCallStillEnds) {
    OperatorProcess echo({"--scenario", "answer", "--gap-ms", "20"});
    ASSERT_TRUE(echo.failure().isEmpty()) << echo.failure().toStdString();
    PulseServer ownServer;
    ASSERT_EQ(ownServer.failure(), "");
    SoundPhoneOnVirtualTime phone(std::make_shared<platform::PulseContext>(ownServer.address()));
    phone.core.settings.phoneSettings.speakerDevice =
        static_cast<std::int8_t>(deviceIndex(phone.waveOut.deviceNames(), u"Test-Speaker"));
    phone.dialBox.editText = u"123";
    phone.core.calls.placeCall();
    ASSERT_TRUE(waitUntil([&] { return answered(phone.core.calls); }));
    ToolProcess speaker = ownServer.playIntoMicrophone(ZUNDIAL_TEST_DATA "/speech8k.raw");
    auto& stream = phone.core.voice;
    ASSERT_TRUE(waitUntil([&] { return stream.sentDatagrams() > 20; }));

    ownServer.crash();
    spinEvents(300);
    std::uint32_t sent = stream.sentDatagrams();
    spinEvents(500);
    EXPECT_EQ(stream.sentDatagrams(), sent) << "capture stopped with the server";
    phone.core.calls.releaseCall();
    EXPECT_EQ(phone.fields.itemText(ids::StatusField), u"Call Released");
    EXPECT_EQ(phone.core.calls.callState, 0);
    EXPECT_FALSE(phone.waveIn.isOpen());
    EXPECT_FALSE(phone.waveOut.isOpen());
}

}  // namespace
}  // namespace zundial::test
