/*
 * Starts an Xvfb display and one phone process on it, each through the sound server's tool runner,
 * and places a call by clicking the phone's window with xdotool. VirtualDisplay takes a display
 * number no lock file claims, starts Xvfb and waits for its socket; a problem is left in failure_
 * for the caller to check rather than thrown. PhoneOnDisplay keeps references to the server and
 * the display, so both must outlive it; it gives the phone a private home for its settings and
 * runtime files, and ends it with SIGTERM when destroyed.
 */
#include "bench/phone_on_display.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zundial::bench {
namespace {

// A display number whose lock file no X server holds.
int freeDisplayNumber() {
    // Numbers 90 to 399 are tried in turn; a lock file left by a dead server also counts as taken,
    // and -1 means every number was.
    for (int number = 90; number < 400; ++number) {
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
            return number;
        }
    }
    return -1;
}

bool waitForFile(const std::filesystem::path& file, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 20 ms, and the deadline is checked only while the file is still missing, so a
    // file that turns up late still counts.
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Single quotes around a path for sh.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Each single quote closes the quoted text, adds an escaped quote and reopens it: a'b
        // becomes 'a'\''b'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

VirtualDisplay::VirtualDisplay(test::PulseServer& server) {
    int number = freeDisplayNumber();
    if (number < 0) {
        failure_ = "no free display number";
        return;
    }
    name_ = ":" + std::to_string(number);
    xvfb_.emplace(
        server.runTool({"Xvfb", name_, "-screen", "0", "800x700x24", "-nolisten", "tcp"}));
    // The socket appearing in /tmp/.X11-unix is taken as Xvfb being ready to accept clients; on
    // timeout only failure_ is set.
    if (!waitForFile("/tmp/.X11-unix/X" + std::to_string(number), 10000)) {
        failure_ = "Xvfb did not start on " + name_;
    }
}

PhoneOnDisplay::PhoneOnDisplay(test::PulseServer& server, const VirtualDisplay& display,
                               const std::string& program, const std::string& voiceSettings)
    : server_(server), display_(display) {
    std::filesystem::path config = home_.path() / "config" / "zundial";
    std::filesystem::path run = home_.path() / "run";
    // config becomes XDG_CONFIG_HOME, which is where voice.conf is read, and run becomes
    // XDG_RUNTIME_DIR, which the XDG rules want readable by its owner alone.
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    if (!voiceSettings.empty()) {
        std::ofstream(config / "voice.conf") << voiceSettings << "\n";
    }
    // sh execs the phone, so the process started is the phone itself.
    std::string home = quoted(home_.path().string());
    phone_.emplace(
        server_.runTool({"sh", "-c",
                         "cd " + home + " && exec env DISPLAY=" + display_.name() +
                             " QT_QPA_PLATFORM=xcb HOME=" + home + " XDG_CONFIG_HOME=" + home +
                             "/config XDG_RUNTIME_DIR=" + home + "/run " + quoted(program)}));
}

PhoneOnDisplay::~PhoneOnDisplay() {
    if (phone_) {
        phone_->stop(SIGTERM);
    }
}

bool PhoneOnDisplay::dial() {
    // The centres of the keys 1, 2, 3 and of the call key, in window pixels.
    std::string script = "export DISPLAY=" + display_.name() +
                         "\n"
                         "w=$(timeout 20 xdotool search --sync --name '^Zundial$' | head -n 1)\n"
                         "[ -n \"$w\" ] || exit 3\n"
                         "sleep 0.5\n"
                         "for key in '64 342' '118 342' '172 342' '63 310'; do\n"
                         "  timeout 10 xdotool mousemove --window $w $key click 1 || exit 4\n"
                         "  sleep 0.2\n"
                         "done\n";
    test::ToolProcess driver = server_.runTool({"sh", "-c", script});
    // The script exits 3 when no window titled Zundial appears within 20 s and 4 when a click
    // fails; any status other than 0 counts as not dialled.
    if (driver.wait(40000) != 0) {
        return false;
    }
    return true;
}

}  // namespace zundial::bench
