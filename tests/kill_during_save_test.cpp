// The settings file and the phone book are never lost: a helper program (save_loop) saves them
// through the phone's own code, two contents in turn, and is killed with SIGKILL at many points of
// its saves: after swept and random delays, at every system call of one save (before and after
// it runs) and inside the settings save's 100 ms pause. Each time the file must hold exactly the
// bytes of the last save that completed or of the one under way, and read back as that content;
// the temporary files that the kills leave must not get in the way of later saves and loads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/virtual_clock.h"
#include "tests/support/alternating_saves.h"
#include "tests/support/temp_dir.h"

namespace zundial::test {
namespace {

using Bytes = std::vector<char>;

std::optional<Bytes> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void sleepMicroseconds(long us) {
    timespec t{us / 1'000'000, us % 1'000'000 * 1000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// What the file holds after each save: the same saves, made here without the pause.
class ExpectedFiles {
public:
    explicit ExpectedFiles(SavedFile kind) : saves_(kind, dir_.path(), clock_) {}

    const Bytes& after(std::uint64_t index) {
        while (bytes_.size() <= index) {
            EXPECT_TRUE(saves_.save(bytes_.size()));
            bytes_.push_back(readFile(saves_.file()).value_or(Bytes{}));
        }
        return bytes_[index];
    }

private:
    TempDir dir_;
    platform::VirtualClock clock_;
    AlternatingSaves saves_;
    std::vector<Bytes> bytes_;
};

// The helper program, its standard output on a pipe; optionally traced from its start.
struct Helper {
    Helper(SavedFile kind, const std::filesystem::path& dir, std::vector<std::string> extra,
           bool traced) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        std::vector<std::string> args = {ZUNDIAL_SAVE_LOOP, savedFileName(kind), dir.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            if (traced) {
                ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            }
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output = out[0];
    }
    ~Helper() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(output);
    }

    // Blocks until the helper announces its first save.
    void awaitFirstSave() {
        char c = 0;
        while (c != '\n' && ::read(output, &c, 1) == 1) {
            announced.push_back(c);
        }
    }

    // Kills it (unless it has ended) and reaps it; the number of the last save it announced,
    // -1 for none.
    long killAndCollect() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        pid = -1;
        char chunk[256];
        for (ssize_t n; (n = ::read(output, chunk, sizeof chunk)) > 0;) {
            announced.append(chunk, static_cast<std::size_t>(n));
        }
        std::size_t end = announced.rfind('\n');
        if (end == std::string::npos) {
            return -1;
        }
        std::size_t start = announced.rfind('\n', end - 1);
        return std::stol(announced.substr(start == std::string::npos ? 0 : start + 1));
    }

    pid_t pid = -1;
    int output = -1;
    int status = 0;
    std::string announced;
};

// One file under the kills: checks what each kill left and keeps the count.
class KilledSaves {
public:
    explicit KilledSaves(SavedFile kind) : kind(kind), expected(kind) {}

    // After a kill: `before` is what the file held when the helper started, `last` the number
    // of the last save it announced.
    void check(const std::optional<Bytes>& before, long last, const std::string& where) {
        SCOPED_TRACE(where + ", last save announced " + std::to_string(last));
        ++killPoints;
        std::optional<Bytes> now = readFile(file());
        std::optional<Bytes> old = last <= 0 ? before : expected.after(last - 1);
        bool isOld = now == old;
        bool isNew = last >= 0 && now == expected.after(last);
        ASSERT_TRUE(isOld || isNew) << "the file is neither the old nor the new one ("
                                    << (now ? now->size() : 0) << " bytes)";
        isNew ? ++newFound : ++oldFound;
        if (now) {
            ASSERT_NE(loadedContent(kind, dir.path()), -1) << "the phone cannot read it back";
        }
    }

    std::filesystem::path file() const {
        return dir.path() / (kind == SavedFile::Settings ? "Zundial.quc" : "ZunContact.dat");
    }
    std::size_t leftovers() const {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            n += entry.path() != file();
        }
        return n;
    }

