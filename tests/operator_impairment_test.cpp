// The operator's impairment of the voice it sends: the fates and times drawn from a seed, the
// rates they come to, and a call's echo through the operator with them, over real sockets and
// without a phone: a bare control connection asks for the call and a UDP socket talks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "operator/impairment.h"
#include "operator/network_impairment.h"
#include "operator/voice_send_queue.h"
#include "platform/random_generator.h"
#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "protocol/server_table.h"
#include "tests/support/operator_process.h"
#include "tests/support/wait.h"

namespace zundial::test {
namespace {

using operator_side::DatagramFate;
using operator_side::Impairment;
using operator_side::NetworkImpairment;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto datagramPeriod = milliseconds(20);

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The fates of `count` datagrams handed over every 20 ms from a fixed start.
std::vector<operator_side::ImpairedDatagram> fates(const Impairment& impairment, std::uint64_t seed,
                                                   int count, NetworkImpairment** keep = nullptr) {
    static std::optional<NetworkImpairment> last;
    last.emplace(impairment, seed);
    std::vector<operator_side::ImpairedDatagram> out;
    const Clock::time_point start{std::chrono::hours(1)};
    for (int i = 0; i < count; ++i) {
        out.push_back(last->next(start + i * datagramPeriod));
    }
    if (keep != nullptr) {
        *keep = &*last;
    }
    return out;
}

Impairment everything() {
    Impairment impairment;
    impairment.delayMs = 60;
    impairment.jitterMs = 40;
    impairment.lossPercent = 3;
    impairment.burstLossPercent = 5;
    impairment.burstLength = 4;
    impairment.duplicatePercent = 5;
    impairment.driftPpm = -500;
    return impairment;
}

TEST(ImpairmentDraws, TheSameSeedGivesTheSameFatesAndTimesAndAnotherSeedOthers) {
    auto a = fates(everything(), 42, 5000);
    auto b = fates(everything(), 42, 5000);
    auto c = fates(everything(), 43, 5000);
    int differences = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].fate, b[i].fate) << "datagram " << i;
        ASSERT_EQ(a[i].copies, b[i].copies);
        for (int copy = 0; copy < a[i].copies; ++copy) {
            ASSERT_EQ(a[i].due[copy], b[i].due[copy]) << "datagram " << i;
        }
        differences += a[i].fate != c[i].fate || a[i].due[0] != c[i].due[0];
    }
    EXPECT_GT(differences, 2500);
}

// Each case: the impairment, and the share of datagrams expected lost, lost in bursts and
// duplicated, in percent.
struct RateCase {
    const char* name;
    Impairment impairment;
    double lost;
    double inBursts;
    double duplicated;
};

TEST(ImpairmentDraws, LossBurstsAndDuplicatesComeAtTheirRates) {
    auto with = [](auto set) {
        Impairment impairment;
        set(impairment);
        return impairment;
    };
    const RateCase cases[] = {
        {"1 % loss", with([](Impairment& i) { i.lossPercent = 1; }), 1, 0, 0},
        {"5 % loss", with([](Impairment& i) { i.lossPercent = 5; }), 5, 0, 0},
        {"5 % in bursts of 4", with([](Impairment& i) {
             i.burstLossPercent = 5;
             i.burstLength = 4;
         }),
         5, 5, 0},
        {"10 % duplicates", with([](Impairment& i) { i.duplicatePercent = 10; }), 0, 0, 10},
        {"no loss at all", with([](Impairment& i) { i.jitterMs = 10; }), 0, 0, 0},
    };
    constexpr int count = 200000;
    for (const RateCase& c : cases) {
        NetworkImpairment* model = nullptr;
        auto all = fates(c.impairment, 7, count, &model);
        const auto& counts = model->counts();
        // Some tenths of a percent: the draws are binomial over 200000 datagrams, bursts
        // clumped four at a time.
        EXPECT_NEAR(100.0 * double(counts.lost) / count, c.lost, 0.1 + 0.06 * c.lost) << c.name;
        EXPECT_NEAR(100.0 * double(counts.lostInBursts) / count, c.inBursts,
                    0.1 + 0.08 * c.inBursts)
            << c.name;
        EXPECT_NEAR(100.0 * double(counts.duplicated) / count, c.duplicated,
                    0.1 + 0.06 * c.duplicated)
            << c.name;
        if (c.inBursts > 0) {
            const double meanBurst = double(counts.lostInBursts) / double(counts.bursts);
            EXPECT_NEAR(meanBurst, c.impairment.burstLength, 0.3) << c.name;
        }
        const auto copies = std::count_if(all.begin(), all.end(), [](const auto& d) {
            return d.copies == (d.fate == DatagramFate::Duplicated ? 2 : d.copies);
        });
        EXPECT_EQ(copies, count);
    }
}

