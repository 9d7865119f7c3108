#include "tests/support/pulse_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace zundial::test {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds for a failing test only: PulseAudio is normally up in well under 100 ms, PipeWire with
// its PulseAudio service in about 150 ms.
constexpr int serverStartMs = 10000;
constexpr int toolMs = 5000;

// What the server's children must not inherit: they get a private home, runtime and
// configuration directory each, and no session bus or display to reach a desktop's services by.
constexpr const char* privateVariables[] = {
    "PULSE_SERVER=",    "HOME=",
    "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
    "XDG_STATE_HOME=",  "XDG_DATA_HOME=",
    "XDG_CACHE_HOME=",  "DBUS_SESSION_BUS_ADDRESS=",
    "DISPLAY=",         "WAYLAND_DISPLAY=",
    "PIPEWIRE_REMOTE=", "PIPEWIRE_RUNTIME_DIR=",
};

// The exit status of a child once it has ended within the time, else -1 (still running).
int waitExit(pid_t pid, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 || Clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lastLines(const std::string& text) {
    constexpr std::size_t keep = 1500;
    return text.size() <= keep ? text : "..." + text.substr(text.size() - keep);
}

// The program's full path, looked up in PATH before a fork (the child may not allocate).
std::string findProgram(const std::string& name) {
    const char* path = ::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return name;
}

bool isPrivate(const std::string& variable) {
    for (const char* name : privateVariables) {
        if (variable.rfind(name, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

bool writeFile(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file);
    out << text;
    out.close();
    return !error && out.good();
}

}  // namespace

const char* soundServerName(SoundServerKind kind) {
    return kind == SoundServerKind::PipeWire ? "pipewire" : "pulseaudio";
}

SoundServerSetup SoundServerSetup::fromEnvironment() {
    SoundServerSetup setup;
    const char* chosen = ::getenv(soundServerVariable);
    if (chosen != nullptr && std::string(chosen) == soundServerName(SoundServerKind::PipeWire)) {
        setup.kind = SoundServerKind::PipeWire;
    }
    return setup;
}

ToolProcess::~ToolProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ToolProcess::stop(int signal) {
    if (pid_ <= 0) {
        return false;
    }
    ::kill(pid_, signal);
    if (waitExit(pid_, toolMs) < 0) {
        return false;  // the destructor kills it
    }
    pid_ = -1;
    return true;
}

int ToolProcess::wait(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    int status = waitExit(pid_, timeoutMs);
    if (status >= 0) {
        pid_ = -1;
    }
    return status;
}

bool SpeakerRecording::waitRunning() {
    auto deadline = Clock::now() + std::chrono::milliseconds(toolMs);
    std::error_code error;
    while (Clock::now() < deadline) {
        if (std::filesystem::file_size(file_, error) >= 160 && !error) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::int16_t> SpeakerRecording::stop() {
    recorder_.stop(SIGINT);
    std::string bytes = readText(file_);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto low = static_cast<unsigned char>(bytes[2 * i]);
        auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(low | high << 8);
    }
    if (kept_.empty()) {
        return samples;
    }
    std::vector<std::int16_t> kept;
    const std::size_t frames = samples.size() / std::size_t(recordedChannels_);
    kept.reserve(frames * kept_.size());
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (int channel : kept_) {
            kept.push_back(samples[frame * std::size_t(recordedChannels_) + std::size_t(channel)]);
        }
    }
    return kept;
}

PulseServer::PulseServer(SoundServerSetup setup) : setup_(setup) {
    if (!start()) {
        failure_ = std::string(soundServerName(setup_.kind)) + ": " + failure_ + "\nserver log (" +
                   (dir_.path() / "server.log").string() + "):\n" +
                   lastLines(readText(dir_.path() / "server.log"));
    }
}

PulseServer::~PulseServer() {
    stopAll(SIGTERM);
}

std::string PulseServer::address() const {
    return "unix:" + (dir_.path() / "pulse.sock").string();
}

std::vector<pid_t> PulseServer::serverPids() const {
    std::vector<pid_t> pids;
    for (const ServerProcess& process : processes_) {
        if (process.pid > 0) {
            pids.push_back(process.pid);
        }
    }
    return pids;
}

void PulseServer::crash() {
    for (ServerProcess& process : processes_) {
        if (process.pid > 0) {
            ::kill(process.pid, SIGKILL);
        }
    }
    stopAll(SIGKILL);
}

std::string PulseServer::gone() {
    std::string ended;
    for (ServerProcess& process : processes_) {
        int status = 0;
        if (process.pid <= 0 || ::waitpid(process.pid, &status, WNOHANG) != process.pid) {
            continue;
        }
        process.pid = -1;
        ended +=
            process.program +
            (WIFSIGNALED(status) ? " was killed by signal " + std::to_string(WTERMSIG(status))
                                 : " exited with status " + std::to_string(WEXITSTATUS(status))) +
            "; ";
    }
    if (!ended.empty()) {
        gone_ = ended + "server log (" + (dir_.path() / "server.log").string() + "):\n" +
                lastLines(readText(dir_.path() / "server.log"));
    }
    return gone_;
}

// The last started first, each given its time to go before the next: PipeWire's services end
// before the server whose clients they are.
void PulseServer::stopAll(int signal) {
    for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
        if (process->pid <= 0) {
            continue;
        }
        ::kill(process->pid, signal);
        if (waitExit(process->pid, toolMs) < 0) {
            ::kill(process->pid, SIGKILL);
            ::waitpid(process->pid, nullptr, 0);
        }
        process->pid = -1;
    }
}

// Runs a tool (or a server process) with the server's address and private home, runtime and
// configuration directories, its output going to the given descriptors (-1: the log, by default
// the tools' log). The child dies with the test program.
pid_t PulseServer::spawnTool(const std::vector<std::string>& arguments, int stdinFd, int stdoutFd,
                             const std::filesystem::path& log) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        if (!isPrivate(variable)) {
            environment.push_back(variable);
        }
    }
    environment.push_back("PULSE_SERVER=" + address());
    environment.push_back("HOME=" + (dir_.path() / "home").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (dir_.path() / "run").string());
    environment.push_back("XDG_CONFIG_HOME=" + (dir_.path() / "home" / ".config").string());
    // Everything the child needs is built before the fork: afterwards it may only exec.
    std::string program = findProgram(arguments.front());
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string logPath = (log.empty() ? dir_.path() / "tools.log" : log).string();
    int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(stdinFd >= 0 ? stdinFd : null, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : logFd, 1);
        ::dup2(logFd, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(logFd);
    ::close(null);
    return pid;
}

namespace {

// The listen sink of PulseAudio's mouth-and-ear rig: the microphone's feed on its first half of
// channels, the speaker on its second, each half as many channels as a device has.
const char* const listenPositions[] = {"front-left", "front-right", "rear-left", "rear-right"};

std::string listenChannelMap(int deviceChannels) {
    std::string map;
    for (int i = 0; i < 2 * deviceChannels; ++i) {
        map += (i > 0 ? "," : "") + std::string(listenPositions[i]);
    }
    return map;
}

// A remapped sink's arguments that take one half (mouthChannel or earChannel) of the listen sink.
std::string listenHalf(int half, int deviceChannels) {
    std::string master;
    for (int i = 0; i < deviceChannels; ++i) {
        master += (i > 0 ? "," : "") + std::string(listenPositions[half * deviceChannels + i]);
    }
    return " channels=" + std::to_string(deviceChannels) + " master_channel_map=" + master +
           " channel_map=" + (deviceChannels == 1 ? "mono" : "front-left,front-right") +
           " remix=no";
}

}  // namespace

// The devices, as lines of server commands that PulseAudio reads from its configuration file
// and PipeWire's PulseAudio service takes one by one from pactl.
std::vector<std::string> PulseServer::deviceLines() const {
    // Outputs and inputs the phone must not pick come first, as HDMI or a webcam's microphone
    // often do on a desktop; the speaker and the microphone are the defaults. Every device is
    // described, as on a desktop (the servers name undescribed ones differently).
    // PipeWire runs its whole graph at the shortest period any stream asks for: a short helper
    // loopback would force a tiny one on the phone's streams too, and with it dropouts on a
    // small machine. There the helpers take 200 ms.
    bool pipeWire = setup_.kind == SoundServerKind::PipeWire;
    std::string drainLatency = pipeWire ? " latency_msec=200" : " latency_msec=10";
    std::string format = " rate=" + std::to_string(setup_.deviceRate) +
                         " channels=" + std::to_string(setup_.deviceChannels) + " format=s16le";
    const std::string fixed = " source_dont_move=true sink_dont_move=true";
    // PipeWire's remapped sources are stereo unless told, and a mono stream taken from them
    // then hears its feed 3 dB louder; PulseAudio's take their master's channels.
    std::string channels = " channels=" + std::to_string(setup_.deviceChannels);
    const std::string speaker = " sink_properties=device.description=Test-Speaker";
    const std::string feed = " sink_properties=device.description=Microphone-Feed";
    std::vector<std::string> lines{
        "load-module module-null-sink sink_name=drain" + format +
            " sink_properties=device.description=Other-Output",
    };
    if (setup_.mouthAndEar && !pipeWire) {
        // To hear mouth and ear on one clock, the microphone's feed and the speaker are two
        // halves of one sink, and the test records its monitor: no loopback between them, as
        // PulseAudio's loopbacks each bend their own rate to hold their latency and would slide
        // against each other by milliseconds.
        lines.insert(
            lines.end(),
            {
                "load-module module-null-sink sink_name=listen rate=" +
                    std::to_string(setup_.deviceRate) +
                    " channels=" + std::to_string(2 * setup_.deviceChannels) +
                    " channel_map=" + listenChannelMap(setup_.deviceChannels) + " format=s16le",
                "load-module module-remap-sink sink_name=spk master=listen" +
                    listenHalf(earChannel, setup_.deviceChannels) + speaker,
                "load-module module-remap-sink sink_name=micfeed master=listen" +
                    listenHalf(mouthChannel, setup_.deviceChannels) + feed,
            });
    } else {
        lines.insert(lines.end(),
                     {
                         "load-module module-null-sink sink_name=spk" + format + speaker,
                         "load-module module-null-sink sink_name=micfeed" + format + feed,
                     });
    }
    lines.insert(
        lines.end(),
        {
            "load-module module-loopback source=spk.monitor sink=drain" + drainLatency + fixed,
            "load-module module-loopback source=micfeed.monitor sink=drain" + drainLatency + fixed,
            "load-module module-null-sink sink_name=otherfeed" + format +
                " sink_properties=device.description=Other-Feed",
            "load-module module-remap-source master=otherfeed.monitor source_name=othermic" +
                channels + " source_properties=device.description=Other-Microphone",
            "load-module module-remap-source master=micfeed.monitor source_name=mic" + channels +
                " source_properties=device.description=Test-Microphone",
            "set-default-sink spk",
            "set-default-source mic",
        });
    if (setup_.mouthAndEar && pipeWire) {
        // PipeWire runs every node on one graph clock; a listen sink takes the microphone's feed
        // and the speaker through two equal loopbacks, one to each of its channels.
        const std::string listenLatency = " latency_msec=200";
        lines.insert(lines.end(),
                     {
                         "load-module module-null-sink sink_name=listen rate=8000 channels=2"
                         " channel_map=front-left,front-right format=s16le",
                         "load-module module-remap-sink sink_name=listen_mouth master=listen"
                         " channels=1 master_channel_map=front-left channel_map=mono remix=no",
                         "load-module module-remap-sink sink_name=listen_ear master=listen"
                         " channels=1 master_channel_map=front-right channel_map=mono remix=no",
                         "load-module module-loopback source=micfeed.monitor sink=listen_mouth" +
                             listenLatency + fixed,
                         "load-module module-loopback source=spk.monitor sink=listen_ear" +
                             listenLatency + fixed,
                     });
    }
    return lines;
}

bool PulseServer::start() {
    const std::filesystem::path& dir = dir_.path();
    if (::mkdir((dir / "run").c_str(), 0700) != 0 || ::mkdir((dir / "home").c_str(), 0700) != 0) {
        failure_ = "cannot make the server's directories in " + dir.string();
        return false;
    }
    const char* chosen = ::getenv(soundServerVariable);
    if (chosen != nullptr && *chosen != '\0' &&
        std::string(chosen) != soundServerName(SoundServerKind::PulseAudio) &&
        std::string(chosen) != soundServerName(SoundServerKind::PipeWire)) {
        failure_ = std::string(soundServerVariable) + "=" + chosen +
                   " names no sound server (pulseaudio or pipewire)";
        return false;
    }
    std::vector<std::string> lines = deviceLines();
    bool started =
        setup_.kind == SoundServerKind::PipeWire ? startPipeWire(lines) : startPulseAudio(lines);
    if (!started) {
        return false;
    }
    // PipeWire's session manager takes up the defaults a moment after they were set.
    if (!waitFor("the speaker and microphone as the defaults", [this] { return hasDefaults(); })) {
        return false;
    }
    // An idle null sink first delivers in blocks of seconds; once read from, it keeps to
    // small ones.
    if (!readsFrom("mic") || !readsFrom("spk.monitor") ||
        (setup_.mouthAndEar && !readsFrom("listen.monitor"))) {
        failure_ = "the server's microphone or speaker monitor delivers nothing";
        return false;
    }
    return true;
}

bool PulseServer::startPulseAudio(const std::vector<std::string>& lines) {
    const std::filesystem::path& dir = dir_.path();
    std::string config =
        "load-module module-native-protocol-unix socket=" + (dir / "pulse.sock").string() +
        " auth-anonymous=1\n";
    for (const std::string& line : lines) {
        config += line + "\n";
    }
    if (!writeFile(dir / "server.pa", config)) {
        failure_ = "cannot write " + (dir / "server.pa").string();
        return false;
    }
    // In the foreground as this program's child (rather than daemonized) so that it cannot
    // outlive a test program that crashes.
    return startProcess({"pulseaudio", "--daemonize=no", "--use-pid-file=yes",
                         "--exit-idle-time=-1", "--disallow-exit=yes",
                         "--log-target=file:" + (dir / "server.log").string(), "-n", "-F",
                         (dir / "server.pa").string()}) &&
           waitFor("an answer on " + address(), [this] { return answers(); });
}

// PipeWire, its session manager and its PulseAudio service, each a child of this program; the
// same devices made through the service's emulation of PulseAudio's modules.
bool PulseServer::startPipeWire(const std::vector<std::string>& lines) {
    if (!writePipeWireConfiguration()) {
        return false;
    }
    std::filesystem::path socket = dir_.path() / "run" / "pipewire-0";
    if (!startProcess({"pipewire"}) ||
        !waitFor("the socket " + socket.string(),
                 [&socket] { return std::filesystem::exists(socket); }) ||
        !startProcess({"wireplumber"}) || !startProcess({"pipewire-pulse"}) ||
        !waitFor("an answer on " + address(), [this] { return answers(); })) {
        return false;
    }
    // Its configuration always loads a fallback sink, which a drop-in cannot take out again.
    if (!control({"unload-module", "module-always-sink"})) {
        failure_ = "cannot unload module-always-sink";
        return false;
    }
    for (const std::string& line : lines) {
        if (!control(words(line))) {
            failure_ =
                "pactl " + line + ": failed (see " + (dir_.path() / "tools.log").string() + ")";
            return false;
        }
    }
    return true;
}

// Drop-ins for a machine without a desktop: no session bus, no hardware to watch, and the
// PulseAudio service on the private socket. WirePlumber also forgets streams: like the test's
// PulseAudio (which loads no stream-restore module) it gives a new stream neither the volume nor
// the device an earlier one of the same program had, so no test inherits another's levels.
bool PulseServer::writePipeWireConfiguration() {
    std::filesystem::path config = dir_.path() / "home" / ".config";
    const std::string noBus = "context.properties = { support.dbus = false }\n";
    struct DropIn {
        std::filesystem::path file;
        std::string text;
    };
    const DropIn dropIns[] = {
        {"pipewire/pipewire.conf.d/50-headless.conf", noBus},
        {"pipewire/pipewire-pulse.conf.d/50-headless.conf",
         noBus + "pulse.properties = { server.address = [ \"" + address() + "\" ] }\n"},
        {"wireplumber/main.lua.d/51-headless.lua",
         "alsa_monitor.enabled = false\n"
         "alsa_monitor.properties[\"alsa.reserve\"] = false\n"
         "v4l2_monitor.enabled = false\n"
         "libcamera_monitor.enabled = false\n"
         "default_access.properties[\"enable-flatpak-portal\"] = false\n"
         "stream_defaults.enabled = false\n"},
        {"wireplumber/bluetooth.lua.d/51-headless.lua", "bluez_monitor.enabled = false\n"},
    };
    for (const DropIn& dropIn : dropIns) {
        if (!writeFile(config / dropIn.file, dropIn.text)) {
            failure_ = "cannot write " + (config / dropIn.file).string();
            return false;
        }
    }
    return true;
}

// Starts one of the server's processes, logging to the server's log.
bool PulseServer::startProcess(const std::vector<std::string>& arguments) {
    pid_t pid = spawnTool(arguments, -1, -1, dir_.path() / "server.log");
    if (pid < 0) {
        failure_ = "cannot fork " + arguments.front();
        return false;
    }
    processes_.push_back({arguments.front(), pid});
    return true;
}

// Waits (bounded) until `ready`; fails as soon as one of the server's processes has ended.
bool PulseServer::waitFor(const std::string& what, const std::function<bool()>& ready) {
    auto deadline = Clock::now() + std::chrono::milliseconds(serverStartMs);
    while (!ready()) {
        for (ServerProcess& process : processes_) {
            int status = process.pid > 0 ? waitExit(process.pid, 0) : -1;
            if (status >= 0) {
                process.pid = -1;
                failure_ = process.program + " exited with status " + std::to_string(status) +
                           " while waiting for " + what + " (is it installed?)";
                return false;
            }
        }
        if (Clock::now() >= deadline) {
            failure_ = "no " + what + " within " + std::to_string(serverStartMs / 1000) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool PulseServer::answers() {
    pid_t tool = spawnTool({"pactl", "info"}, -1, -1);
    return tool > 0 && waitExit(tool, toolMs) == 0;
}

bool PulseServer::hasDefaults() {
    return output({"pactl", "get-default-sink"}) == "spk\n" &&
           output({"pactl", "get-default-source"}) == "mic\n";
}

// What a tool writes to its standard output, once it has ended (bounded).
std::string PulseServer::output(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    ToolProcess tool(spawnTool(arguments, -1, pipeFds[1]));
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    auto deadline = Clock::now() + std::chrono::milliseconds(toolMs);
    while (Clock::now() < deadline) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (::poll(&readable, 1, 50) > 0) {
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    return tool.wait(toolMs) == 0 ? text : std::string();
}

bool PulseServer::readsFrom(const char* source) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    ToolProcess reader(spawnTool({"parec", "--raw", "--format=s16le", "--rate=8000", "--channels=1",
                                  "--latency-msec=10", "-d", source},
                                 -1, pipeFds[1]));
    ::close(pipeFds[1]);
    std::size_t got = 0;
    char buffer[160];
    auto deadline = Clock::now() + std::chrono::milliseconds(toolMs);
    while (got < sizeof buffer && Clock::now() < deadline) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (::poll(&readable, 1, 50) > 0) {
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(pipeFds[0]);
    reader.stop(SIGTERM);
    return got == sizeof buffer;
}

ToolProcess PulseServer::playIntoMicrophone(const std::filesystem::path& rawFile) {
    int input = ::open(rawFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        return ToolProcess();
    }
    pid_t player = spawnTool({"pacat", "--playback", "--raw", "--format=s16le", "--rate=8000",
                              "--channels=1", "--latency-msec=200", "-d", "micfeed"},
                             input, -1);
    ::close(input);
    return ToolProcess(player);
}

SpeakerRecording PulseServer::recordSpeaker() {
    return recordSource("spk.monitor");
}

SpeakerRecording PulseServer::recordSource(const std::string& source, int channels,
                                           const std::string& channelMap) {
    static int count = 0;
    std::filesystem::path file = dir_.path() / ("recording-" + std::to_string(++count) + ".raw");
    int output = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t recorder = -1;
    if (output >= 0) {
        std::vector<std::string> arguments{"parec",
                                           "--raw",
                                           "--format=s16le",
                                           "--rate=8000",
                                           "--channels=" + std::to_string(channels),
                                           "--latency-msec=20",
                                           "-d",
                                           source};
        if (!channelMap.empty()) {
            arguments.push_back("--channel-map=" + channelMap);
        }
        recorder = spawnTool(arguments, -1, output);
        ::close(output);
    }
    return SpeakerRecording(ToolProcess(recorder), file);
}

SpeakerRecording PulseServer::recordMouthAndEar() {
    if (setup_.kind == SoundServerKind::PipeWire) {
        return recordSource("listen.monitor", 2);
    }
    // Every channel of the listen sink, so that the server mixes none into another; the first of
    // each half is kept.
    const int channels = 2 * setup_.deviceChannels;
    SpeakerRecording recording =
        recordSource("listen.monitor", channels, listenChannelMap(setup_.deviceChannels));
    recording.keepChannels(
        channels, {mouthChannel * setup_.deviceChannels, earChannel * setup_.deviceChannels});
    return recording;
}

std::optional<std::string> PulseServer::query(const std::vector<std::string>& pactlArguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> arguments{"pactl"};
    arguments.insert(arguments.end(), pactlArguments.begin(), pactlArguments.end());
    pid_t tool = spawnTool(arguments, -1, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (;;) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (::poll(&readable, 1, toolMs) <= 0) {
            break;
        }
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    if (tool <= 0 || waitExit(tool, toolMs) != 0) {
        return std::nullopt;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

bool PulseServer::control(const std::vector<std::string>& pactlArguments) {
    std::vector<std::string> arguments{"pactl"};
    arguments.insert(arguments.end(), pactlArguments.begin(), pactlArguments.end());
    pid_t tool = spawnTool(arguments, -1, -1);
    return tool > 0 && waitExit(tool, toolMs) == 0;
}

}  // namespace zundial::test
