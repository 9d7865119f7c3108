// The phone's command line: --help and --version, --quiet, a tel: or callto: link, the desktop
// entry's start-up option, and a clear refusal of anything else. Read before the window system is
// reached, so that --help and
// --version work without a display.
#pragma once

#include <string>
#include <vector>

namespace zundial::app {

struct CommandLine {
    enum class Action { RunPhone, ShowHelp, ShowVersion, Refuse };
    Action action = Action::RunPhone;
    // Set by the desktop entry's Exec line: the phone works in its data directory, where it
    // finds its phone book whatever started it.
    bool fromDesktopEntry = false;
    // --quiet: nothing is written to the log on standard error.
    bool quiet = false;
    // The number of a tel: or callto: link, for the dial box; empty without one.
    std::string number;
    // Why the command line was refused, without the program's name.
    std::string problem;
};

CommandLine readCommandLine(const std::vector<std::string>& arguments);

std::string helpText();
std::string versionText();
// The refusal, as written to standard error.
std::string refusalText(const CommandLine& commandLine);

}  // namespace zundial::app
