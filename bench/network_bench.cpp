// Calls over a network as the internet has it: an echoed call through the local operator with
// its voice impaired (jitter, reordering, random and bursty loss, a drifting far clock), heard
// through a real sound server, and one table of what the listener gets under each profile. A
// clock drift shows only over many minutes, so the drift profiles also run for --drift-minutes
// on virtual time, with the fake sound devices and an echo that drifts. Starts its own headless
// PulseAudio and local operator, so it runs in a private network namespace:
//   tests/support/in-netns build/bench/network_bench [--minutes M] [--drift-minutes D]
//                                                    [--profile NAME]...
#include <stdlib.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "tests/support/echo_socket_layer.h"
#include "tests/support/fake_phone.h"
#include "tests/support/impaired_call.h"
#include "tests/support/pulse_server.h"
#include "tests/support/server_messages.h"
#include "tests/support/speech.h"

namespace zundial::bench {
namespace {

using test::CallFigures;

struct Profile {
    const char* name;
    QStringList options;  // of the operator
    double driftPpm;      // also run on virtual time when not 0
};

// A fast far clock runs ahead into a fixed delay of the network; it needs 0.5 ms a second.
QStringList driftOptions(double ppm, double minutes) {
    QStringList options{"--drift-ppm", QString::number(ppm)};
    if (ppm > 0) {
        options << "--delay-ms"
                << QString::number(int(std::ceil(ppm * 1e-6 * minutes * 60000)) + 10);
    }
    return options;
}

std::vector<Profile> profiles(double minutes) {
    return {
        {"clean", {}, 0},
        {"jitter 20+-10", {"--delay-ms", "20", "--jitter-ms", "10"}, 0},
        {"jitter 60+-40", {"--delay-ms", "60", "--jitter-ms", "40"}, 0},
        {"loss 1%", {"--loss", "1"}, 0},
        {"loss 5%", {"--loss", "5"}, 0},
        {"bursts 5%/4", {"--burst-loss", "5,4"}, 0},
        {"drift +500ppm", driftOptions(500, minutes), 500},
        {"drift -500ppm", driftOptions(-500, minutes), -500},
    };
}

void printHeader() {
    std::printf("%-15s %6s %6s %6s %6s %6s %5s %7s %5s %5s %6s  %s\n", "profile", "speech", "first",
                "median", "max", "growth", "holes", "holeMs", "drops", "prime", "close",
                "operator");
}

void printRow(const char* name, const CallFigures& f) {
    const test::Listening& h = f.heard;
    std::string op;
    if (!f.impairment.isEmpty()) {
        for (const char* key :
             {"lost", "lostInBursts", "duplicated", "overtaken", "heldByCausality"}) {
            const int value = f.impairment.value(key).toInt();
            if (value != 0) {
                op += std::string(key) + " " + std::to_string(value) + " ";
            }
        }
        op += "of " + std::to_string(f.impairment.value("datagrams").toInt());
    }
    std::printf("%-15s %5.0fs %6.0f %6.0f %6.0f %+6.0f %5zu %7d %5d %5d %6.3f  %s\n", name,
                h.speechSeconds, h.firstDelayMs(), h.medianDelayMs(), h.maxDelayMs(),
                f.delayGrowthMs(), h.holes.size(), f.holeMs(), f.droppedFrames, f.primings,
                f.closeness, op.c_str());
    std::fflush(stdout);
}

// A phone on virtual time whose speech comes back from a far end with a drifting clock: each of
// its datagrams is echoed at t/(1 + ppm·1e-6) after the first, plus a fixed head start for a fast
// clock to run into.
struct DriftingEchoPhone : test::FakePhoneOn<test::EchoSocketLayer> {
    void serverSends(const std::vector<std::uint8_t>& plain) {
        sockets.fake.arrive(core.control.controlSocket(), test::scrambled(plain, random));
    }
    void answeredCall() {
        core.start();
        dialBox.editText = u"0049301234";
        core.calls.placeCall();
        sockets.fake.deliver(core.control.controlSocket(),
                             platform::makeSocketEvent(platform::FdConnect, 0));
        serverSends(test::progressMessage(protocol::CallProceeding));
        serverSends(test::plainMessage(protocol::Connected, {0, 0, 0}));
    }
};

CallFigures driftOnVirtualTime(double ppm, double minutes) {
    DriftingEchoPhone phone;
    const std::vector<std::int16_t> speech = test::speechWithoutPauses();
    phone.waveIn.source = speech;
    phone.waveIn.loopSource = true;
    const double headStartMs = ppm > 0 ? std::ceil(ppm * 1e-6 * minutes * 60000) + 10 : 0;
    std::deque<double> due;
    double firstMs = -1;
    phone.sockets.onVoiceSent = [&](const std::uint8_t*, std::size_t length) {
        if (length < 13) {
            return;  // the opening datagram is not echoed
        }
        const double now = double(phone.clock.nowMs());
        if (firstMs < 0) {
            firstMs = now;
        }
        due.push_back(firstMs + (now - firstMs) / (1 + ppm * 1e-6) + headStartMs);
    };
    phone.answeredCall();
    const auto totalMs = std::int64_t(minutes * 60000);
    for (std::int64_t ms = 0; ms < totalMs; ++ms) {
        phone.clock.advance(1);
        while (!due.empty() && due.front() <= double(phone.clock.nowMs())) {
            due.pop_front();
            phone.sockets.deliverEchoes(1);
        }
    }
    CallFigures figures;
    figures.sent = phone.core.voice.sender.sentDatagrams();
    figures.back = phone.core.voice.receive.receivedDatagrams();
    figures.droppedFrames = phone.core.voice.ring.droppedFrames();
    figures.primings = phone.core.voice.ring.primings();
    phone.core.calls.releaseCall();
    // The microphone's feed on the speaker's time line: both started with the call. The last
    // second of the mouth is left out: its echo had not come when the call ended.
    const std::vector<std::int16_t>& ear = phone.waveOut.played;
    const std::size_t mouthLength = ear.size() - std::min<std::size_t>(ear.size(), 8000);
    std::vector<std::int16_t> mouth;
    mouth.reserve(mouthLength);
    while (mouth.size() < mouthLength) {
        mouth.insert(
            mouth.end(), speech.begin(),
            speech.begin() + std::ptrdiff_t(std::min(speech.size(), mouthLength - mouth.size())));
    }
    figures.heard = test::listenTo(mouth, ear);
    figures.closeness =
        test::windowedEnvelopeCorrelation(test::throughCodecAlone(mouth), ear, 50, 60);
    return figures;
}

// The delay track by minute, lowest to highest in each, less what the far end's drifting echo
// adds (its head start and its clock's lag): the phone's own share, which its ring's cap and
// priming must keep within bounds.
void printTrackByMinute(const CallFigures& f, double ppm, double minutes) {
    const double headStartMs = ppm > 0 ? std::ceil(ppm * 1e-6 * minutes * 60000) + 10 : 0;
    std::printf("    phone's share of the delay by minute (ms):");
    for (int minute = 0;; ++minute) {
        std::vector<double> in;
        for (const test::DelayPoint& p : f.heard.delays) {
            if (int(p.atSeconds / 60) == minute) {
                const double farLagMs =
                    headStartMs + p.atSeconds * 1000 * (1 / (1 + ppm * 1e-6) - 1);
                in.push_back(p.delayMs - farLagMs);
            }
        }
        if (in.empty()) {
            break;
        }
        std::sort(in.begin(), in.end());
        std::printf(" %.0f..%.0f", in.front(), in.back());
    }
    std::printf("\n");
}

}  // namespace
}  // namespace zundial::bench

