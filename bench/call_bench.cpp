// A call through a real sound server, measured: the mouth-to-ear delay of the echo path, the CPU
// time of the phone per minute of call against the codec alone doing the same work, and the
// phone's peak memory. Starts its own headless PulseAudio and local operator, so it runs in a
// private network namespace:
//   tests/support/in-netns build/bench/call_bench
#include <sys/resource.h>
#include <time.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/phone_core.h"
#include "platform/fake/fake_combo_box.h"
#include "platform/fake/fake_dialog_fields.h"
#include "platform/pulse/pulse_wave_input.h"
#include "platform/pulse/pulse_wave_output.h"
#include "platform/qt/qt_socket_layer.h"
#include "platform/qt/qt_window_timers.h"
#include "tests/support/operator_process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/speech.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace zundial::bench {
namespace {

// Runs the event loop for a while, asleep between events as the phone is.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A windowless phone on real sockets and the real sound devices.
struct Phone : private platform::TimerSink {
    Phone()
        : timers(*this),
          core(app::PhoneServices{sockets, clock, random, input, output, dir.path()},
               app::MainWindowServices{fields, dialBox, timers, messageBox}) {
        core.start();
        auto index = [](const std::vector<std::u16string>& names, std::u16string_view name) {
            return std::int8_t(std::find(names.begin(), names.end(), name) - names.begin());
        };
        core.settings.phoneSettings.micDevice = index(input.deviceNames(), u"Test-Microphone");
        core.settings.phoneSettings.speakerDevice = index(output.deviceNames(), u"Test-Speaker");
    }
    void onTimer(int id) override { core.onTimer(id); }
    bool call() {
        dialBox.editText = u"0049301234";
        core.calls.placeCall();
        return test::waitUntil([&] { return core.calls.callState == 8; });
    }

    test::TempDir dir;
    platform::QtSocketLayer sockets;
    platform::SystemClock clock;
    platform::RandomGenerator random;
    platform::PulseWaveInput input;
    platform::PulseWaveOutput output;
    platform::FakeDialogFields fields;
    platform::FakeComboBox dialBox;
    platform::FakeMessageBox messageBox;
    platform::QtWindowTimers timers;
    app::PhoneCore core;
};

// 10 ms windows whose loudness rises above `threshold` after at least 50 ms below it.
std::vector<std::size_t> onsets(const std::vector<std::int16_t>& samples, double threshold) {
    std::vector<double> loudness = test::envelope(samples);
    std::vector<std::size_t> found;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < loudness.size(); ++i) {
        if (loudness[i] > threshold && quiet >= 5) {
            found.push_back(i);
        }
        quiet = loudness[i] > threshold ? 0 : quiet + 1;
    }
    return found;
}

// The name and the CPU seconds (user and system) in a /proc stat file; no name when unreadable.
std::pair<std::string, double> statCpu(const std::filesystem::path& file) {
    std::ifstream stat(file);
    std::string line((std::istreambuf_iterator<char>(stat)), {});
    std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);  // utime, stime
        }
    }
    return {line.substr(open + 1, close - open - 1), ticks / double(::sysconf(_SC_CLK_TCK))};
}

// CPU seconds of each thread of this process, by name.
std::map<std::string, double> threadCpu() {
    std::map<std::string, double> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        auto [name, seconds] = statCpu(task.path() / "stat");
        if (!name.empty()) {
            out[name] += seconds;
        }
    }
    return out;
}

// CPU seconds of each of the sound server's processes, by name.
std::map<std::string, double> serverCpu(const test::PulseServer& server) {
    std::map<std::string, double> out;
    for (pid_t pid : server.serverPids()) {
        auto [name, seconds] = statCpu("/proc/" + std::to_string(pid) + "/stat");
        if (!name.empty()) {
            out[name] += seconds;
        }
    }
    return out;
}

void writeRaw(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
}

// Clicks into the microphone; the feed and the speaker are heard together on drain's monitor, so
// each click is found twice: as said, and as it came back through the phone and the echo.
void mouthToEarDelay(test::PulseServer& server, Phone& phone) {
    std::vector<std::int16_t> clicks;
    for (int click = 0; click < 5; ++click) {
        clicks.insert(clicks.end(), 8000 * 3 / 2, 0);
        for (int i = 0; i < 400; ++i) {  // 50 ms of a loud 1 kHz tone: speech to the detector
            clicks.push_back(std::int16_t(12000 * std::sin(2 * M_PI * 1000 * i / 8000.0)));
        }
    }
    clicks.insert(clicks.end(), 8000, 0);
    std::filesystem::path file = phone.dir.path() / "clicks.raw";
    writeRaw(file, clicks);
    test::SpeakerRecording both = server.recordSource("drain.monitor");
    both.waitRunning();
    test::ToolProcess player = server.playIntoMicrophone(file);
    runFor(int(clicks.size() / 8) + 1500);
    std::vector<std::int16_t> heard = both.stop();
    std::vector<std::size_t> found = onsets(heard, 2000);
    // A click and its echo: the next onset within 600 ms (the clicks are 1.5 s apart).
    std::vector<int> delays;
    for (std::size_t i = 0; i + 1 < found.size();) {
        if (found[i + 1] - found[i] <= 60) {
            delays.push_back(int(found[i + 1] - found[i]) * 10);
            i += 2;
        } else {
            i += 1;
        }
    }
    std::sort(delays.begin(), delays.end());
    std::printf("mouth-to-ear delay of the echo path: ");
    for (int d : delays) {
        std::printf("%d ", d);
    }
    std::printf("ms (median %d ms, target <= 140 ms)\n",
                delays.empty() ? -1 : delays[delays.size() / 2]);
}

