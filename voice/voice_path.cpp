#include "voice/voice_path.h"

#include "server/call_control.h"

namespace zundial::voice {

VoicePath::VoicePath(platform::WaveInput& input, platform::WaveOutput& output,
                     platform::SocketLayer& sockets, server::ControlConnection& control,
                     server::CallControl& calls, const settings::PhoneSettings& settings,
                     platform::MessageBox& messageBox, platform::Clock& clock,
                     platform::RandomGenerator& random)
    : audio(input, output, settings, calls.callState, codec, stream, messageBox, clock),
      stream(sockets, control, calls, audio, random) {}

}  // namespace zundial::voice
