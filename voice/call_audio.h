// The voice path as the call control uses it: the sound devices opened when a call is placed
// and released with it, and the voice stream started by the call's first progress message.
#pragma once

#include <cstdint>

namespace zundial::voice {

// How opening the sound devices for a call went; the microphone's failure has been told to the
// user already.
enum class DeviceOpening { Opened, MicrophoneFailed, SpeakerFailed };

class CallAudio {
public:
    virtual ~CallAudio() = default;
    // Window thread, all of them.
    virtual bool captureDeviceOpen() const = 0;
    // Opens the microphone, then the speaker; when the speaker fails the microphone stays open.
    virtual DeviceOpening openWaveDevices() = 0;
    // A call is being placed: its first received frame goes to the first playback buffer, and
    // its first progress message starts a voice stream of its own.
    virtual void prepareCall() = 0;
    // Acts on the first progress message of a call only: speech goes to and comes from the
    // server's address and voice port (both in network byte order).
    virtual void startVoiceStream(std::uint32_t serverAddress, std::uint16_t voicePort) = 0;
    // The audio half of a release: drains and resets the devices, closes the voice socket and
    // both devices. The call state is already idle.
    virtual void releaseAudio() = 0;
    // At exit: closes whatever device is still open.
    virtual void closeWaveDevices() = 0;
};

}  // namespace zundial::voice