void cpuAndMemory(test::PulseServer& server, Phone& phone) {
    std::vector<std::int16_t> speech = test::loadSpeech();
    std::vector<std::int16_t> talk;
    for (int i = 0; i < 3; ++i) {
        talk.insert(talk.end(), speech.begin(), speech.end());
    }
    std::filesystem::path file = phone.dir.path() / "talk.raw";
    writeRaw(file, talk);
    auto& codec = phone.core.voice.codec;
    auto& stream = phone.core.voice.stream;
    std::uint16_t encodedBefore = codec.encoderFrameCount();
    std::uint32_t receivedBefore = stream.receivedDatagrams();
    double cpuBefore = cpuSeconds();
    std::map<std::string, double> threadsBefore = threadCpu();
    std::map<std::string, double> serverBefore = serverCpu(server);
    test::ToolProcess player = server.playIntoMicrophone(file);
    int callMs = int(talk.size() / 8) + 500;
    runFor(callMs);
    double phoneCpu = cpuSeconds() - cpuBefore;
    std::map<std::string, double> serverAfter = serverCpu(server);
    std::printf("CPU of the phone's threads during the call:");
    for (const auto& [name, seconds] : threadCpu()) {
        std::printf(" %s %.2f s;", name.c_str(), seconds - threadsBefore[name]);
    }
    std::printf("\n");
    int encodes = (codec.encoderFrameCount() - encodedBefore + 65536) % 65536;
    int decodes = int(2 * (stream.receivedDatagrams() - receivedBefore));  // two frames each

    // The codec alone: the same number of encodes (with voice activity detection, on speech)
    // and decodes.
    auto* encoder = initBcg729EncoderChannel(1);
    auto* decoder = initBcg729DecoderChannel();
    std::uint8_t bits[10];
    std::int16_t out[80];
    double codecBefore = cpuSeconds();
    for (int f = 0; f < encodes; ++f) {
        std::uint8_t length = 0;
        bcg729Encoder(encoder, &talk[std::size_t(f % int(talk.size() / 80)) * 80], bits, &length);
    }
    std::vector<std::uint8_t> frame(10, 0x5A);
    for (int f = 0; f < decodes; ++f) {
        frame[f % 10] = std::uint8_t(f);
        bcg729Decoder(decoder, frame.data(), 10, 0, 0, 0, out);
    }
    double codecCpu = cpuSeconds() - codecBefore;
    closeBcg729EncoderChannel(encoder);
    closeBcg729DecoderChannel(decoder);

    double minutes = callMs / 60000.0;
    std::printf("CPU of the sound server (%s) per minute of call:",
                test::soundServerName(server.kind()));
    for (const auto& [name, seconds] : serverAfter) {
        std::printf(" %s %.2f s;", name.c_str(), (seconds - serverBefore[name]) / minutes);
    }
    std::printf("\n");
    std::printf(
        "CPU per minute of call: phone %.3f s, codec alone %.3f s, ratio %.2f (target <= "
        "1.15); %d encodes, %d decodes over %.1f s\n",
        phoneCpu / minutes, codecCpu / minutes, phoneCpu / codecCpu, encodes, decodes,
        callMs / 1000.0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS of the phone process during the call: %.1f MB\n",
                usage.ru_maxrss / 1024.0);
}

}  // namespace
}  // namespace zundial::bench

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    zundial::test::PulseServer server;
    if (!server.failure().empty()) {
        std::fprintf(stderr, "call_bench: the sound server does not run: %s\n",
                     server.failure().c_str());
        return 1;
    }
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    zundial::test::OperatorProcess echo({"--scenario", "answer", "--gap-ms", "20"});
    if (!echo.failure().isEmpty()) {
        std::fprintf(stderr,
                     "call_bench: %s (run it in a network namespace: "
                     "tests/support/in-netns build/bench/call_bench)\n",
                     qPrintable(echo.failure()));
        return 1;
    }
    zundial::bench::Phone phone;
    if (!phone.call()) {
        std::fprintf(stderr, "call_bench: the call did not connect\n");
        return 1;
    }
    zundial::bench::mouthToEarDelay(server, phone);
    zundial::bench::cpuAndMemory(server, phone);
    phone.core.calls.releaseCall();
    return 0;
}