TEST(ImpairmentDraws, JitterSpreadsTheDelaysEvenlyAndLetsDatagramsOvertake) {
    Impairment impairment;
    impairment.delayMs = 60;
    impairment.jitterMs = 40;
    auto all = fates(impairment, 3, 20000);
    const Clock::time_point start{std::chrono::hours(1)};
    double lowest = 1e9;
    double highest = -1e9;
    double sum = 0;
    int overtaken = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const double delay = msBetween(start + int(i) * datagramPeriod, all[i].due[0]);
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
        sum += delay;
        overtaken += i > 0 && all[i].due[0] < all[i - 1].due[0];
    }
    EXPECT_GE(lowest, 20.0);
    EXPECT_LT(lowest, 21.0);
    EXPECT_LE(highest, 100.0);
    EXPECT_GT(highest, 99.0);
    EXPECT_NEAR(sum / double(all.size()), 60.0, 1.0);
    // Two datagrams 20 ms apart swap when the later one draws more than 20 ms less: the
    // difference of two draws in ±40 is spread as a triangle over ±80, 60²/(2·80²) of it > 20.
    EXPECT_NEAR(double(overtaken) / double(all.size()), 0.28125, 0.02);

    // 20 ± 10 ms never swaps two datagrams 20 ms apart.
    impairment.delayMs = 20;
    impairment.jitterMs = 10;
    all = fates(impairment, 3, 20000);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_GE(all[i].due[0], all[i - 1].due[0]) << "datagram " << i;
    }
}

TEST(ImpairmentDraws, AClockOffByPpmStretchesOrShrinksTheTimeline) {
    // Ten minutes of datagrams 20 ms apart.
    constexpr int count = 30000;
    const double span =
        msBetween(Clock::time_point{}, Clock::time_point{} + (count - 1) * datagramPeriod);
    for (double ppm : {-500.0, 500.0}) {
        Impairment impairment;
        impairment.driftPpm = ppm;
        // A fast clock runs ahead into the fixed delay: 300 ms over ten minutes at 500 ppm.
        impairment.delayMs = 400;
        NetworkImpairment* model = nullptr;
        auto all = fates(impairment, 1, count, &model);
        const double sent = msBetween(all.front().due[0], all.back().due[0]);
        EXPECT_NEAR(sent, span / (1 + ppm * 1e-6), 0.01) << ppm << " ppm";
        EXPECT_EQ(model->counts().heldByCausality, 0);
    }
    // Without a delay to run ahead into, a fast clock cannot send before it was handed over.
    Impairment fast;
    fast.driftPpm = 500;
    NetworkImpairment* model = nullptr;
    auto all = fates(fast, 1, count, &model);
    const Clock::time_point start{std::chrono::hours(1)};
    for (int i = 0; i < count; ++i) {
        ASSERT_GE(all[i].due[0], start + i * datagramPeriod);
    }
    EXPECT_EQ(model->counts().heldByCausality, count - 1);
}

