#include "voice/voice_path.h"

namespace zundial::voice {
namespace {

// The microphone's pause before the speaker opens.
constexpr int settleAfterMicrophoneMs = 50;
// At release: long enough for the capture thread to have seen the idle state and stopped giving
// buffers back, so the pool drains before the microphone is reset; then the speaker's turn.
constexpr int captureDrainMs = 200;
constexpr int playbackDrainMs = 25;

}  // namespace

VoicePath::VoicePath(platform::WaveInput& input, platform::WaveOutput& output,
                     platform::SocketLayer& sockets, VoiceReports& reports,
                     const protocol::CallState& callState, const settings::PhoneSettings& settings,
                     platform::MessageBox& messageBox, platform::Clock& clock,
                     platform::RandomGenerator& random)
    : sender(sockets, random),
      send(input, callState, canceller, codec, sender, messageBox, clock),
      ring(output, canceller, clock),
      receive(sockets, reports, callState, codec, ring),
      sockets_(sockets),
      settings_(settings),
      messageBox_(messageBox),
      clock_(clock) {}

DeviceOpening VoicePath::openWaveDevices() {
    if (!send.openMicrophone(settings_.micDevice)) {
        messageBox_.showMessage(u"Error in input device opening");
        return DeviceOpening::MicrophoneFailed;
    }
    clock_.sleepMs(settleAfterMicrophoneMs);
    if (!ring.openSpeaker(settings_.speakerDevice)) {
        // The microphone stays open: the next call goes ahead without a speaker.
        return DeviceOpening::SpeakerFailed;
    }
    return DeviceOpening::Opened;
}

void VoicePath::startVoiceStream(std::uint32_t serverAddress, std::uint16_t voicePort) {
    if (voiceStreamActive_) {
        return;
    }
    platform::SocketId socket = sockets_.openUdp();
    // The port is used as the message carried it, already in network byte order.
    sockets_.connect(socket, serverAddress, voicePort);
    receive.start(socket);
    sockets_.asyncSelect(socket, receive, platform::FdRead);
    sender.start(socket);
    voiceStreamActive_ = true;
    canceller.startCall();
    ring.startCall();
    if (!send.startCapture()) {
        return;  // no opening datagram; received speech still plays
    }
    sender.sendOpening();
}

void VoicePath::releaseAudio() {
    // The capture thread has seen the idle state within this wait and stopped giving buffers
    // back, so the pool drains before the device is reset and the voice socket goes.
    clock_.sleepMs(captureDrainMs);
    send.reset();
    clock_.sleepMs(playbackDrainMs);
    ring.reset();
    receive.stop();
    platform::SocketId socket = sender.stop();
    if (socket != platform::NoSocket) {
        sockets_.close(socket);
    }
    closeWaveDevices();
}

void VoicePath::closeWaveDevices() {
    ring.close();
    send.close();
}

}  // namespace zundial::voice