    SavedFile kind;
    TempDir dir;
    ExpectedFiles expected;
    int killPoints = 0;
    int oldFound = 0;
    int newFound = 0;
};

struct TimedCase {
    SavedFile kind;
    long sweepStepUs;  // kills at 0, step, 2 step ... after the first save starts
    long sweepEndUs;
    int randomKills;  // and at random delays up to randomEndUs
    long randomEndUs;
};

// The settings save pauses 100 ms before it closes its file: the delays reach past two saves.
// A phone book save takes a few milliseconds, its long content most of them.
const TimedCase timedCases[] = {
    {SavedFile::Settings, 10'000, 210'000, 20, 330'000},
    {SavedFile::PhoneBook, 250, 20'000, 60, 30'000},
};

TEST(KillDuringSave, AfterSweptAndRandomDelays) {
    std::mt19937 random(20240611);
    for (const TimedCase& c : timedCases) {
        SCOPED_TRACE(savedFileName(c.kind));
        KilledSaves saves(c.kind);
        std::vector<long> delays;
        for (long us = 0; us <= c.sweepEndUs; us += c.sweepStepUs) {
            delays.push_back(us);
        }
        for (int i = 0; i < c.randomKills; ++i) {
            delays.push_back(std::uniform_int_distribution<long>(0, c.randomEndUs)(random));
        }
        for (long us : delays) {
            std::optional<Bytes> before = readFile(saves.file());
            Helper helper(c.kind, saves.dir.path(), {}, false);
            helper.awaitFirstSave();
            sleepMicroseconds(us);
            long last = helper.killAndCollect();
            saves.check(before, last, "killed " + std::to_string(us) + " us into the saves");
            if (HasFatalFailure()) {
                return;
            }
        }
        // The temporary files the kills left behind do not hinder a full run of saves.
        std::size_t leftovers = saves.leftovers();
        Helper complete(c.kind, saves.dir.path(), {"--saves", "3"}, false);
        int status = 0;
        ::waitpid(complete.pid, &status, 0);
        complete.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readFile(saves.file()), saves.expected.after(2));
        EXPECT_EQ(loadedContent(c.kind, saves.dir.path()), 0);
        std::printf(
            "%s: %d timed kill points, %d left the old file, %d the new one; %zu "
            "temporary files left\n",
            savedFileName(c.kind), saves.killPoints, saves.oldFound, saves.newFound, leftovers);
    }
}

// The system calls of a save, named where they matter for the report.
std::string syscallName(long nr) {
    static const std::map<long, std::string> names = {
        {SYS_openat, "openat"},   {SYS_write, "write"},      {SYS_fsync, "fsync"},
        {SYS_close, "close"},     {SYS_fchmod, "fchmod"},    {SYS_unlink, "unlink"},
        {SYS_renameat, "rename"}, {SYS_renameat2, "rename"}, {SYS_clock_nanosleep, "sleep"},
        {SYS_exit_group, "exit"},
#ifdef SYS_rename
        {SYS_rename, "rename"},
#endif
#ifdef SYS_nanosleep
        {SYS_nanosleep, "sleep"},
#endif
#ifdef SYS_newfstatat
        {SYS_newfstatat, "stat"},
#endif
    };
    auto it = names.find(nr);
    return it != names.end() ? it->second : "call " + std::to_string(nr);
}

bool isSleep(long nr) {
    return syscallName(nr) == "sleep";
}

// A traced helper stopped right before its second save; nullopt when tracing is not allowed.
std::optional<pid_t> stoppedBeforeSecondSave(Helper& helper) {
    int status = 0;
    ::waitpid(helper.pid, &status, 0);  // the stop at exec
    if (!WIFSTOPPED(status) || ::ptrace(PTRACE_SETOPTIONS, helper.pid, nullptr,
                                        PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        return std::nullopt;
    }
    ::ptrace(PTRACE_CONT, helper.pid, nullptr, nullptr);
    ::waitpid(helper.pid, &status, 0);
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
        return std::nullopt;
    }
    return helper.pid;
}

// Runs the stopped helper on to its `stop`-th system call stop (entry or exit, counted from
// 0), or with `toPause` to the entry of its first pause; false when it ended before. `nr` and
// `entry` tell which call and which side.
bool runToSyscallStop(pid_t pid, int stop, long* nr, bool* entry, bool toPause = false) {
    int signal = 0;  // the helper's own SIGSTOP is swallowed
    for (int seen = 0;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long{signal}));
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFSTOPPED(status)) {
            return false;
        }
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // a signal of its own: passed on
            continue;
        }
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            *nr = static_cast<long>(info.entry.nr);
            *entry = true;
        } else {
            *entry = false;  // the exit side of the call whose entry came last
        }
        if (toPause ? *entry && isSleep(*nr) : seen == stop) {
            return true;
        }
        ++seen;
    }
}