TEST(ImpairmentSendQueue, TakesTheEarliestFirstAndSameTimesInTheirOrderAndRefusesWhenFull) {
    operator_side::VoiceSendQueue queue;
    operator_side::OperatorDatagram bytes{};
    const Clock::time_point t0{std::chrono::seconds(5)};
    ASSERT_TRUE(queue.push(t0 + milliseconds(30), 1, 1, bytes, 23));
    ASSERT_TRUE(queue.push(t0 + milliseconds(10), 1, 2, bytes, 23));
    ASSERT_TRUE(queue.push(t0 + milliseconds(10), 1, 3, bytes, 23));
    EXPECT_EQ(queue.earliest(), t0 + milliseconds(10));
    operator_side::QueuedDatagram out;
    EXPECT_FALSE(queue.popDue(t0, out));
    ASSERT_TRUE(queue.popDue(t0 + milliseconds(40), out));
    EXPECT_EQ(out.sequence, 2);
    ASSERT_TRUE(queue.popDue(t0 + milliseconds(40), out));
    EXPECT_EQ(out.sequence, 3);
    ASSERT_TRUE(queue.popDue(t0 + milliseconds(40), out));
    EXPECT_EQ(out.sequence, 1);
    EXPECT_TRUE(queue.empty());
    for (std::size_t i = 0; i < operator_side::VoiceSendQueue::capacity; ++i) {
        ASSERT_TRUE(queue.push(t0, 1, std::int64_t(i), bytes, 23));
    }
    EXPECT_FALSE(queue.push(t0, 1, 0, bytes, 23));
}

TEST(ImpairmentOptions, BadValuesAreRefusedWithAMessageThatSaysWhatIsWanted) {
    struct Case {
        const char* name;
        const char* value;
        const char* wanted;  // in the message
    };
    const Case refused[] = {
        {"--delay-ms", "-1", "0 to 10000"},
        {"--delay-ms", "10001", "0 to 10000"},
        {"--delay-ms", "5ms", "milliseconds"},
        {"--jitter-ms", "", "milliseconds"},
        {"--loss", "100.5", "percentage"},
        {"--loss", "nan", "percentage"},
        {"--loss", "-0.1", "percentage"},
        {"--duplicate", "abc", "percentage"},
        {"--burst-loss", "5", "PERCENT,LENGTH"},
        {"--burst-loss", "5,0.5", "1 to 1000"},
        {"--burst-loss", "100,4", "0 to 99"},
        {"--burst-loss", "5,", "PERCENT,LENGTH"},
        {"--burst-loss", "90,1",
         "PERCENT,LENGTH"},  // would have to enter a burst 9 times a datagram
        {"--drift-ppm", "1e9", "-100000 to 100000"},
        {"--drift-ppm", "inf", "parts per million"},
    };
    for (const Case& c : refused) {
        Impairment impairment;
        std::string error;
        EXPECT_FALSE(operator_side::applyImpairmentOption(c.name, c.value, impairment, error))
            << c.name << " " << c.value;
        EXPECT_NE(error.find(c.wanted), std::string::npos)
            << c.name << " " << c.value << ": " << error;
        EXPECT_FALSE(impairment.any()) << c.name << " " << c.value;
    }
    Impairment impairment;
    std::string error;
    EXPECT_TRUE(operator_side::applyImpairmentOption("--burst-loss", "5,4", impairment, error));
    EXPECT_DOUBLE_EQ(impairment.burstLeaveChance(), 0.25);
    EXPECT_NEAR(impairment.burstEnterChance(), 0.05 * 0.25 / 0.95, 1e-12);
    EXPECT_TRUE(operator_side::applyImpairmentOption("--drift-ppm", "-500", impairment, error));
    EXPECT_FALSE(operator_side::applyImpairmentOption("--no-such", "1", impairment, error));
    EXPECT_TRUE(error.empty());
}

TEST(ImpairmentOptions, TheOperatorRefusesABadValueBeforeItListens) {
    QProcess refused;
    refused.start(ZUNDIAL_OPERATOR_PATH, {"--scenario", "answer", "--loss", "150"});
    ASSERT_TRUE(refused.waitForFinished(5000)) << "the operator ran with --loss 150";
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().startsWith(
        "zundial-operator: --loss needs a percentage from 0 to 100\n"));
    EXPECT_TRUE(refused.readAllStandardOutput().isEmpty());
}

