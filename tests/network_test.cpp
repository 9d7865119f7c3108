// Calls over a network as the internet has it, heard by a listener: an echoed call through the
// local operator with its voice delayed, jittered or lost on the way back, continuous speech said
// into the microphone, and the mouth and the ear recorded on one clock. Jitter the playback
// cushion can absorb leaves no holes; lost frames are concealed in their place, so that neither
// holes nor a drifting delay follow; and the delay stays within the playback ring's bound.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "tests/support/impaired_call.h"
#include "tests/support/pulse_server_suite.h"
#include "tests/support/speech.h"

namespace zundial::test {
namespace {

// The playback ring holds at most 230 ms; capture and pairing add up to 30 ms; the network's
// own delay comes on top.
constexpr double ringBoundMs = 230 + 30;
// How far any delay may stray from the median where nothing should move it.
constexpr double delaySpreadMs = 15;

class Network : public PulseServerSuite<true, true> {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        PulseServerSuite::SetUp();
    }

    CallFigures call(const QStringList& impairment, const char* name) {
        CallFigures figures = callAgainIfTheMachineStoodStill(name, [&](CallGaps& gaps) {
            // Twenty seconds: about a thousand datagrams each way.
            CallFigures made =
                talkThroughImpairedEcho(*server, impairment, repeated(speechWithoutPauses(), 4, 0));
            std::printf(
                "%s: %u datagrams sent, %u back; %d turned away by the full ring, %d "
                "silences primed; closeness %.3f; %s\n  %s\n",
                name, made.sent, made.back, made.droppedFrames, made.primings, made.closeness,
                made.heard.summary().c_str(), made.gaps.summary().c_str());
            if (made.failure.empty()) {
                gaps = made.gaps;  // a call that could not be made is not made again
            }
            return made;
        });
        EXPECT_EQ(figures.failure, "");
        EXPECT_GT(figures.sent, 500u);
        return figures;
    }
};

TEST_F(Network, ACleanNetworkIsWholeAtOneDelay) {
    CallFigures f = call({}, "clean");
    ASSERT_TRUE(f.heard.heardAnything());
    EXPECT_TRUE(f.heard.holes.empty()) << "holes inside speech";
    EXPECT_LE(f.heard.medianDelayMs(), 170);
    EXPECT_LE(f.heard.spreadMs(), delaySpreadMs);
    EXPECT_EQ(f.primings, 1);
    EXPECT_EQ(f.droppedFrames, 0);
}

TEST_F(Network, JitterOfTwentyPlusMinusTenIsAbsorbedByTheCushion) {
    CallFigures f = call({"--delay-ms", "20", "--jitter-ms", "10"}, "jitter 20+-10");
    ASSERT_TRUE(f.heard.heardAnything());
    EXPECT_TRUE(f.heard.holes.empty()) << "holes inside speech";
    EXPECT_LE(f.heard.maxDelayMs(), ringBoundMs + 30);
    EXPECT_LE(f.heard.spreadMs(), delaySpreadMs);
    EXPECT_EQ(f.primings, 1) << "the queue ran dry";
    EXPECT_EQ(f.droppedFrames, 0);
}

TEST_F(Network, FivePercentLossIsConcealedInPlaceWithoutHolesOrAMovingDelay) {
    CallFigures f = call({"--loss", "5"}, "loss 5%");
    ASSERT_TRUE(f.heard.heardAnything());
    const int lost = f.impairment.value("lost").toInt();
    EXPECT_GT(lost, 10) << "the operator lost too few to tell";
    // Single lost datagrams and short runs of them are concealed; only a run of four or more
    // (a chance of a few in a million per datagram) could leave a hole, no longer than itself.
    EXPECT_LE(f.holeMs(), 20 * lost);
    EXPECT_LE(f.heard.holes.size(), 1u) << "holes inside speech";
    EXPECT_LE(f.heard.maxDelayMs(), ringBoundMs);
    EXPECT_LE(f.heard.spreadMs(), delaySpreadMs) << "the delay moves with the losses";
    EXPECT_EQ(f.primings, 1) << "the losses drained the queue";
}

}  // namespace
}  // namespace zundial::test
