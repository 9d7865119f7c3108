// The phone's start and stop sequences over fakes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fake_phone.h"

namespace zundial::app {
namespace {

TEST(PhoneCore, StartSeedsFromTheTimeOfDayAndLoadsTheSettings) {
    test::FakePhone phone;
    // start seeds the generator from the fake clock's time of day; the first number is compared
    // with that of a generator seeded with the same value.
    phone.core.start();
    platform::RandomGenerator expected;
    expected.seed(static_cast<std::uint32_t>(phone.clock.timeOfDaySeconds()));
    EXPECT_EQ(phone.random.next(), expected.next());
    // Socket startup runs once, and no socket is opened until a call needs one.
    EXPECT_EQ(phone.sockets.startups, 1);
    EXPECT_TRUE(phone.sockets.sockets().empty()) << "no connection before the first call";
    EXPECT_EQ(phone.core.settings.phoneSettings.account, u"0");
}

TEST(PhoneCore, StopDuringACallReleasesItBeforeSavingAndStoppingTheSockets) {
    test::FakePhone phone;
    phone.core.start();
    phone.core.calls.openControlConnection();
    platform::SocketId id = phone.core.control.controlSocket();
    // The call state is set directly to put the phone in a call without going through any
    // signalling.
    phone.core.calls.callState = 4;
    phone.timers.setTimer(call::ReplyTimer, 2000);
    auto settingsFile = phone.core.settings.path();

    phone.core.shutdown();
    EXPECT_EQ(phone.status(), u"Call Released");
    EXPECT_EQ(phone.core.calls.callState, protocol::CallIdle);
    const auto& trace = phone.sockets.trace;
    // at gives a step's position in the socket trace, or the trace's length when the step is
    // absent.
    auto at = [&](const std::string& step) {
        return std::find(trace.begin(), trace.end(), step) - trace.begin();
    };
    std::string sent = "send " + std::to_string(id) + " ";
    auto release = std::find_if(trace.begin(), trace.end(),
                                [&](const std::string& s) { return s.starts_with(sent); }) -
                   trace.begin();
    // The release is sent on the control socket before that socket closes, and the close comes
    // before cleanup.
    EXPECT_LT(release, at("close " + std::to_string(id)));
    EXPECT_LT(at("close " + std::to_string(id)), at("cleanup"));
    // Cleanup is the last socket step.
    EXPECT_EQ(at("cleanup"), static_cast<long>(trace.size()) - 1);
    EXPECT_FALSE(phone.timers.isRunning(call::ReplyTimer));
    // The settings are saved during shutdown.
    EXPECT_TRUE(std::filesystem::exists(settingsFile));
}

TEST(PhoneCore, StopWithNoCallEverPlacedSendsNothing) {
    test::FakePhone phone;
    phone.core.start();
    phone.core.shutdown();
    EXPECT_EQ(phone.status(), u"Call Released") << "the release runs even with no call";
    // With no control connection, the release sends nothing, so the trace holds only startup and
    // cleanup.
    EXPECT_EQ(phone.sockets.trace, (std::vector<std::string>{"startup", "cleanup"}));
    EXPECT_TRUE(std::filesystem::exists(phone.core.settings.path()));
}

}  // namespace
}  // namespace zundial::app
