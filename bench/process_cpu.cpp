/*
 * Reads CPU time and context switches from /proc text files. readTaskCpu parses one stat file;
 * cpuSecondsOf applies it to a process, and threadCpu to each thread under its task folder,
 * summing by name. A file or folder that cannot be read counts as zero.
 */
#include "bench/process_cpu.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace zundial::bench {

TaskCpu readTaskCpu(const std::filesystem::path& statFile) {
    std::ifstream stat(statFile);
    std::string line((std::istreambuf_iterator<char>(stat)), {});
    // The name sits in parentheses and may hold spaces or ')', so the last ')' ends it; the
    // space-separated fields follow it.
    std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    // After the name: the state (field 3) ... utime (14) and stime (15), in clock ticks.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Counting from field 3, the twelfth token read is utime and the thirteenth is stime; a
    // shorter line sums only what it has.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    // For example, 250 ticks at 100 ticks per second gives 2.5 seconds.
    return {line.substr(open + 1, close - open - 1), ticks / double(::sysconf(_SC_CLK_TCK))};
}

double cpuSecondsOf(pid_t pid) {
    return readTaskCpu("/proc/" + std::to_string(pid) + "/stat").seconds;
}

std::map<std::string, double> threadCpu(pid_t pid) {
    std::map<std::string, double> out;
    std::filesystem::path tasks =
        "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        TaskCpu cpu = readTaskCpu(task.path() / "stat");
        out[cpu.name] += cpu.seconds;
    }
    return out;
}

long contextSwitchesOf(pid_t pid) {
    long switches = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string key;
        long count = 0;
        while (status >> key) {
            // Each key is followed by its count; both kinds are added, per thread.
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> count;
                switches += count;
            }
        }
    }
    return switches;
}

}  // namespace zundial::bench
