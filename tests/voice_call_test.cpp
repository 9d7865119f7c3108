// Speech through a whole call: the real window and sockets, the local operator's voice, and fake
// sound devices running on virtual time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <cstdio>
#include <fstream>

#include "tests/support/operator_process.h"
#include "tests/support/phone_window.h"
#include "tests/support/speech.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

std::vector<std::int16_t> loadRaw(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(VoiceCall, SpeechComesBackThroughTheOperatorsEcho) {
    OperatorProcess server({"--scenario", "answer", "--gap-ms", "20"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    PhoneWindow phone;
    std::vector<std::int16_t> speech = loadSpeech();
    phone.waveIn.source = speech;
    phone.dial("0049301234");
    ASSERT_TRUE(waitUntil([&] { return phone.callState() == 8; }));

    // 20 ms of virtual time at a time; each datagram the phone sends comes back before the
    // clock moves on, as on a fast network.
    auto& stream = phone.core().voice.stream;
    for (std::size_t step = 0; step * 160 < speech.size() + 8000; ++step) {
        phone.clock.advance(20);
        ASSERT_TRUE(
            waitUntil([&] { return stream.receivedDatagrams() == stream.sentDatagrams(); }));
    }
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
    ASSERT_TRUE(waitUntil([&] { return phone.callState() == 8; }))
        << "status " << phone.statuses.back().toStdString() << ", operator: " << server.dump();
    // The operator sends in real time: the virtual clock follows the real one, so that the
    // speaker plays as fast as the announcement comes.
    QElapsedTimer real;
    real.start();
    std::int64_t virtualMs = 0;
    bool announced = false;
    while (!announced && real.elapsed() < 20'000) {
        spinEvents(2);
        for (; virtualMs + 10 <= real.elapsed(); virtualMs += 10) {
            phone.clock.advance(10);
        }
        announced = !server.events("announced").empty();
    }
    ASSERT_TRUE(announced);
    phone.clock.advance(500);
    phone.pressEnter();
    std::vector<std::int16_t> clip = loadRaw(ZUNDIAL_OPERATOR_CLIP);
    int delay = 0;
    double correlation = envelopeCorrelation(clip, phone.waveOut.played, 300, &delay);
    EXPECT_GE(correlation, 0.8) << "delay " << delay * 10 << " ms";
    std::printf("announcement: envelope correlation %.3f at %d ms\n", correlation, delay * 10);
}

}  // namespace
}  // namespace zundial::test
