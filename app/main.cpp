// Zundial: a softphone for the subscribers of a prepaid calling operator.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/data_directory.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "app/zundial_app.h"
#include "platform/stderr_log.h"

int main(int argc, char** argv) {
    using zundial::app::CommandLine;
    // The command line is read before the window system is reached, so that --help and --version
    // work without a display. Qt's own options are not taken; its environment variables
    // (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...) still are.
    CommandLine commandLine =
        zundial::app::readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
        case CommandLine::Action::ShowHelp:
            std::fputs(zundial::app::helpText().c_str(), stdout);
            return 0;
        case CommandLine::Action::ShowVersion:
            std::fputs(zundial::app::versionText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Refuse:
            std::fputs(zundial::app::refusalText(commandLine).c_str(), stderr);
            return 2;
        case CommandLine::Action::RunPhone:
            break;
    }
    // A launcher starts the desktop entry in the home folder or in /; the phone book is kept in
    // the current directory, so the phone moves to its data directory to find it again. A phone
    // started from a shell keeps the shell's directory.
    if (commandLine.fromDesktopEntry) {
        std::string problem = zundial::app::enterDirectory(zundial::app::phoneDataDirectory());
        if (!problem.empty()) {
            std::fprintf(stderr, "zundial: %s; the phone book stays in the current directory\n",
                         problem.c_str());
        }
    }

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // From here on the signals that end a session end the phone as its Close key does.
    zundial::app::SessionEnd sessionEnd;
    if (!sessionEnd.problem().isEmpty()) {
        std::fprintf(stderr, "zundial: %s\n", qPrintable(sessionEnd.problem()));
    }
    zundial::app::SingleInstance instance;
    switch (instance.claim(QByteArray::fromStdString(commandLine.number))) {
        case zundial::app::SingleInstance::Claim::First:
            break;
        case zundial::app::SingleInstance::Claim::Raised:
            return 0;
        case zundial::app::SingleInstance::Claim::Unanswered:
            std::fprintf(stderr, "zundial: %s\n", qPrintable(instance.problem()));
            return 1;
        case zundial::app::SingleInstance::Claim::Failed:
            std::fprintf(stderr, "zundial: %s; starting anyway\n", qPrintable(instance.problem()));
            break;
    }
    zundial::platform::StderrLog stderrLog;
    zundial::app::CZundialApp theApp(instance, sessionEnd,
                                     commandLine.quiet ? zundial::platform::silentLog() : stderrLog,
                                     QString::fromStdString(commandLine.number));
    theApp.InitInstance();
    return 0;
}
