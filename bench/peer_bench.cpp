// The phone beside a peer softphone: one call of the phone (its own process, its window on a
// virtual display, through the local operator's echo) and one call between two baresip (PCMU,
// over loopback SIP), alternating, a few rounds, on one private headless sound server, with
// continuous speech into every microphone. Prints the CPU per minute of call of the phone's
// process (and of its threads) and of each baresip process, how often each process is woken (most
// of a sound client's cost on a small machine), and the sound server's CPU above its load with the
// same speech players running and no call. Windows start 10 s after the call
// connects, past the start-up cost of both programs. Runs in a private network namespace:
//   tests/support/in-netns build/bench/peer_bench [rounds, default 3] [seconds, default 40]
//                                                  [--echo-cancellation on|off] [--phone PATH]...
// With several --phone, each round runs each of those builds of the phone in turn.
// On PulseAudio and then on PipeWire with its PulseAudio service (ZUNDIAL_SOUND_SERVER picks one).
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/baresip_pair.h"
#include "bench/phone_on_display.h"
#include "bench/process_cpu.h"
#include "bench/server_cpu.h"
#include "tests/support/operator_process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/speech.h"
#include "tests/support/temp_dir.h"

namespace zundial::bench {
namespace {

constexpr int settleMs = 10000;
constexpr int idleMs = 10000;
constexpr int connectMs = 30000;

struct Options {
    int rounds = 3;
    int seconds = 40;
    std::string voiceSettings;  // voice.conf's line, or empty
    std::vector<std::string> phones;
};

double perMinute(double seconds, int ms) {
    return seconds * 60000.0 / ms;
}

double perSecond(long count, int ms) {
    return double(count) * 1000.0 / ms;
}

// Each figure over the rounds, printed as its range.
class Figures {
public:
    explicit Figures(const char* unit) : unit_(unit) {}
    void add(const std::string& name, double value) {
        if (values_.find(name) == values_.end()) {
            order_.push_back(name);
        }
        values_[name].push_back(value);
    }
    void print() const {
        for (const std::string& name : order_) {
            const std::vector<double>& all = values_.at(name);
            auto [low, high] = std::minmax_element(all.begin(), all.end());
            std::printf("  %-50s %5.2f - %5.2f %s\n", name.c_str(), *low, *high, unit_);
        }
    }

private:
    const char* unit_;
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> values_;
};

// Plays the speech file into a device's feed, continuously, in real time.
test::ToolProcess speakInto(test::PulseServer& server, const std::filesystem::path& speech,
                            const std::string& feed) {
    return server.runTool({"sh", "-c",
                           "exec pacat --playback --raw --format=s16le --rate=8000 --channels=1 "
                           "--latency-msec=200 -d " +
                               feed + " <" + speech.string()});
}

bool phoneRound(test::PulseServer& server, const VirtualDisplay& display,
                test::OperatorProcess& echo, const std::filesystem::path& speech,
                const std::string& program, const Options& options, Figures& figures,
                Figures& wakeups) {
    test::ToolProcess talker = speakInto(server, speech, "micfeed");
    double idle = idleServerPerMinute(server, idleMs);
    PhoneOnDisplay phone(server, display, program, options.voiceSettings);
    std::size_t peersBefore = echo.events("voice-peer").size();
    if (!phone.dial() ||
        !echo.waitFor(
            [&](const QJsonObject&) { return echo.events("voice-peer").size() > peersBefore; },
            connectMs)) {
        std::fprintf(stderr, "peer_bench: the phone's call did not connect\n");
        return false;
    }
    runFor(settleMs);
    const int ms = options.seconds * 1000;
    double phoneBefore = cpuSecondsOf(phone.pid());
    long phoneSwitchesBefore = contextSwitchesOf(phone.pid());
    std::map<std::string, double> threadsBefore = threadCpu(phone.pid());
    double serverBefore = serverCpu(server);
    runFor(ms);
    double phoneCost = perMinute(cpuSecondsOf(phone.pid()) - phoneBefore, ms);
    double phoneWakeups = perSecond(contextSwitchesOf(phone.pid()) - phoneSwitchesBefore, ms);
    double serverCost = perMinute(serverCpu(server) - serverBefore, ms) - idle;
    const std::string name = options.phones.size() > 1 ? "phone " + program : "phone";
    std::printf("%s: %.2f s per minute of call (threads:", name.c_str(), phoneCost);
    for (const auto& [name, cpu] : threadCpu(phone.pid())) {
        std::printf(" %s %.2f;", name.c_str(), perMinute(cpu - threadsBefore[name], ms));
    }
    std::printf(") woken %.0f times a second; server %+.2f s above its %.2f s idle\n", phoneWakeups,
                serverCost, idle);
    figures.add(name, phoneCost);
    wakeups.add(name, phoneWakeups);
    figures.add("sound server for the call of the " + name, serverCost);
    return true;
}

bool baresipRound(test::PulseServer& server, const std::filesystem::path& speech,
                  const Options& options, Figures& figures, Figures& wakeups) {
    test::ToolProcess callerTalker = speakInto(server, speech, "micfeed");
    test::ToolProcess calleeTalker = speakInto(server, speech, "otherfeed");
    double idle = idleServerPerMinute(server, idleMs);
    BaresipPair pair(server, {"spk", "mic"}, {"peerspk", "othermic"});
    if (!pair.call(connectMs)) {
        std::fprintf(stderr, "peer_bench: the baresip call did not connect\n%s\n",
                     pair.logs().c_str());
        return false;
    }
    runFor(settleMs);
    const int ms = options.seconds * 1000;
    double callerBefore = cpuSecondsOf(pair.callerPid());
    double calleeBefore = cpuSecondsOf(pair.calleePid());
    long callerSwitchesBefore = contextSwitchesOf(pair.callerPid());
    long calleeSwitchesBefore = contextSwitchesOf(pair.calleePid());
    double serverBefore = serverCpu(server);
    runFor(ms);
    double caller = perMinute(cpuSecondsOf(pair.callerPid()) - callerBefore, ms);
    double callee = perMinute(cpuSecondsOf(pair.calleePid()) - calleeBefore, ms);
    double callerWakeups =
        perSecond(contextSwitchesOf(pair.callerPid()) - callerSwitchesBefore, ms);
    double calleeWakeups =
        perSecond(contextSwitchesOf(pair.calleePid()) - calleeSwitchesBefore, ms);
    double serverCost = perMinute(serverCpu(server) - serverBefore, ms) - idle;
    std::printf(
        "baresip: caller %.2f, callee %.2f s per minute of call, woken %.0f and %.0f times a "
        "second; server %+.2f s for both ends above its %.2f s idle\n",
        caller, callee, callerWakeups, calleeWakeups, serverCost, idle);
    wakeups.add("baresip, caller", callerWakeups);
    wakeups.add("baresip, callee", calleeWakeups);
    figures.add("baresip, caller", caller);
    figures.add("baresip, callee", callee);
    figures.add("sound server for one baresip (half the call)", serverCost / 2);
    return true;
}

// Continuous speech, long enough for a round's call and its idle time before.
std::filesystem::path writeSpeech(const test::TempDir& dir, const Options& options) {
    std::vector<std::int16_t> speech = test::speechWithoutPauses();
    std::vector<std::int16_t> said;
    const std::size_t samples =
        std::size_t(idleMs + connectMs + settleMs + options.seconds * 1000) * 8;
    while (said.size() < samples) {
        said.insert(said.end(), speech.begin(), speech.end());
    }
    std::filesystem::path file = dir.path() / "speech.raw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(said.data()),
               static_cast<std::streamsize>(said.size() * 2));
    return file;
}

bool measureOn(test::SoundServerKind kind, const Options& options) {
    std::printf("== on %s: %d rounds, %d s windows\n", test::soundServerName(kind), options.rounds,
                options.seconds);
    test::SoundServerSetup setup;
    setup.kind = kind;
    test::PulseServer server(setup);
    if (!server.failure().empty()) {
        std::fprintf(stderr, "peer_bench: the sound server does not run: %s\n",
                     server.failure().c_str());
        return false;
    }
    // The callee's speaker, beside the phone's and the caller's spk.
    if (!server.control({"load-module", "module-null-sink", "sink_name=peerspk",
                         "sink_properties=device.description=Peer-Speaker"})) {
        std::fprintf(stderr, "peer_bench: no speaker for the callee\n");
        return false;
    }
    test::OperatorProcess echo({"--scenario", "answer"});
    if (!echo.failure().isEmpty()) {
        std::fprintf(stderr,
                     "peer_bench: %s (run it in a network namespace: "
                     "tests/support/in-netns build/bench/peer_bench)\n",
                     qPrintable(echo.failure()));
        return false;
    }
    VirtualDisplay display(server);
    if (!display.failure().empty()) {
        std::fprintf(stderr, "peer_bench: %s\n", display.failure().c_str());
        return false;
    }
    test::TempDir dir;
    std::filesystem::path speech = writeSpeech(dir, options);
    Figures figures("s per minute of call");
    Figures wakeups("wakeups a second");
    for (int round = 1; round <= options.rounds; ++round) {
        std::printf("round %d\n", round);
        for (const std::string& program : options.phones) {
            if (!phoneRound(server, display, echo, speech, program, options, figures, wakeups)) {
                return false;
            }
        }
        if (!baresipRound(server, speech, options, figures, wakeups)) {
            return false;
        }
        std::fflush(stdout);
    }
    std::printf("over %d rounds on %s:\n", options.rounds, test::soundServerName(kind));
    figures.print();
    wakeups.print();
    return true;
}

}  // namespace
}  // namespace zundial::bench

int main(int argc, char** argv) {
    using namespace zundial;
    QCoreApplication application(argc, argv);
    bench::Options options;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--echo-cancellation" && i + 1 < argc) {
            options.voiceSettings = "echo-cancellation=" + std::string(argv[++i]);
        } else if (argument == "--phone" && i + 1 < argc) {
            options.phones.push_back(argv[++i]);
        } else {
            numbers.push_back(std::atoi(argv[i]));
        }
    }
    if (options.phones.empty()) {
        options.phones.push_back(ZUNDIAL_PHONE_PATH);
    }
    if (!numbers.empty()) {
        options.rounds = std::max(1, numbers[0]);
    }
    if (numbers.size() > 1) {
        options.seconds = std::max(5, numbers[1]);
    }
    std::vector<test::SoundServerKind> kinds{test::SoundServerKind::PulseAudio,
                                             test::SoundServerKind::PipeWire};
    if (const char* chosen = std::getenv(test::soundServerVariable); chosen && *chosen) {
        kinds = {test::SoundServerSetup::fromEnvironment().kind};
    }
    bool ok = true;
    for (test::SoundServerKind kind : kinds) {
        ok = bench::measureOn(kind, options) && ok;
    }
    return ok ? 0 : 1;
}