// One echoed call: `count` datagrams said every 20 ms, each with its number in its first frame,
// and what came back when.
struct Arrival {
    int number;
    double delayMs;  // after it was said
};

class EchoCall {
public:
    explicit EchoCall(const QStringList& impairment)
        : operator_(QStringList{"--scenario", "answer", "--gap-ms", "0", "--seed", "9"} +
                    impairment) {}

    // Places the call; false (with a message) when the operator cannot be reached.
    ::testing::AssertionResult open() {
        if (!operator_.failure().isEmpty()) {
            return ::testing::AssertionFailure() << operator_.failure().toStdString();
        }
        const protocol::ServerEntry& entry = protocol::serverTable[0];
        control_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = address(entry.address, entry.port);
        if (::connect(control_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            return ::testing::AssertionFailure() << "cannot connect: " << std::strerror(errno);
        }
        protocol::PlainBuffer plain{};
        platform::RandomGenerator random;
        const std::size_t n =
            protocol::buildCallSetup(plain, u"1234", u"5678", u"0049301234", random);
        std::uint8_t wire[protocol::plainBufferLength + 2];
        const std::size_t m = protocol::scrambleBlock(wire, plain.data(), n, random);
        if (::send(control_, wire, m, 0) != static_cast<ssize_t>(m)) {
            return ::testing::AssertionFailure() << "cannot send the CallSetup";
        }
        if (!operator_.waitForEvent("sent")) {
            return ::testing::AssertionFailure() << "no answer:\n" << operator_.dump();
        }
        voice_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in voiceTo = address(entry.address, 40000);
        ::connect(voice_, reinterpret_cast<sockaddr*>(&voiceTo), sizeof voiceTo);
        return ::testing::AssertionSuccess();
    }

    ~EchoCall() {
        if (voice_ >= 0)
            ::close(voice_);
        if (control_ >= 0)
            ::close(control_);
    }

    // Says `count` datagrams and listens until `tailMs` after the last.
    std::vector<Arrival> talk(int count, int tailMs) {
        std::vector<Clock::time_point> said(static_cast<std::size_t>(count));
        std::vector<Arrival> heard;
        const Clock::time_point start = Clock::now();
        int next = 0;
        const auto end = [&] {
            return start + (count - 1) * datagramPeriod + milliseconds(tailMs);
        };
        while (Clock::now() < end()) {
            const Clock::time_point due = start + next * datagramPeriod;
            if (next < count && Clock::now() >= due) {
                std::uint8_t datagram[23] = {};
                std::memcpy(datagram + 3, &next, sizeof next);
                said[std::size_t(next)] = Clock::now();
                ::send(voice_, datagram, sizeof datagram, 0);
                ++next;
                continue;
            }
            const Clock::time_point wake = next < count ? due : end();
            pollfd fd{voice_, POLLIN, 0};
            ::poll(&fd, 1, std::max(0, int(std::ceil(msBetween(Clock::now(), wake)))));
            std::uint8_t in[64];
            ssize_t length;
            while ((length = ::recv(voice_, in, sizeof in, 0)) > 0) {
                int number = -1;
                std::memcpy(&number, in + 3, sizeof number);
                if (length == 23 && number >= 0 && number < next) {
                    heard.push_back({number, msBetween(said[std::size_t(number)], Clock::now())});
                }
            }
            QCoreApplication::processEvents();
        }
        return heard;
    }

    // Hangs up and returns the operator's summary of the call's impairment.
    QJsonObject hangUp() {
        ::close(control_);
        control_ = -1;
        auto summary = operator_.waitForEvent("impairment");
        return summary ? *summary : QJsonObject{};
    }

    OperatorProcess& log() { return operator_; }

private:
    static sockaddr_in address(const char* dotted, std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, dotted, &a.sin_addr);
        return a;
    }

    OperatorProcess operator_;
    int control_ = -1;
    int voice_ = -1;
};

