// What the window thread saw of a call's datagrams while a test let it run: the longest wait
// between two sent (the microphone's side, on the sound system's thread), the longest between two
// received, and the longest single turn of the event loop; and beside them the longest moment the
// whole machine stood still, as a thread that shares nothing with the phone oversleeps. A hole
// heard in a call lines up with one of them; when the machine stood still, every thread of the
// phone and of the sound server stood with it, and no phone could have played on.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "voice/voice_path.h"

namespace zundial::test {

struct CallGaps {
    struct Gap {
        double ms = 0;
        double atSeconds = 0;  // when it ended, from the start of the watch
        void take(double lengthMs, double at) {
            if (lengthMs > ms) {
                ms = lengthMs;
                atSeconds = at;
            }
        }
    };
    Gap sent, received, turn;
    Gap machine;  // how long the machine stood still, beyond a short sleep

    // The sound server's clock catches up after a stall in one block, so a datagram comes back
    // some twice as late as the machine stood still (measured: 37 ms still, a 64 ms turn and a
    // second priming under ThreadSanitizer; 42 ms, 98 ms between sends): from this long, the
    // ring's 70 ms above its priming mark may not last through it.
    static constexpr double machineStillMs = 30;
    bool machineStoodStill() const { return machine.ms >= machineStillMs; }

    std::string summary() const {
        char line[256];
        std::snprintf(line, sizeof line,
                      "longest gaps: %.0f ms between sends (at %.2f s), %.0f ms between "
                      "datagrams back (at %.2f s), %.0f ms in one turn of the event loop (at "
                      "%.2f s); the machine stood still for %.0f ms (at %.2f s)",
                      sent.ms, sent.atSeconds, received.ms, received.atSeconds, turn.ms,
                      turn.atSeconds, machine.ms, machine.atSeconds);
        return line;
    }
};

// Window thread: runs its events for `ms`, as spinEvents does, watching the voice stream.
inline CallGaps spinWatchingDatagrams(const voice::VoicePath& stream, int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(ms);
    auto seconds = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - start).count();
    };
    auto millis = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    CallGaps gaps;
    // The machine's stillness, on a thread of its own: it oversleeps only when nothing of this
    // process, or of the machine, was let run.
    std::atomic<bool> watching{true};
    std::thread watch([&] {
        constexpr auto nap = std::chrono::milliseconds(2);
        for (Clock::time_point before = Clock::now(); watching.load();) {
            std::this_thread::sleep_for(nap);
            const Clock::time_point after = Clock::now();
            gaps.machine.take(millis(after - before - nap), seconds(after));
            before = after;
        }
    });
    std::uint32_t sent = stream.sentDatagrams(), received = stream.receivedDatagrams();
    Clock::time_point lastSent = start, lastReceived = start, turnStart = start;
    for (Clock::time_point now = start; now < end; now = Clock::now()) {
        gaps.turn.take(millis(now - turnStart), seconds(now));
        turnStart = now;
        if (stream.sentDatagrams() != sent) {
            sent = stream.sentDatagrams();
            gaps.sent.take(millis(now - lastSent), seconds(now));
            lastSent = now;
        }
        if (stream.receivedDatagrams() != received) {
            received = stream.receivedDatagrams();
            gaps.received.take(millis(now - lastReceived), seconds(now));
            lastReceived = now;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    watching = false;
    watch.join();
    return gaps;
}

// A call during which the whole machine stood still (a virtual machine's host busy elsewhere)
// runs the ring dry on any phone, so it is made again, up to twice; the last one is judged
// whatever happened during it, so a phone that chops every call still fails. `call(gaps)` makes
// one call, fills in its gaps and gives what the test judges.
template <typename Call>
auto callAgainIfTheMachineStoodStill(const char* name, Call call) {
    constexpr int calls = 3;
    for (int attempt = 1;; ++attempt) {
        CallGaps gaps;
        auto judged = call(gaps);
        if (!gaps.machineStoodStill() || attempt == calls) {
            return judged;
        }
        std::printf("%s: the machine stood still for %.0f ms; called again\n", name,
                    gaps.machine.ms);
    }
}

}  // namespace zundial::test
