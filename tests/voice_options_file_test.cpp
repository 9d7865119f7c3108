/*
 * Tests how voice.conf text is parsed into voice options and a list of problems, how the file is
 * loaded from a settings directory, and that the phone's echo canceller follows the file.
 */
#include "settings/voice_options_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/fake_phone.h"
#include "tests/support/temp_dir.h"

namespace zundial::settings {
namespace {

TEST(VoiceOptionsFile, LinesAreReadAndWhatIsNotUnderstoodIsToldAndLeftAtItsDefault) {
    struct Case {
        const char* text;
        bool echoCancellation;
        bool reportedDelay;
        std::size_t problems;
    };
    // Spaces around key and value, text after '#', CRLF endings and blank lines are accepted. Each
    // unknown value, key or line counts as one problem, and a bad value after a good one keeps the
    // good one.
    const Case cases[] = {
        {"", true, false, 0},
        {"echo-cancellation=off\n", false, false, 0},
        {"  echo-cancellation = no   # a headset\r\n", false, false, 0},
        {"# all defaults\n\necho-cancellation=on\necho-delay=reported", true, true, 0},
        {"echo-cancellation=maybe\necho-delay=late\nvolume=3\nnonsense\n", true, false, 4},
        {"echo-cancellation=off\necho-cancellation=bogus\n", false, false, 1},
    };
    for (const Case& c : cases) {
        const VoiceOptionsReading reading = parseVoiceOptions(c.text);
        EXPECT_EQ(reading.options.echoCancellation, c.echoCancellation) << c.text;
        EXPECT_EQ(reading.options.reportedEchoDelay, c.reportedDelay) << c.text;
        EXPECT_EQ(reading.problems.size(), c.problems) << c.text;
    }
    // Each problem names the file, the 1-based line number and the line's text.
    EXPECT_EQ(parseVoiceOptions("x\necho-cancellation=2").problems.at(1),
              "voice.conf line 2: \"echo-cancellation=2\" is not understood and was left out");
}

TEST(VoiceOptionsFile, AMissingFileIsAllDefaultsAndAPresentOneIsRead) {
    test::TempDir dir;
    // With no file in the directory, echo cancellation keeps its default of on.
    EXPECT_TRUE(loadVoiceOptions(dir.path()).options.echoCancellation);
    std::ofstream(dir.path() / voiceOptionsFileName) << "echo-cancellation=off\n";
    const VoiceOptionsReading reading = loadVoiceOptions(dir.path());
    EXPECT_FALSE(reading.options.echoCancellation);
    EXPECT_TRUE(reading.problems.empty());
}

TEST(VoiceOptionsFile, ThePhoneTakesItsSwitchAtStart) {
    test::FakePhone on;
    on.core.start();
    EXPECT_TRUE(on.core.voice.canceller.enabled());
    test::FakePhone off;
    // The file is written before core.start(), which is when the test expects the switch to be
    // taken.
    std::ofstream(off.settingsDir.path() / voiceOptionsFileName) << "echo-cancellation = off\n";
    off.core.start();
    EXPECT_FALSE(off.core.voice.canceller.enabled());
}

}  // namespace
}  // namespace zundial::settings
