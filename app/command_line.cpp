#include "app/command_line.h"

namespace zundial::app {

namespace {

// The Exec line of the phone's desktop entry passes this; it is not meant for people, so the
// help does not list it.
constexpr const char* desktopEntryOption = "--from-desktop-entry";

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    // Every argument is checked before any is acted on: "--help --bogus" is refused too.
    bool help = false;
    bool version = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version" || argument == "-v") {
            version = true;
        } else if (argument == desktopEntryOption) {
            result.fromDesktopEntry = true;
        } else {
            result.action = CommandLine::Action::Refuse;
            result.problem = (!argument.empty() && argument[0] == '-')
                                 ? "unknown option '" + argument + "'"
                                 : "unexpected argument '" + argument + "'";
            return result;
        }
    }
    if (help) {
        result.action = CommandLine::Action::ShowHelp;
    } else if (version) {
        result.action = CommandLine::Action::ShowVersion;
    }
    return result;
}

std::string helpText() {
    return "Usage: zundial [OPTION]\n"
           "A softphone for the subscribers of a prepaid calling operator.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "\n"
           "Only one phone runs per user: starting it again brings the running phone's\n"
           "window to the front. The settings are kept in $XDG_CONFIG_HOME/zundial\n"
           "(~/.config/zundial); the phone book, ZunContact.dat, in the current directory,\n"
           "which is $XDG_DATA_HOME/zundial (~/.local/share/zundial) when the phone is\n"
           "started from the desktop's menu.\n";
}

std::string versionText() {
    return "zundial " ZUNDIAL_VERSION "\n";
}

std::string refusalText(const CommandLine& commandLine) {
    return "zundial: " + commandLine.problem + "\nTry 'zundial --help' for more information.\n";
}

}  // namespace zundial::app