int main(int argc, char** argv) {
    using namespace zundial;
    QCoreApplication app(argc, argv);
    double minutes = 1;
    double driftMinutes = 10;
    std::vector<std::string> only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0) {
            minutes = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--drift-minutes") == 0) {
            driftMinutes = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--profile") == 0) {
            only.push_back(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!(minutes > 0) || !(driftMinutes >= 0)) {
        std::fprintf(stderr, "--minutes must be above 0, --drift-minutes 0 or more\n");
        return 2;
    }
    auto wanted = [&only](const char* name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };

    test::SoundServerSetup setup;
    setup.mouthAndEar = true;
    test::PulseServer server(setup);
    if (!server.failure().empty()) {
        std::fprintf(stderr, "no sound server: %s\n", server.failure().c_str());
        return 1;
    }
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);

    const std::vector<std::int16_t> once = test::speechWithoutPauses();
    const int times = std::max(1, int(std::ceil(minutes * 60 * 8000 / double(once.size()))));
    const std::vector<std::int16_t> talk = test::repeated(once, times, 0);
    std::printf(
        "echoed calls through a real sound server: %.1f s of continuous speech each\n"
        "(delays in ms, mouth to ear; growth: last fifth's median less the first's;\n"
        "holes: 30 ms or more of nothing inside speech; drops: frames the full ring\n"
        "turned away; prime: silences put ahead; close: envelope correlation with the\n"
        "codec alone, per half second)\n",
        double(talk.size()) / 8000);
    bench::printHeader();
    bool failed = false;
    for (const bench::Profile& profile : bench::profiles(minutes)) {
        if (!wanted(profile.name)) {
            continue;
        }
        test::CallFigures figures =
            test::talkThroughImpairedEcho(server, profile.options, talk, 1000);
        if (!figures.failure.empty()) {
            std::printf("%-15s failed: %s\n", profile.name, figures.failure.c_str());
            failed = true;
            continue;
        }
        bench::printRow(profile.name, figures);
    }
    if (driftMinutes > 0) {
        std::printf("\nthe drift over %.0f minutes on virtual time (fake sound devices):\n",
                    driftMinutes);
        bench::printHeader();
        for (const bench::Profile& profile : bench::profiles(driftMinutes)) {
            if (profile.driftPpm == 0 && std::strcmp(profile.name, "clean") != 0) {
                continue;
            }
            if (!wanted(profile.name)) {
                continue;
            }
            test::CallFigures figures = bench::driftOnVirtualTime(profile.driftPpm, driftMinutes);
            bench::printRow(profile.name, figures);
            bench::printTrackByMinute(figures, profile.driftPpm, driftMinutes);
        }
    }
    return failed ? 1 : 0;
}
