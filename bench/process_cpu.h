// The CPU time processes and their threads have used so far, read from /proc.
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

}  // namespace zundial::bench
