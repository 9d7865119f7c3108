// Tests that share one private sound server for their whole suite, started before the first test
// and stopped after the last: the one ZUNDIAL_SOUND_SERVER names (PulseAudio by default). A test
// fails at once when the server does not run.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/pulse_server.h"

namespace zundial::test {

// With ExportAddress, PULSE_SERVER points at the server, so that the devices' shared connection
// (made on first use) reaches it. With MouthAndEar the server can record both on one clock.
template <bool ExportAddress, bool MouthAndEar = false>
class PulseServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SoundServerSetup setup = SoundServerSetup::fromEnvironment();
        setup.mouthAndEar = MouthAndEar;
        server = new PulseServer(setup);
        if (ExportAddress && server->failure().empty()) {
            ::setenv("PULSE_SERVER", server->address().c_str(), 1);
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(server->failure(), "") << "the test sound server does not run";
        ASSERT_EQ(server->gone(), "") << "the test sound server went away before this test";
    }
    void TearDown() override {
        if (server->failure().empty()) {
            EXPECT_EQ(server->gone(), "") << "the test sound server went away during this test";
        }
    }

    static inline PulseServer* server = nullptr;
};

}  // namespace zundial::test
