// The phone against an operator that floods its calls with junk, on the control connection and
// at the voice socket, for a few seconds (the operator's hostile scenario): the real window on
// real sockets must not crash, stall or grow, must react to what it reads as call control says
// it does, and must place an ordinary call with voice once the flood is over.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "app/resource_ids.h"
#include "protocol/messages.h"
#include "tests/support/event_loop_probe.h"
#include "tests/support/operator_process.h"
#include "tests/support/phone_window.h"
#include "tests/support/speech.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

constexpr int hostileMs = 4000;
// Only bounds a failing run: a slow phone reads the flood's backlog before the hang-up behind it.
constexpr int floodDeadlineMs = 60'000;
// Heap in use a second into the flood is compared with heap in use at its end. The operator's log
// is held apart in room taken beforehand (parsed, it came to some 18 KB a call, and a flood of 16
// calls outgrew the bound with no fault of the phone's). The phone's own growth is some 30-40 KB;
// the bound is well below what a leak of a few dozen bytes for each of the some 14000 blocks and
// datagrams the phone reads would come to.
constexpr std::int64_t heapGrowthBound = 256 * 1024;
// Room for the operator's log during the flood, taken before the heap is first measured.
constexpr qsizetype operatorLogRoomBytes = 16 * 1024 * 1024;

// What the status line may show while calls are placed, answered, ended by the server's messages
// and hung up by the server.
const std::set<QString> callStatuses = {
    "Calling...;",      "Call proceeding...", "Ringing...",
    "Server Connected", "Destination Ring",   "Destination Connected",
    "TCP closed",       "Tcp socket error",   "Call Released"};

// The counts at which the phone reports the datagrams it has received: the 1st, 11th, 111th...
std::vector<int> reportCounts(std::size_t count) {
    std::vector<int> counts;
    for (int next = 1; counts.size() < count; next = next * 10 + 1) {
        counts.push_back(next);
    }
    return counts;
}

std::int64_t heapInUse() {
    return static_cast<std::int64_t>(mallinfo2().uordblks);
}

std::int64_t residentKiB() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

double secondsBetween(const QJsonObject& from, const QJsonObject& to) {
    auto time = [](const QJsonObject& line) {
        return QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs);
    };
    return static_cast<double>(time(from).msecsTo(time(to))) / 1000.0;
}

// The phone under fire. Whenever the flood has ended a call (a Release or a charge text that
// reached the phone whole), the phone hangs up and places the next one, as a user would, so
// that its voice socket is flooded again; the virtual clock follows the real one, so that the
// fake speaker keeps taking the frames it is given.
struct Barrage {
    explicit Barrage(PhoneWindow& phone) : phone(phone), probe(phone.dialEdit()) {}

    // Runs until the operator hangs up at the end of the flood, or the deadline passes.
    void run(int deadlineMs) {
        QElapsedTimer real;
        real.start();
        QElapsedTimer sincePlaced;
        sincePlaced.start();
        QElapsedTimer sinceKey;
        sinceKey.start();
        phone.dial("0049301234");
        while (!hungUp && real.elapsed() < deadlineMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            while (phone.clock.nowMs() + 10 <= real.elapsed()) {
                phone.clock.advance(10);
            }
            phone.waveOut.played.clear();  // keeps its room: the test's records do not grow
            takeStatuses();
            if (sinceKey.elapsed() >= 50) {
                probe.postKey();
                sinceKey.restart();
            }
            auto& stream = phone.core().voice;
            const bool ended =
                stream.voiceSocket() == platform::NoSocket &&
                (phone.callState() != protocol::CallPlacing || sincePlaced.elapsed() > 1000);
            if (!hungUp && ended) {
                // A hang-up already on its way is seen before the call is given up.
                QCoreApplication::processEvents();
                takeStatuses();
                if (hungUp) {
                    break;
                }
                datagramsTaken += stream.receivedDatagrams();
                if (phone.callState() != protocol::CallIdle) {
                    phone.pressEnter();
                }
                phone.pressEnter();  // the dial box is empty: the last number again
                ++callsPlaced;
                sincePlaced.restart();
            }
            if (heapAfterWarmUp == 0 && real.elapsed() >= 1000) {
                heapAfterWarmUp = heapInUse();
                residentAfterWarmUpKiB = residentKiB();
            }
        }
        datagramsTaken += phone.core().voice.receive.receivedDatagrams();
        waitUntil([&] { return phone.callState() == protocol::CallIdle; });
        takeStatuses();
    }

    void takeStatuses() {
        for (const QString& status : phone.statuses) {
            if (callStatuses.count(status) == 0) {
                unexpectedStatuses.push_back(status);
            }
            hungUp = hungUp || status == "TCP closed" || status == "Tcp socket error";
            lastStatus = status;
        }
        phone.statuses.clear();
        phone.callTimes.clear();
    }

    PhoneWindow& phone;
    EventLoopProbe probe;
    bool hungUp = false;
    int callsPlaced = 1;
    std::uint64_t datagramsTaken = 0;
    std::vector<QString> unexpectedStatuses;
    QString lastStatus;
    std::int64_t heapAfterWarmUp = 0;
    std::int64_t residentAfterWarmUpKiB = 0;
};

