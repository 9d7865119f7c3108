// A private, headless sound server for the sound tests, as a child of the test program:
// a speaker ("Test-Speaker", sink spk) whose monitor the test records, and a microphone
// ("Test-Microphone", source mic) that hears whatever is played into the sink micfeed. As on a
// desktop, other devices are listed before them and the speaker and microphone are the server's
// defaults. The server is PulseAudio, or PipeWire with its PulseAudio service and WirePlumber;
// the phone and the tools reach either through the PulseAudio protocol. The server dies with the
// test program even if it crashes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zundial::test {

// A sound tool run by a test; killed, if still running, when it goes.
class ToolProcess {
public:
    ToolProcess() = default;
    explicit ToolProcess(pid_t pid) : pid_(pid) {}
    ToolProcess(ToolProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ToolProcess& operator=(ToolProcess&&) = delete;
    ~ToolProcess();

    bool started() const { return pid_ > 0; }
    // For reading what it costs from /proc while it runs.
    pid_t pid() const { return pid_; }
    // Sends the signal and waits (bounded) for the exit; true when it exited.
    bool stop(int signal);
    // Waits (bounded) for it to end by itself; its exit status, or -1.
    int wait(int timeoutMs);

private:
    pid_t pid_ = -1;
};

// What the speaker plays, recorded from the moment it is created.
class SpeakerRecording {
public:
    SpeakerRecording(ToolProcess recorder, std::filesystem::path file)
        : recorder_(std::move(recorder)), file_(std::move(file)) {}
    // Whether the recorder is running and has written its first samples (bounded wait).
    bool waitRunning();
    // Stops the recorder (with SIGINT, which lets it write out what it holds) and returns every
    // sample it recorded.
    std::vector<std::int16_t> stop();
    // Of a recording of `recorded` channels interleaved, stop() returns only these, interleaved
    // in this order.
    void keepChannels(int recorded, std::vector<int> kept) {
        recordedChannels_ = recorded;
        kept_ = std::move(kept);
    }

private:
    ToolProcess recorder_;
    std::filesystem::path file_;
    int recordedChannels_ = 1;
    std::vector<int> kept_;  // empty: every channel
};

// What a mouth and ear recording holds: the microphone's feed on the left, the speaker on the
// right, both heard in one sink, so on one clock.
inline constexpr int mouthChannel = 0;
inline constexpr int earChannel = 1;

// Which sound server a test runs against.
enum class SoundServerKind { PulseAudio, PipeWire };

// "pulseaudio" or "pipewire", as ZUNDIAL_SOUND_SERVER names them.
const char* soundServerName(SoundServerKind kind);

// The variable that chooses the server of every test program that takes the default setup.
inline constexpr const char* soundServerVariable = "ZUNDIAL_SOUND_SERVER";

// How the devices of a test server run.
struct SoundServerSetup {
    // The server the devices live on; the same devices on either.
    SoundServerKind kind = SoundServerKind::PulseAudio;
    // The devices' own rate and channels; a desktop's run at 48000 Hz stereo and the server
    // converts the phone's 8000 Hz mono streams.
    int deviceRate = 8000;
    int deviceChannels = 1;
    // A listen sink for recordMouthAndEar.
    bool mouthAndEar = false;

    // The default devices on the server that ZUNDIAL_SOUND_SERVER names: "pulseaudio" (also when
    // it is unset or empty) or "pipewire". A server with any other name fails to start.
    static SoundServerSetup fromEnvironment();
};

class PulseServer {
public:
    // Starts the server and waits until it answers and its devices deliver.
    explicit PulseServer(SoundServerSetup setup = SoundServerSetup::fromEnvironment());
    // Stops the server's processes, the last started first.
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when the server runs; otherwise why it does not.
    const std::string& failure() const { return failure_; }
    // For PULSE_SERVER or a context of its own: "unix:/.../pulse.sock".
    std::string address() const;

    SoundServerKind kind() const { return setup_.kind; }
    // The server's processes while they run: pulseaudio; or pipewire, wireplumber and
    // pipewire-pulse. For reading what they cost from /proc.
    std::vector<pid_t> serverPids() const;

    // Kills the server outright (all its processes), as if it had crashed.
    void crash();
    // Empty while every process of the server runs (or after crash()); otherwise which one ended
    // and how, with the end of the server's log.
    std::string gone();

    // Plays a raw file (8000 Hz, mono, signed 16-bit little-endian) into the microphone, in real
    // time; returns at once with the player.
    ToolProcess playIntoMicrophone(const std::filesystem::path& rawFile);
    // Starts recording the speaker's monitor as raw samples.
    SpeakerRecording recordSpeaker();
    // Starts recording any source, as 8000 Hz samples of `channels` channels interleaved:
    // "drain.monitor" hears the microphone's feed and the speaker mixed together.
    SpeakerRecording recordSource(const std::string& source, int channels = 1,
                                  const std::string& channelMap = {});
    // Starts recording the microphone's feed and the speaker side by side (mouthChannel,
    // earChannel), interleaved.
    SpeakerRecording recordMouthAndEar();
    // Any program run as a client of the server; returns at once with it.
    ToolProcess runTool(const std::vector<std::string>& arguments) {
        return ToolProcess(spawnTool(arguments, -1, -1));
    }
    // A command of the server's own (pactl ...); true when it succeeded.
    bool control(const std::vector<std::string>& pactlArguments);
    // The same, with what it printed (its last line break taken off), or nothing when it failed.
    std::optional<std::string> query(const std::vector<std::string>& pactlArguments);

private:
    // One process of the server, by the program's name.
    struct ServerProcess {
        std::string program;
        pid_t pid = -1;
    };

    bool start();
    bool startPulseAudio(const std::vector<std::string>& deviceLines);
    bool startPipeWire(const std::vector<std::string>& deviceLines);
    bool writePipeWireConfiguration();
    bool startProcess(const std::vector<std::string>& arguments);
    bool waitFor(const std::string& what, const std::function<bool()>& ready);
    std::vector<std::string> deviceLines() const;
    bool answers();
    bool hasDefaults();
    bool readsFrom(const char* source);
    std::string output(const std::vector<std::string>& arguments);
    void stopAll(int signal);
    pid_t spawnTool(const std::vector<std::string>& arguments, int stdinFd, int stdoutFd,
                    const std::filesystem::path& log = {});

    SoundServerSetup setup_;
    TempDir dir_;
    std::string failure_;
    std::vector<ServerProcess> processes_;  // in the order they were started
    std::string gone_;                      // how the server ended on its own, once it did
};

}  // namespace zundial::test
