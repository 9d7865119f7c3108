// The operator's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zundial::operator_side {

struct Options {
    std::string scenario = "answer";
    std::uint16_t portOffset = 0;  // added to every port of the server table
    std::uint16_t voicePort = 40000;
    int gapMs = 100;
    int holdMs = 2000;    // for the scenarios that wait after the CallSetup
    std::string logPath;  // empty: stdout only
    std::optional<std::uint32_t> seed;
    // What the announce scenario plays; the build points the default at the clip in the tree.
    std::string clipPath = ZUNDIAL_ANNOUNCEMENT_CLIP;
};

enum class ParseResult { Run, Help, Error };

// Accepts "--name value" and "--name=value". On Error, `error` says what was wrong.
ParseResult parseOptions(int argc, char** argv, Options& options, std::string& error);

// The --help text, with every scenario and what it does.
std::string usageText();

}  // namespace zundial::operator_side
