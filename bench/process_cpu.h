// The CPU time processes and their threads have used so far, and how often they have been put
// to sleep and woken, read from /proc.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace zundial::bench {

// A /proc stat file: the task's name and its user and system CPU seconds so far.
struct TaskCpu {
    std::string name;
    double seconds = 0;
};

TaskCpu readTaskCpu(const std::filesystem::path& statFile);

// A whole process: all its threads, the ended ones included.
double cpuSecondsOf(pid_t pid);

// Each thread of a process (`pid` 0: this one) so far, summed by name.
std::map<std::string, double> threadCpu(pid_t pid = 0);

// The times the threads of a process still running have given up the CPU so far, each a sleep
// and a wakeup after it (voluntary and forced context switches).
long contextSwitchesOf(pid_t pid);

}  // namespace zundial::bench
