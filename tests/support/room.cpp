#include "tests/support/room.h"

#include <unistd.h>
#include <cmath>

#include <cstdio>
#include <optional>
#include <sstream>

namespace zundial::test {
namespace {

// Names the loopback's sink input, so that its volume can be found among the phone's streams.
constexpr const char* roomStreamName = "zundial-room";

// The index of the sink input whose properties name it `name`, from `pactl list sink-inputs`.
std::string sinkInputNamed(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    std::string line, current;
    const std::string header = "Sink Input #";
    const std::string property = "media.name = \"" + name + "\"";
    while (std::getline(lines, line)) {
        if (line.rfind(header, 0) == 0) {
            current = line.substr(header.size());
        } else if (!current.empty() && line.find(property) != std::string::npos) {
            return current;
        }
    }
    return {};
}

}  // namespace

Room::Room(PulseServer& server, int delayMs, double couplingDb)
    : server_(server), delayMs_(delayMs), couplingDb_(couplingDb) {
    load();
}

Room::~Room() {
    unload();
}

bool Room::moveTo(int delayMs) {
    unload();
    delayMs_ = delayMs;
    return load();
}

bool Room::load() {
    std::optional<std::string> module = server_.query(
        {"load-module", "module-loopback", "source=spk.monitor", "sink=micfeed",
         "latency_msec=" + std::to_string(delayMs_), "source_dont_move=true", "sink_dont_move=true",
         std::string("sink_input_properties=media.name=") + roomStreamName});
    if (!module || module->empty()) {
        failure_ = "the room's loopback did not load";
        return false;
    }
    module_ = *module;
    std::string input;
    for (int attempt = 0; attempt < 50 && input.empty(); ++attempt) {
        input = sinkInputNamed(server_.query({"list", "sink-inputs"}).value_or(""), roomStreamName);
        if (input.empty()) {
            ::usleep(20'000);
        }
    }
    if (input.empty()) {
        failure_ = "the room's loopback has no sink input";
        return false;
    }
    // A plain decimal is a linear factor to pactl, whatever the server's volume scale.
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.6f", std::pow(10.0, couplingDb_ / 20));
    if (!server_.control({"set-sink-input-volume", input, factor})) {
        failure_ = "the room's coupling could not be set";
        return false;
    }
    failure_.clear();
    return true;
}

void Room::unload() {
    if (!module_.empty()) {
        server_.control({"unload-module", module_});
        module_.clear();
    }
}

}  // namespace zundial::test
