// What the speaker has been heard to play, from the server's notices alone: the cases that
// decide whether the phone's playback ring counts a buffer as busy.
#include <gtest/gtest.h>

#include "platform/pulse/heard_position.h"

namespace zundial::platform {
namespace {

constexpr std::int64_t rate = 16000;  // bytes per second: 8000 Hz, 16-bit mono
constexpr std::int64_t ms = 1000;     // microseconds

TEST(HeardPosition, NothingIsHeardBeforeTheServerStartsHoweverLongItWaits) {
    HeardPosition heard(rate);
    EXPECT_EQ(heard.heard(7000 * ms, 3840), 0) << "an open stream that has not started";
    heard.started(7000 * ms);
    EXPECT_EQ(heard.heard(7000 * ms, 3840), 0);
    EXPECT_EQ(heard.heard(7050 * ms, 3840), 800) << "50 ms at 16 bytes a millisecond";
    EXPECT_EQ(heard.heard(9000 * ms, 3840), 3840) << "never more than was written";
}

TEST(HeardPosition, TheSinksLatencyComesFirst) {
    HeardPosition heard(rate);
    heard.started(0);
    heard.setSinkLatency(20 * ms);
    EXPECT_EQ(heard.heard(20 * ms, 3200), 0);
    EXPECT_EQ(heard.heard(30 * ms, 3200), 160);
    EXPECT_EQ(heard.heardAtUsec(160), 30 * ms);
    EXPECT_EQ(heard.heardAtUsec(161), 30 * ms + 63) << "rounded up: heard by then";
}

TEST(HeardPosition, WhatIsWrittenAfterRunningDryWaitsForTheNextStart) {
    HeardPosition heard(rate);
    heard.started(0);
    // Ran dry at 1920 bytes; 320 more written since, which the server has not started on.
    heard.ranDry(1920, 2240);
    EXPECT_FALSE(heard.playing());
    EXPECT_EQ(heard.heard(5000 * ms, 2240), 1920);
    heard.started(5000 * ms);
    EXPECT_EQ(heard.heard(5010 * ms, 2240), 2080);
    EXPECT_EQ(heard.heardAtUsec(2240), 5020 * ms);
}

TEST(HeardPosition, AnUnknownRunDryPointIsWhatWasWrittenAndDroppedDataIsNeverHeard) {
    HeardPosition heard(rate);
    heard.started(0);
    heard.ranDry(-1, 960);
    EXPECT_EQ(heard.heard(1000 * ms, 960), 960);
    heard.ranDry(480, 960);  // a late, older notice takes nothing back
    EXPECT_EQ(heard.heard(1000 * ms, 960), 960);
    heard.started(2000 * ms);
    heard.dropped(4000);  // a reset: all of it gone unheard
    EXPECT_FALSE(heard.playing());
    EXPECT_EQ(heard.heard(9000 * ms, 4000), 4000);
    heard.started(9000 * ms);
    EXPECT_EQ(heard.heard(9010 * ms, 4160), 4160);
}

}  // namespace
}  // namespace zundial::platform
