// "voice.conf", beside the settings file: how the phone treats the microphone's sound, in a small
// key file of its own so that the settings file keeps its format. One "key = value" a line, "#"
// starts a comment:
//   echo-cancellation = on | off   echo cancellation and noise suppression (on; off for a headset)
//   echo-delay = estimated | reported   how the canceller finds the echo's delay (estimated)
// A missing file is all defaults; a line that cannot be read keeps its key's default and is told.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zundial::settings {

inline constexpr const char* voiceOptionsFileName = "voice.conf";

struct VoiceOptions {
    bool echoCancellation = true;
    bool reportedEchoDelay = false;  // false: the canceller estimates the delay itself
};

struct VoiceOptionsReading {
    VoiceOptions options;
    std::vector<std::string> problems;  // one text per line that could not be read
};

VoiceOptionsReading parseVoiceOptions(std::string_view text);
VoiceOptionsReading loadVoiceOptions(const std::filesystem::path& directory);

}  // namespace zundial::settings
