#include "voice/voice_path.h"

namespace zundial::voice {

VoicePath::VoicePath(platform::WaveInput& input, platform::WaveOutput& output,
                     platform::SocketLayer& sockets, VoiceReports& reports,
                     const protocol::CallState& callState, const settings::PhoneSettings& settings,
                     platform::MessageBox& messageBox, platform::Clock& clock,
                     platform::RandomGenerator& random)
    : audio(input, output, settings, callState, codec, stream, messageBox, clock),
      stream(sockets, reports, callState, audio, random) {}

}  // namespace zundial::voice
