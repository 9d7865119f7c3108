// zundial-operator: the operator's side of the wire, for the demo and the end-to-end tests.
// It listens on every endpoint of the server table, answers the phone as the chosen scenario
// says and logs each event as a JSON line.
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "operator/announcement_clip.h"
#include "operator/event_log.h"
#include "operator/operator_server.h"
#include "operator/options.h"
#include "operator/scenario.h"
#include "operator/stop_signals.h"
#include "operator/voice_datagram.h"
#include "operator/voice_recording.h"
#include "platform/random_generator.h"

namespace {

using namespace zundial::operator_side;

// Prefixes the program's name so its lines stand out on stderr, where the usage text also goes
// after an option error.
void reportError(const std::string& message) {
    std::fprintf(stderr, "zundial-operator: %s\n", message.c_str());
}

// Without --seed, the headers differ from run to run, as the phone's do.
std::uint32_t seedFromTime() {
    // Seconds, microseconds and the process id are mixed so that runs started in the same second,
    // or in different processes at once, still get different seeds.
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<std::uint32_t>(now.tv_sec) * 1000003u ^
           static_cast<std::uint32_t>(now.tv_usec) ^ static_cast<std::uint32_t>(getpid());
}

// Names the signal number that run returns, for the stopped line; any other number is logged as
// unknown.
const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        default:
            return "unknown";
    }
}

}  // namespace

// Exits 0 after help, 2 after bad options with the usage on stderr, and 1 when the log, stop
// signals, clip, recording or listeners cannot be set up. Setup runs in that order, so the first
// failure is the one reported.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    switch (parseOptions(argc, argv, options, error)) {
        case ParseResult::Help:
            std::fputs(usageText().c_str(), stdout);
            return 0;
        case ParseResult::Error:
            reportError(error);
            std::fputs(usageText().c_str(), stderr);
            return 2;
        case ParseResult::Run:
            break;
    }

    EventLog log;
    if (!options.logPath.empty() && !log.openFile(options.logPath, error)) {
        reportError(error);
        return 1;
    }
    // Set up before any socket is opened; run polls this descriptor and returns once a stop signal
    // arrives on it.
    const int stopFd = installStopSignals(error);
    if (stopFd < 0) {
        reportError(error);
        return 1;
    }

    zundial::platform::RandomGenerator random;
    // The one seed goes to the header generator, the scenario and the server. It is also written
    // to the listening line, so a run's seed can be given back with --seed.
    const std::uint32_t seed = options.seed.value_or(seedFromTime());
    random.seed(seed);

    // Only announce needs the clip; the other scenarios run whether or not it can be read.
    const bool announces = options.scenario == "announce" || options.scenario == "talk";
    std::vector<std::uint8_t> announcement;
    if (announces && !loadAnnouncement(options.clipPath, announcement, error)) {
        reportError("the " + options.scenario + " scenario has nothing to play: " + error);
        return 1;
    }

    ScenarioConfig scenarioConfig;
    scenarioConfig.voicePort = options.voicePort;
    scenarioConfig.hold = std::chrono::milliseconds(options.holdMs);
    // The clip is copied into the scenario's config, and it stays empty for scenarios that do not
    // announce.
    scenarioConfig.announcement = announcement;
    scenarioConfig.balanceText = balanceReplyText(options);
    scenarioConfig.balanceType = static_cast<std::uint8_t>(options.balanceType);
    scenarioConfig.rateText = "h323-call-rate=" + options.rate;
    scenarioConfig.chargeText = "h323-call-charge=" + options.charge;
    scenarioConfig.hostile = std::chrono::milliseconds(options.hostileMs);
    scenarioConfig.seed = seed;
    std::unique_ptr<Scenario> scenario = makeScenario(options.scenario, scenarioConfig);
    std::optional<VoiceRecording> recording;
    if (!options.recordPath.empty()) {
        // The recording lives in main's frame and the server gets only a pointer to it, which is
        // null when no record path is set.
        recording.emplace(options.recordPath);
        if (!recording->valid()) {
            reportError("cannot make a G.729 decoder for the recording");
            return 1;
        }
    }

    ServerConfig config;
    config.portOffset = options.portOffset;
    config.voicePort = options.voicePort;
    config.gap = std::chrono::milliseconds(options.gapMs);
    config.impairment = options.impairment;
    config.seed = seed;
    config.recording = recording ? &*recording : nullptr;
    // Declared after the recording, scenario and log, so it is destroyed before the objects it
    // refers to.
    OperatorServer server(config, *scenario, log, random);
    if (!server.open(error)) {
        // Listening on only some endpoints would let a test pass against the wrong server.
        reportError(error);
        return 1;
    }
    // The listening line records the settings the run actually uses, including the derived seed,
    // plus only the fields that belong to the chosen scenario.
    JsonObject listening;
    listening.number("entries", static_cast<std::int64_t>(server.listenerCount()))
        .number("portOffset", options.portOffset)
        .number("voicePort", options.voicePort)
        .string("scenario", options.scenario)
        .number("gapMs", options.gapMs)
        .number("holdMs", options.holdMs)
        .number("seed", seed)
        .string("impairment", options.impairment.describe());
    if (announces) {
        // Counts whole frames only, since integer division drops any partial frame at the end of
        // the clip.
        listening.string("clip", options.clipPath)
            .number("clipFrames",
                    static_cast<std::int64_t>(announcement.size() / voiceFrameLength));
    }
    if (recording) {
        listening.string("record", options.recordPath);
    }
    if (options.scenario == "hostile") {
        listening.number("hostileMs", options.hostileMs);
    }
    if (options.scenario == "balance") {
        listening.string("balanceText", scenarioConfig.balanceText)
            .number("balanceType", options.balanceType);
    }
    log.write("listening", listening);

    // Blocks until a stop signal. Run closes every connection before returning the signal, or logs
    // an error line and returns a negative value when poll fails.
    const int signal = server.run(stopFd);
    if (signal < 0) {
        reportError("the poll loop failed; see the log's error line");
        return 1;
    }
    log.write("stopped", JsonObject().string("signal", signalName(signal)));
    return 0;
}