// One kill of a traced helper at system call stop `stop` of its second save, or with
// `intoSleepUs` that long into the save's pause. The pause is found by what the call is, not by
// its number: the C library sometimes makes an extra call (getrandom for the temporary file's
// name), which shifts the numbers from one run to the next. Not reached when the save ended
// before that stop, or made no pause.
struct SyscallKill {
    bool reached = false;
    bool traced = true;
    long nr = -1;
    bool entry = false;
};

SyscallKill killAtSyscallStop(KilledSaves& saves, int stop, long intoSleepUs) {
    SyscallKill kill;
    Helper helper(saves.kind, saves.dir.path(), {"--stop-before", "1", "--saves", "2"}, true);
    std::optional<pid_t> pid = stoppedBeforeSecondSave(helper);
    if (!pid) {
        kill.traced = false;
        return kill;
    }
    if (!runToSyscallStop(*pid, stop, &kill.nr, &kill.entry, intoSleepUs > 0)) {
        return kill;  // the save was over and the helper ended
    }
    std::string where = syscallName(kill.nr) + (kill.entry ? " entry" : " exit");
    if (intoSleepUs > 0) {
        // Let the pause begin, then kill inside it.
        ::ptrace(PTRACE_SYSCALL, *pid, nullptr, nullptr);
        sleepMicroseconds(intoSleepUs);
        where += " + " + std::to_string(intoSleepUs) + " us";
    }
    kill.reached = true;
    long last = helper.killAndCollect();
    EXPECT_EQ(last, 1);
    saves.check(std::nullopt, last, "killed at stop " + std::to_string(stop) + ", " + where);
    return kill;
}

TEST(KillDuringSave, AtEverySystemCallOfASave) {
    for (SavedFile kind : {SavedFile::Settings, SavedFile::PhoneBook}) {
        SCOPED_TRACE(savedFileName(kind));
        KilledSaves saves(kind);
        std::set<std::string> reached;
        int sleepKills = 0;
        for (int stop = 0;; ++stop) {
            SyscallKill at = killAtSyscallStop(saves, stop, 0);
            if (!at.traced) {
                GTEST_SKIP() << "the helper cannot be traced here";
            }
            if (HasFatalFailure()) {
                return;
            }
            if (!at.reached) {
                EXPECT_GT(stop, 10) << "a save makes more system calls than that";
                break;
            }
            reached.insert(syscallName(at.nr));
        }
        for (long intoSleepUs : {10'000L, 50'000L, 90'000L}) {
            sleepKills += killAtSyscallStop(saves, 0, intoSleepUs).reached;
            if (HasFatalFailure()) {
                return;
            }
        }
        std::printf("%s: %d system call kill points, %d of them inside the pause; calls:",
                    savedFileName(kind), saves.killPoints, sleepKills);
        for (const std::string& name : reached) {
            std::printf(" %s", name.c_str());
        }
        std::printf("\n");
        EXPECT_TRUE(reached.contains("write") && reached.contains("fsync") &&
                    reached.contains("rename"));
        EXPECT_EQ(sleepKills, kind == SavedFile::Settings ? 3 : 0)
            << "only the settings save pauses";
    }
}

}  // namespace
}  // namespace zundial::test
