// A call through a real sound server, measured as a listener and as a machine would: the
// mouth-to-ear delay over continuous speech from the first word to the last, the CPU time of the
// phone and of the sound server per minute of call (beside a plain parec | pacat loop at 10 ms on
// the same server), and the phone's peak memory. Starts its own headless sound server and local
// operator, so it runs in a private network namespace:
//   tests/support/in-netns build/bench/call_bench [seconds of speech, default 30] [desktop]
// It runs on PulseAudio and then on PipeWire with its PulseAudio service (ZUNDIAL_SOUND_SERVER
// picks one). With "desktop" the server's devices run at 48000 Hz stereo, as a desktop's do.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/process_cpu.h"
#include "bench/server_cpu.h"
#include "tests/support/listening.h"
#include "tests/support/operator_process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_phone.h"
#include "tests/support/speech.h"
#include "tests/support/temp_dir.h"

namespace zundial::bench {
namespace {

void writeRaw(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
}

struct Cost {
    double phone = 0;
    double server = 0;
};

// Speech through an echoed call, listened to; the phone's and the server's CPU meanwhile.
Cost talk(test::PulseServer& server, test::SoundPhone& phone, int seconds) {
    std::vector<std::int16_t> speech = test::speechWithoutPauses();
    std::vector<std::int16_t> said;
    while (said.size() < std::size_t(seconds) * 8000) {
        said.insert(said.end(), speech.begin(), speech.end());
    }
    said.resize(std::size_t(seconds) * 8000);
    std::filesystem::path file = phone.settingsDir.path() / "said.raw";
    writeRaw(file, said);
    test::SpeakerRecording both = server.recordMouthAndEar();
    both.waitRunning();
    double phoneBefore = cpuSecondsOf(::getpid());
    std::map<std::string, double> threadsBefore = threadCpu();
    double serverBefore = serverCpu(server);
    test::ToolProcess player = server.playIntoMicrophone(file);
    int ms = seconds * 1000 + 500;
    runFor(ms);
    Cost cost{(cpuSecondsOf(::getpid()) - phoneBefore) * 60000.0 / ms,
              (serverCpu(server) - serverBefore) * 60000.0 / ms};
    std::printf("CPU of the phone's threads per minute of call:");
    for (const auto& [name, cpu] : threadCpu()) {
        std::printf(" %s %.2f s;", name.c_str(), (cpu - threadsBefore[name]) * 60000.0 / ms);
    }
    std::printf("\n");
    std::vector<std::int16_t> heard = both.stop();
    test::Listening listening = test::listenTo(test::channelOf(heard, test::mouthChannel),
                                               test::channelOf(heard, test::earChannel));
    std::printf(
        "mouth-to-ear over %d s of continuous speech: first word %.1f ms, median %.1f ms, min "
        "%.1f, max %.1f, last %.1f (targets: median <= 135, max <= 150, within +-10 of the "
        "median); %zu holes of %d ms or more\n",
        seconds, listening.firstDelayMs(), listening.medianDelayMs(), listening.minDelayMs(),
        listening.maxDelayMs(), listening.lastDelayMs(), listening.holes.size(), test::minHoleMs);
    return cost;
}

// A plain recorder piped into a player, both at 10 ms, for the same time: what the server spends
// moving sound in and out at that latency without any phone.
double loopServerPerMinute(test::PulseServer& server, int seconds) {
    test::TempDir dir;
    std::filesystem::path script = dir.path() / "loop.sh";
    std::ofstream(script) << "parec --raw --format=s16le --rate=8000 --channels=1 "
                             "--latency-msec=10 -d mic | pacat --raw --format=s16le --rate=8000 "
                             "--channels=1 --latency-msec=10 -d spk\n";
    test::ToolProcess loop = server.runTool({"sh", script.string()});
    runFor(500);
    double before = serverCpu(server);
    int ms = seconds * 1000;
    runFor(ms);
    double perMinute = (serverCpu(server) - before) * 60000.0 / ms;
    loop.stop(SIGTERM);
    return perMinute;
}

}  // namespace
}  // namespace zundial::bench

namespace zundial::bench {
namespace {

// The whole measurement on one kind of sound server; false when it could not be made.
bool measureOn(test::SoundServerKind kind, int seconds, bool desktopDevices) {
    test::SoundServerSetup setup;
    setup.kind = kind;
    setup.mouthAndEar = true;
    if (desktopDevices) {
        setup.deviceRate = 48000;
        setup.deviceChannels = 2;
    }
    std::printf("== on %s\n", test::soundServerName(kind));
    test::PulseServer server(setup);
    if (!server.failure().empty()) {
        std::fprintf(stderr, "call_bench: the sound server does not run: %s\n",
                     server.failure().c_str());
        return false;
    }
    test::OperatorProcess echo({"--scenario", "answer"});
    if (!echo.failure().isEmpty()) {
        std::fprintf(stderr,
                     "call_bench: %s (run it in a network namespace: "
                     "tests/support/in-netns build/bench/call_bench)\n",
                     qPrintable(echo.failure()));
        return false;
    }
    double idle = idleServerPerMinute(server, std::min(seconds, 20) * 1000);
    Cost cost;
    {
        test::SoundPhone phone(std::make_shared<platform::PulseContext>(server.address()));
        if (!phone.call()) {
            std::fprintf(stderr, "call_bench: the call did not connect\n");
            return false;
        }
        cost = talk(server, phone, seconds);
        phone.core.calls.releaseCall();
    }
    double loop = loopServerPerMinute(server, std::min(seconds, 20));
    std::printf(
        "CPU per minute of call: phone %.2f s (target <= 1.2); sound server %.2f s for the call "
        "(%.2f s in all, %.2f s of it the test's own devices; target <= 2.5); a parec | pacat "
        "loop at 10 ms costs the server %.2f s\n",
        cost.phone, cost.server - idle, cost.server, idle, loop - idle);
    return true;
}

}  // namespace
}  // namespace zundial::bench

// On PulseAudio and on PipeWire, or on the one ZUNDIAL_SOUND_SERVER names.
int main(int argc, char** argv) {
    using namespace zundial;
    QCoreApplication application(argc, argv);
    int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    bool desktopDevices = argc > 2 && std::string(argv[2]) == "desktop";
    std::vector<test::SoundServerKind> kinds{test::SoundServerKind::PulseAudio,
                                             test::SoundServerKind::PipeWire};
    if (const char* chosen = std::getenv("ZUNDIAL_SOUND_SERVER"); chosen && *chosen) {
        kinds = {test::SoundServerSetup::fromEnvironment().kind};
    }
    bool ok = true;
    for (test::SoundServerKind kind : kinds) {
        ok = bench::measureOn(kind, seconds, desktopDevices) && ok;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS of the phone process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}
