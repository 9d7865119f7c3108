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

// Bounds for a failing test only: the server is normally up in well under 100 ms.
constexpr int serverStartMs = 10000;
constexpr int toolMs = 5000;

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

}  // namespace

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
    return samples;
}

PulseServer::PulseServer(SoundServerSetup setup) : setup_(setup) {
    if (!start()) {
        failure_ += "\nserver log (" + (dir_.path() / "server.log").string() + "):\n" +
                    lastLines(readText(dir_.path() / "server.log"));
    }
}

PulseServer::~PulseServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (waitExit(pid_, toolMs) < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
}

std::string PulseServer::address() const {
    return "unix:" + (dir_.path() / "pulse.sock").string();
}

void PulseServer::crash() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// Runs a tool (or the server) with the server's address and private home and runtime
// directories, its output going to the given descriptors (-1: the tools' log). The child dies
// with the test program.
pid_t PulseServer::spawnTool(const std::vector<std::string>& arguments, int stdinFd, int stdoutFd) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        if (variable.rfind("PULSE_SERVER=", 0) != 0 && variable.rfind("HOME=", 0) != 0 &&
            variable.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
            environment.push_back(variable);
        }
    }
    environment.push_back("PULSE_SERVER=" + address());
    environment.push_back("HOME=" + (dir_.path() / "home").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (dir_.path() / "run").string());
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
    std::string logPath = (dir_.path() / "tools.log").string();
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(stdinFd >= 0 ? stdinFd : null, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : log, 1);
        ::dup2(log, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(log);
    ::close(null);
    return pid;
}

bool PulseServer::start() {
    const std::filesystem::path& dir = dir_.path();
    if (::mkdir((dir / "run").c_str(), 0700) != 0 || ::mkdir((dir / "home").c_str(), 0700) != 0) {
        failure_ = "cannot make the server's directories in " + dir.string();
        return false;
    }
    // Outputs and inputs the phone must not pick come first, as HDMI or a webcam's microphone
    // often do on a desktop; the speaker and the microphone are the defaults. The listen sink
    // takes the microphone's feed and the speaker through two equal loopbacks, one to each of
    // its channels.
    std::string format = " rate=" + std::to_string(setup_.deviceRate) +
                         " channels=" + std::to_string(setup_.deviceChannels) + " format=s16le";
    const char* fixed = " source_dont_move=true sink_dont_move=true";
    std::ofstream config(dir / "server.pa");
    config << "load-module module-native-protocol-unix socket=" << (dir / "pulse.sock").string()
           << " auth-anonymous=1\n"
           << "load-module module-null-sink sink_name=drain" << format
           << " sink_properties=device.description=Other-Output\n"
           << "load-module module-null-sink sink_name=spk" << format
           << " sink_properties=device.description=Test-Speaker\n"
           << "load-module module-loopback source=spk.monitor sink=drain latency_msec=10" << fixed
           << "\n"
           << "load-module module-null-sink sink_name=micfeed" << format << "\n"
           << "load-module module-loopback source=micfeed.monitor sink=drain latency_msec=10"
           << fixed << "\n"
           << "load-module module-null-sink sink_name=otherfeed" << format << "\n"
           << "load-module module-remap-source master=otherfeed.monitor source_name=othermic"
              " source_properties=device.description=Other-Microphone\n"
           << "load-module module-remap-source master=micfeed.monitor source_name=mic"
              " source_properties=device.description=Test-Microphone\n"
           << "set-default-sink spk\n"
           << "set-default-source mic\n";
    if (setup_.mouthAndEar) {
        config << "load-module module-null-sink sink_name=listen rate=8000 channels=2"
                  " channel_map=front-left,front-right format=s16le\n"
               << "load-module module-remap-sink sink_name=listen_mouth master=listen channels=1"
                  " master_channel_map=front-left channel_map=mono remix=no\n"
               << "load-module module-remap-sink sink_name=listen_ear master=listen channels=1"
                  " master_channel_map=front-right channel_map=mono remix=no\n"
               << "load-module module-loopback source=micfeed.monitor sink=listen_mouth"
                  " latency_msec=20"
               << fixed << "\n"
               << "load-module module-loopback source=spk.monitor sink=listen_ear latency_msec=20"
               << fixed << "\n";
    }
    config.close();
    // In the foreground as this program's child (rather than daemonized) so that it cannot
    // outlive a test program that crashes.
    pid_ = spawnTool({"pulseaudio", "--daemonize=no", "--use-pid-file=yes", "--exit-idle-time=-1",
                      "--disallow-exit=yes", "--log-target=file:" + (dir / "server.log").string(),
                      "-n", "-F", (dir / "server.pa").string()},
                     -1, -1);
    if (pid_ < 0) {
        failure_ = "cannot fork the sound server";
        return false;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(serverStartMs);
    while (!answers()) {
        int status = waitExit(pid_, 0);
        if (status >= 0) {
            pid_ = -1;
            failure_ = "pulseaudio exited with status " + std::to_string(status) +
                       " (is the pulseaudio package installed?)";
            return false;
        }
        if (Clock::now() >= deadline) {
            failure_ = "pulseaudio does not answer on " + address();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

bool PulseServer::answers() {
    pid_t tool = spawnTool({"pactl", "info"}, -1, -1);
    return tool > 0 && waitExit(tool, toolMs) == 0;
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

SpeakerRecording PulseServer::recordSource(const std::string& source, int channels) {
    static int count = 0;
    std::filesystem::path file = dir_.path() / ("recording-" + std::to_string(++count) + ".raw");
    int output = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t recorder = -1;
    if (output >= 0) {
        recorder =
            spawnTool({"parec", "--raw", "--format=s16le", "--rate=8000",
                       "--channels=" + std::to_string(channels), "--latency-msec=20", "-d", source},
                      -1, output);
        ::close(output);
    }
    return SpeakerRecording(ToolProcess(recorder), file);
}

SpeakerRecording PulseServer::recordMouthAndEar() {
    return recordSource("listen.monitor", 2);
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
