// Speech through a whole call: the real window and sockets, the local operator's voice, and fake
// sound devices running on virtual time.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "tests/support/operator_process.h"
#include "tests/support/phone_window.h"
#include "tests/support/speech.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

// Lets the phone capture `samples` in a call to the operator's echo, 20 ms of virtual time at a
// time; each datagram the phone sends comes back before the clock moves on, as on a fast
// network. False when one did not.
bool talkThroughTheEcho(PhoneWindow& phone, std::size_t samples) {
    auto& stream = phone.core().voice;
    for (std::size_t step = 0; step * 160 < samples; ++step) {
        phone.clock.advance(20);
        if (!waitUntil([&] { return stream.receivedDatagrams() == stream.sentDatagrams(); })) {
            return false;
        }
    }
    return true;
}

TEST(VoiceCall, SpeechComesBackThroughTheOperatorsEcho) {
    OperatorProcess server({"--scenario", "answer", "--gap-ms", "20"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    PhoneWindow phone;
    std::vector<std::int16_t> speech = loadSpeech();
    phone.waveIn.source = speech;
    phone.dial("0049301234");
    // The answer's text may come in the same receive as the answer and be taken with it.
    ASSERT_TRUE(phone.waitForStatus("Server Connected"));

    auto& stream = phone.core().voice;
    ASSERT_TRUE(talkThroughTheEcho(phone, speech.size() + 8000));
    std::uint32_t echoed = stream.receivedDatagrams();

    phone.pressEnter();

    int delay = 0;
    double correlation = envelopeCorrelation(speech, phone.waveOut.played, 60, &delay);
    EXPECT_GE(correlation, 0.8) << "delay " << delay * 10 << " ms";
    std::printf("echo: envelope correlation %.3f at %d ms, %u datagrams back\n", correlation,
                delay * 10, echoed);
    EXPECT_GT(echoed, 200u);
    // The reports went out at the 1st, 11th and 111th datagram.
    auto reports = server.waitFor([](const QJsonObject& line) {
        return line.value("name").toString() == "VoiceReport" &&
               line.value("fields").toObject().value("receivedDatagrams").toInt() == 111;
    });
    EXPECT_TRUE(reports.has_value());
}

TEST(VoiceCall, TheOperatorsAnnouncementReachesTheSpeaker) {
    OperatorProcess server({"--scenario", "announce", "--gap-ms", "20"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    PhoneWindow phone;
    phone.dial("0049301234");
    ASSERT_TRUE(phone.waitForStatus("Server Connected"))
        << "status " << phone.statuses.back().toStdString() << ", operator: " << server.dump();
    // The operator sends in real time. The virtual clock follows what has arrived, 20 ms for
    // each datagram, so that the speaker plays as fast as the announcement comes however the
    // machine schedules the test.
    auto& stream = phone.core().voice;
    std::int64_t virtualMs = 0;
    std::optional<QJsonObject> announced;
    auto follow = [&] {
        for (; virtualMs + 10 <= std::int64_t{stream.receivedDatagrams()} * 20; virtualMs += 10) {
            phone.clock.advance(10);
        }
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            follow();
            if (!announced) {
                auto lines = server.events("announced");
                if (!lines.empty()) {
                    announced = lines.front();
                }
            }
            return announced &&
                   stream.receivedDatagrams() >=
                       static_cast<std::uint32_t>(announced->value("datagrams").toInteger());
        },
        20'000));
    follow();
    phone.clock.advance(500);
    phone.pressEnter();
    std::vector<std::int16_t> clip = loadRaw(ZUNDIAL_OPERATOR_CLIP);
    // A stall of the test's own thread hands the phone a burst of datagrams at once, which the
    // playback ring evens out by dropping or priming: each second is compared with the delay
    // that suits it, and the figure for one delay over the whole clip is printed beside it.
    double bySecond = windowedEnvelopeCorrelation(clip, phone.waveOut.played, 100, 300);
    int delay = 0;
    double whole = envelopeCorrelation(clip, phone.waveOut.played, 300, &delay);
    EXPECT_GE(bySecond, 0.8) << "one delay for the whole clip: " << whole;
    std::printf("announcement: envelope correlation %.3f second by second, %.3f at %d ms\n",
                bySecond, whole, delay * 10);
}

// What the operator records is what the phone sent, each frame in its place: the speech lines
// up with what was said from the first frame, and wherever no datagram came there is silence.
TEST(VoiceCall, TheOperatorRecordsWhatThePhoneSendsInPlace) {
    TempDir dir;
    const std::string file = (dir.path() / "sent.wav").string();
    OperatorProcess server(
        {"--scenario", "answer", "--gap-ms", "20", "--record", QString::fromStdString(file)});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    PhoneWindow phone;
    // Speech with its pauses, so that the phone sends nothing for a while in between.
    std::vector<std::int16_t> speech = repeated(loadSpeech(), 2, 1500);
    phone.waveIn.source = speech;
    // Sent as captured, so that what was said and what was recorded line up to the frame.
    phone.core().voice.setVoiceProcessing(false);
    phone.dial("0049301234");
    ASSERT_TRUE(phone.waitForStatus("Server Connected"));
    ASSERT_TRUE(talkThroughTheEcho(phone, speech.size() + 4000));
    const std::uint32_t sent = phone.core().voice.sentDatagrams();
    phone.pressEnter();
    ASSERT_TRUE(server.waitForEvent("recorded").has_value()) << server.dump();

    std::vector<std::int16_t> wave = loadRaw(file.c_str());
    ASSERT_GT(wave.size(), 22u);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(wave.data()), 4), "RIFF");
    wave.erase(wave.begin(), wave.begin() + 22);  // the 44-byte header
    int delay = -1;
    double correlation = envelopeCorrelation(speech, wave, 30, &delay);
    EXPECT_GE(correlation, 0.9);
    EXPECT_LE(delay, 1) << "the recording is not on the phone's capture clock";

    // Each datagram's frames, and nothing else, hold sound.
    std::ifstream list(file + ".datagrams");
    std::vector<bool> carried(wave.size() / 80 + 1, false);
    std::int64_t frame = 0, frames = 0, arrivedMs = 0;
    std::uint32_t lines = 0;
    while (list >> frame >> frames >> arrivedMs) {
        ++lines;
        ASSERT_GE(frame, 0);
        ASSERT_TRUE(frames == 1 || frames == 2);
        for (std::int64_t k = frame; k < frame + frames && std::size_t(k) < carried.size(); ++k) {
            carried[std::size_t(k)] = true;
        }
    }
    EXPECT_EQ(lines, sent);
    std::size_t soundOutside = 0, silentFrames = 0;
    for (std::size_t k = 0; k * 80 < wave.size(); ++k) {
        if (carried[k]) {
            continue;
        }
        ++silentFrames;
        for (std::size_t i = k * 80; i < std::min(wave.size(), k * 80 + 80); ++i) {
            soundOutside += wave[i] != 0;
        }
    }
    EXPECT_GT(silentFrames, 100u) << "the pauses sent nothing";
    EXPECT_EQ(soundOutside, 0u);
    std::printf("recording: %u datagrams, envelope correlation %.3f at %d ms, %zu silent frames\n",
                lines, correlation, delay * 10, silentFrames);
}

}  // namespace
}  // namespace zundial::test
