/*
 * Turns the program's arguments into one action and, where given, a number for the dial box, and
 * supplies the texts that main prints for help, version and refusal. readCommandLine goes through
 * the arguments once. It notes the help and version flags but chooses between them only after the
 * loop, so any bad argument wins over both, and help wins over version.
 */
#include "app/command_line.h"

#include "app/phone_link.h"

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
        } else if (argument == "--quiet" || argument == "-q") {
            result.quiet = true;
        } else if (argument == desktopEntryOption) {
            result.fromDesktopEntry = true;
        } else if (isPhoneLink(argument) && result.number.empty()) {
            // Only the first link is read: a second one fails the empty-number check above and
            // falls to the refusal as an unexpected argument.
            PhoneLink link = readPhoneLink(argument);
            // A link that yields no number refuses the whole command line at once, with the reason
            // the link reader gave.
            if (link.number.empty()) {
                result.action = CommandLine::Action::Refuse;
                result.problem = link.problem;
                return result;
            }
            result.number = link.number;
        } else {
            result.action = CommandLine::Action::Refuse;
            // Example: "-x" gives "unknown option '-x'" and "foo" gives "unexpected argument
            // 'foo'"; an empty argument counts as unexpected.
            result.problem = (!argument.empty() && argument[0] == '-')
                                 ? "unknown option '" + argument + "'"
                                 : "unexpected argument '" + argument + "'";
            return result;
        }
    }
    // Help wins when both are given, so "-v -h" shows the help.
    if (help) {
        result.action = CommandLine::Action::ShowHelp;
    } else if (version) {
        result.action = CommandLine::Action::ShowVersion;
    }
    return result;
}

std::string helpText() {
    return "Usage: zundial [OPTION] [tel:NUMBER | callto:NUMBER]\n"
           "A softphone for the subscribers of a prepaid calling operator.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "  -q, --quiet    write no log: without it, each control connection, call, sound\n"
           "                 device and server text is a line on standard error\n"
           "\n"
           "A tel: or callto: link puts its number into the dial box; the call is placed\n"
           "only when the Call key is pressed. A leading + becomes 00, and spaces, dashes,\n"
           "dots and parentheses are dropped; percent escapes (%2B) are decoded.\n"
           "\n"
           "Only one phone runs per user: starting it again brings the running phone's\n"
           "window to the front, with the link's number in its dial box.\n"
           "\n"
           "The settings are kept in $XDG_CONFIG_HOME/zundial (~/.config/zundial); the\n"
           "phone book, ZunContact.dat, in the current directory, which is\n"
           "$XDG_DATA_HOME/zundial (~/.local/share/zundial) when the phone is started from\n"
           "the desktop's menu.\n";
}

std::string versionText() {
    // ZUNDIAL_VERSION is joined to the text as an adjacent string literal, so it must expand to
    // one.
    return "zundial " ZUNDIAL_VERSION "\n";
}

// The problem text is used as it stands, after the program's name, with the help hint on a second
// line.
std::string refusalText(const CommandLine& commandLine) {
    return "zundial: " + commandLine.problem + "\nTry 'zundial --help' for more information.\n";
}

}  // namespace zundial::app
