// The program that the kill test kills in the middle of its saves:
//
//   save_loop settings|phone-book DIRECTORY [--saves N] [--stop-before N]
//
// saves the file through the phone's own code, again and again with two contents in turn, and
// writes the number of each save on a line of its own to standard output just before it starts.
// --saves N ends after N saves; --stop-before N stops the process (SIGSTOP) right before save
// N, for a tracer to take it from there step by step. Exit status 1 when a save failed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "tests/support/alternating_saves.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: save_loop settings|phone-book DIRECTORY [--saves N] [--stop-before N]\n",
                   stderr);
        return 2;
    }
    std::uint64_t saves = UINT64_MAX;
    std::uint64_t stopBefore = UINT64_MAX;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--saves") == 0) {
            saves = value;
        } else if (std::strcmp(argv[i], "--stop-before") == 0) {
            stopBefore = value;
        }
    }
    zundial::platform::SystemClock clock;  // the settings save's pause is a real one
    zundial::test::AlternatingSaves file(zundial::test::savedFileNamed(argv[1]), argv[2], clock);
    for (std::uint64_t index = 0; index < saves; ++index) {
        // Unbuffered, so that a kill loses no announced save.
        std::string line = std::to_string(index) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
            return 1;
        }
        if (index == stopBefore) {
            ::raise(SIGSTOP);
        }
        if (!file.save(index)) {
            return 1;
        }
    }
    return 0;
}