TEST(ImpairedEcho, TheSameSeedLosesAndDuplicatesTheSameDatagramsAtTheSameDelays) {
    const QStringList impairment{"--loss",     "10", "--duplicate", "10",
                                 "--delay-ms", "40", "--jitter-ms", "30"};
    std::vector<std::vector<Arrival>> runs;
    for (int run = 0; run < 2; ++run) {
        EchoCall call(impairment);
        ASSERT_TRUE(call.open());
        runs.push_back(call.talk(150, 300));
        QJsonObject summary = call.hangUp();
        EXPECT_EQ(summary.value("datagrams").toInt(), 150) << call.log().dump();
        EXPECT_GT(summary.value("lost").toInt(), 3);
        EXPECT_GT(summary.value("duplicated").toInt(), 3);
    }
    auto byNumber = [](std::vector<Arrival> arrivals) {
        std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) {
            return a.number != b.number ? a.number < b.number : a.delayMs < b.delayMs;
        });
        return arrivals;
    };
    const auto first = byNumber(runs[0]);
    const auto second = byNumber(runs[1]);
    ASSERT_EQ(first.size(), second.size());
    // The operator's poll wakes to the millisecond, so a datagram's two delays agree within a few;
    // a busy machine now and then holds one back longer in one of the runs, so the operator's own
    // draw is the earlier of the two. Two seeds' draws of 40 +/- 30 ms would disagree by more
    // than 8 ms for three datagrams in four.
    std::vector<int> apart;
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].number, second[i].number) << "arrival " << i;
        if (std::abs(first[i].delayMs - second[i].delayMs) > 8) {
            apart.push_back(first[i].number);
        }
        const double drawn = std::min(first[i].delayMs, second[i].delayMs);
        EXPECT_GE(drawn, 9.5) << "datagram " << first[i].number;
        EXPECT_LE(drawn, 70 + 30) << "datagram " << first[i].number;
    }
    EXPECT_LE(apart.size(), first.size() / 20)
        << "datagrams whose delays differ by more than 8 ms: " << testing::PrintToString(apart);
}

TEST(ImpairedEcho, JitterOfSixtyPlusMinusFortyLetsDatagramsOvertake) {
    EchoCall call({"--delay-ms", "60", "--jitter-ms", "40"});
    ASSERT_TRUE(call.open());
    const auto heard = call.talk(200, 300);
    ASSERT_EQ(heard.size(), 200u);
    // Arrivals after a later datagram's.
    int overtaken = 0;
    int latest = -1;
    for (const Arrival& arrival : heard) {
        overtaken += arrival.number < latest;
        latest = std::max(latest, arrival.number);
    }
    EXPECT_GT(overtaken, 5);
    QJsonObject summary = call.hangUp();
    EXPECT_EQ(summary.value("overtaken").toInt(), overtaken);
    // Nothing comes back before its earliest draw. A busy machine now and then holds one back
    // beyond the latest (seen: 125 ms under AddressSanitizer), which no draw of 20 to 100 ms
    // explains in more than one datagram in twenty.
    std::vector<double> late;
    for (const Arrival& arrival : heard) {
        EXPECT_GE(arrival.delayMs, 19.5) << "datagram " << arrival.number;
        if (arrival.delayMs > 100 + 15) {
            late.push_back(arrival.delayMs);
        }
    }
    EXPECT_LE(late.size(), heard.size() / 20)
        << "delays beyond 115 ms: " << testing::PrintToString(late);
}

TEST(ImpairedEcho, ASlowClockStretchesTheEchoAndAFastOneShrinksIt) {
    // 2 % off: 100 ms over five seconds, far above the timing noise.
    for (int ppm : {-20000, 20000}) {
        EchoCall call({"--drift-ppm", QString::number(ppm), "--delay-ms", "200"});
        ASSERT_TRUE(call.open());
        const auto heard = call.talk(250, 500);
        ASSERT_EQ(heard.size(), 250u);
        const double expected = (1.0 / (1 + ppm * 1e-6) - 1) * 249 * 20;
        const double growth = heard.back().delayMs - heard.front().delayMs;
        EXPECT_NEAR(growth, expected, 10) << ppm << " ppm";
    }
}

}  // namespace
}  // namespace zundial::test
