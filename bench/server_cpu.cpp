/*
 * Sums the sound server's processes' CPU seconds, and samples that sum around an event-loop run.
 */
#include "bench/server_cpu.h"

#include <QEventLoop>
#include <QTimer>

#include "bench/process_cpu.h"

namespace zundial::bench {

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double serverCpu(const test::PulseServer& server) {
    double total = 0;
    for (pid_t pid : server.serverPids()) {
        total += cpuSecondsOf(pid);
    }
    return total;
}

double idleServerPerMinute(const test::PulseServer& server, int ms) {
    double before = serverCpu(server);
    runFor(ms);
    // For example, 0.3 s over 5000 ms scales to 0.3 × 60000 / 5000 = 3.6 s per minute.
    return (serverCpu(server) - before) * 60000.0 / ms;
}

}  // namespace zundial::bench
