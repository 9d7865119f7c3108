// The operator's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "operator/impairment.h"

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
    // Where the voice of the first call is recorded; empty: nowhere.
    std::string recordPath;
    // The balance scenario's reply: the credit behind its keyword, unless balanceText replaces
    // the whole text; balanceType is the reply's type byte, taken as signed as the phone does.
    std::string credit = "12.50";
    std::optional<std::string> balanceText;
    int balanceType = 8;
    // The charge scenario's rate and charge values, sent behind their keywords.
    std::string rate = "0.020";
    std::string charge = "1.25";
    Impairment impairment;  // of the voice sent to the phone
    int hostileMs = 3000;   // how long the hostile scenario fires, counted while it fires
};

enum class ParseResult { Run, Help, Error };

// Accepts "--name value" and "--name=value". On Error, `error` says what was wrong.
ParseResult parseOptions(int argc, char** argv, Options& options, std::string& error);

// The text the balance scenario answers with, as the options make it.
std::string balanceReplyText(const Options& options);

// The --help text, with every scenario and what it does.
std::string usageText();

}  // namespace zundial::operator_side
