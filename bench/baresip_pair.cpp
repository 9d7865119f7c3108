/*
 * Runs a two-process SIP call for the bench. The constructor writes a config directory for each
 * end under one temporary directory. call starts the callee, waits half a second, starts the
 * caller with a dial command, and then checks the caller's log every 100 ms for an established
 * call. Each process writes its output to a log file in its own directory, which logs trims for
 * reporting. The destructor sends SIGTERM to whichever ends were started.
 */
#include "bench/baresip_pair.h"

#include <signal.h>

#include <QEventLoop>
#include <QTimer>
#include <fstream>
#include <iterator>

namespace zundial::bench {
namespace {

// baresip also takes the next port for SIP over TLS, so the two lie apart.
constexpr int callerPort = 5070;
constexpr int calleePort = 5062;

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    // Reads the whole file; a file that cannot be opened gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string lastLines(const std::string& text) {
    constexpr std::size_t keep = 1200;
    // Keeps only the last 1200 characters behind a leading "...", so a 5000-character log becomes
    // "..." plus its characters from 3800 on.
    return text.size() <= keep ? text : "..." + text.substr(text.size() - keep);
}

}  // namespace

BaresipPair::BaresipPair(test::PulseServer& server, const PeerDevices& caller,
                         const PeerDevices& callee)
    : server_(server) {
    const std::string address = "127.0.0.1:";
    // Both accounts list only pcmu, so that is the one codec the ends can agree on. Only the
    // callee's account answers by itself.
    calleeDir_ = writeConfig("callee", calleePort, callee,
                             "<sip:b@" + address + std::to_string(calleePort) +
                                 ">;regint=0;answermode=auto;audio_codecs=pcmu");
    callerDir_ = writeConfig(
        "caller", callerPort, caller,
        "<sip:a@" + address + std::to_string(callerPort) + ">;regint=0;audio_codecs=pcmu");
}

BaresipPair::~BaresipPair() {
    if (caller_) {
        caller_->stop(SIGTERM);
    }
    if (callee_) {
        callee_->stop(SIGTERM);
    }
}

// Without a terminal the stdio module fails, so it is left out; the menu module prints the call's
// progress to the log. In a namespace with only loopback, baresip finds no address of its own
// unless told.
std::filesystem::path BaresipPair::writeConfig(const std::string& name, int port,
                                               const PeerDevices& devices,
                                               const std::string& account) {
    std::filesystem::path dir = dir_.path() / name;
    std::filesystem::create_directories(dir);
    // Playback and alert both go to the peer's speaker, so ringing comes out on the same device as
    // the call.
    std::ofstream(dir / "config") << "sip_listen 127.0.0.1:" << port
                                  << "\n"
                                     "net_interface 127.0.0.1\n"
                                     "audio_player alsa,pulse:"
                                  << devices.speaker
                                  << "\naudio_alert alsa,pulse:" << devices.speaker
                                  << "\naudio_source alsa,pulse:" << devices.microphone
                                  << "\n"
                                     "module_path /usr/lib/baresip/modules\n"
                                     "module g711.so\n"
                                     "module alsa.so\n"
                                     "module_app account.so\n"
                                     "module_app menu.so\n";
    std::ofstream(dir / "accounts") << account << "\n";
    return dir;
}

bool BaresipPair::call(int timeoutMs) {
    // The command runs through sh so that both output streams go into the log. exec turns the
    // shell's process into baresip, so stopping the process stops baresip.
    callee_.emplace(server_.runTool({"sh", "-c",
                                     "exec baresip -f " + calleeDir_.string() + " >" +
                                         (calleeDir_ / "log").string() + " 2>&1"}));
    // The callee listens within a few milliseconds of its start.
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    caller_.emplace(server_.runTool(
        {"sh", "-c",
         "exec baresip -f " + callerDir_.string() + " -e '/dial sip:b@127.0.0.1:" +
             std::to_string(calleePort) + "' >" + (callerDir_ / "log").string() + " 2>&1"}));
    // The log is checked in 100 ms steps, so a 3000 ms timeout allows 30 reads. The caller keeps
    // running whatever the result.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (readText(callerDir_ / "log").find("Call established") != std::string::npos) {
            return true;
        }
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

std::string BaresipPair::logs() const {
    return "caller:\n" + lastLines(readText(callerDir_ / "log")) + "\ncallee:\n" +
           lastLines(readText(calleeDir_ / "log"));
}

}  // namespace zundial::bench