TEST(HostileOperator, ThePhoneRidesOutTheFloodAndCallsNormallyAfterIt) {
    OperatorProcess server({"--scenario", "hostile", "--hostile-ms", QString::number(hostileMs),
                            "--seed", "20240501", "--gap-ms", "20"});
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    PhoneWindow phone;
    Barrage barrage(phone);
    server.holdLinesUnparsed(operatorLogRoomBytes);
    barrage.run(floodDeadlineMs);
    const std::int64_t heapAtEnd = heapInUse();
    const std::int64_t residentAtEndKiB = residentKiB();
    const qsizetype operatorLogBytes = server.heldBytes();
    ASSERT_FALSE(server.heldOutgrewRoom())
        << "the operator's log outgrew the room kept for it: " << operatorLogBytes << " bytes";

    ASSERT_TRUE(barrage.hungUp) << "the flood did not end with the operator hanging up; "
                                << barrage.callsPlaced << " calls placed, the last status \""
                                << barrage.lastStatus.toStdString() << "\"\n"
                                << server.dump();
    auto ended = server.waitForEvent("hostile-ended");
    ASSERT_TRUE(ended);
    auto firstFire = server.waitForEvent("hostile-fire");
    ASSERT_TRUE(firstFire);

    // Every text was one that call control writes, and the server's hang-up released the call.
    EXPECT_TRUE(barrage.unexpectedStatuses.empty())
        << "first: " << barrage.unexpectedStatuses.front().toStdString();
    EXPECT_EQ(barrage.lastStatus, "Call Released");
    EXPECT_EQ(phone.callState(), protocol::CallIdle);
    // The rate and charge fields hold one cut line each, whatever the texts held.
    EXPECT_TRUE(QRegularExpression("^(Rate=[^\\n]{0,25}\\n)?$")
                    .match(phone.fieldText(ids::RateField))
                    .hasMatch())
        << phone.fieldText(ids::RateField).toStdString();
    EXPECT_TRUE(QRegularExpression("^(Charge=[^\\n]{0,23}\\n)?$")
                    .match(phone.fieldText(ids::ChargeField))
                    .hasMatch())
        << phone.fieldText(ids::ChargeField).toStdString();

    // The phone sent nothing but its own messages: one call setup per connection, its releases
    // and its voice reports, these at the 1st, 11th, 111th... datagram of each call.
    std::map<int, std::vector<int>> reports;
    std::map<int, int> callSetups;
    for (const QJsonObject& message : server.events("message")) {
        const int connection = message.value("connection").toInt();
        const QString name = message.value("name").toString();
        EXPECT_TRUE(message.value("magic").toBool()) << name.toStdString();
        EXPECT_TRUE(name == "CallSetup" || name == "Release" || name == "VoiceReport")
            << name.toStdString();
        if (name == "CallSetup") {
            ++callSetups[connection];
        } else if (name == "VoiceReport") {
            reports[connection].push_back(
                message.value("fields").toObject().value("receivedDatagrams").toInt());
        }
    }
    for (const auto& [connection, count] : callSetups) {
        EXPECT_EQ(count, 1) << "connection " << connection;
    }
    for (const auto& [connection, counts] : reports) {
        EXPECT_EQ(counts, reportCounts(counts.size())) << "connection " << connection;
    }

    // Responsive throughout: every key was seen, none waited long. These bounds catch a hang or
    // a busy loop, not a slow machine.
    const EventLoopProbe& probe = barrage.probe;
    EXPECT_GE(probe.keysSeen(), probe.keysPosted() - 1);
    EXPECT_GT(probe.keysSeen(), 20);
    EXPECT_LT(probe.longestKeyWaitMs(), 1000);
    EXPECT_LT(probe.longestTickGapMs(), 1000);
    EXPECT_LT(heapAtEnd - barrage.heapAfterWarmUp, heapGrowthBound)
        << "heap " << barrage.heapAfterWarmUp << " -> " << heapAtEnd;

    const double seconds = secondsBetween(*firstFire, *ended);
    std::printf(
        "flood: %.1f s, %d calls, %.0f control blocks/s (%lld refused), %.0f datagrams/s; the "
        "phone took %llu datagrams\n",
        seconds, barrage.callsPlaced, ended->value("controlBlocks").toDouble() / seconds,
        static_cast<long long>(ended->value("controlBlocksRefused").toInteger()),
        ended->value("datagrams").toDouble() / seconds,
        static_cast<unsigned long long>(barrage.datagramsTaken));
    std::printf("operator: %s\n", QJsonDocument(*ended).toJson(QJsonDocument::Compact).data());
    std::printf(
        "heap in use %lld -> %lld bytes, resident %lld -> %lld KiB (the operator's log: "
        "%lld bytes, held apart)\n",
        static_cast<long long>(barrage.heapAfterWarmUp), static_cast<long long>(heapAtEnd),
        static_cast<long long>(barrage.residentAfterWarmUpKiB),
        static_cast<long long>(residentAtEndKiB), static_cast<long long>(operatorLogBytes));
    std::printf("longest event loop stall %lld ms, longest key wait %lld ms (%d keys)\n",
                static_cast<long long>(probe.longestTickGapMs()),
                static_cast<long long>(probe.longestKeyWaitMs()), probe.keysSeen());

    // Afterwards the same operator answers an ordinary call and echoes its voice.
    phone.waveIn.source = loadSpeech();
    phone.statuses.clear();
    phone.dial("0049301234");
    // The answer's text may come in the same receive as the answer and be taken with it.
    ASSERT_TRUE(phone.waitForStatus("Server Connected"))
        << "the call after the flood was not answered";
    auto& stream = phone.core().voice;
    for (int step = 0; step < 150; ++step) {
        phone.clock.advance(20);
        ASSERT_TRUE(
            waitUntil([&] { return stream.receivedDatagrams() == stream.sentDatagrams(); }));
    }
    EXPECT_GT(stream.receivedDatagrams(), 50u);
    phone.pressEnter();
    EXPECT_TRUE(phone.waitForStatus("Call Released"));
}

}  // namespace
}  // namespace zundial::test
