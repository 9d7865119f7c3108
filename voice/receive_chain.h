// The receive chain of a call: voice datagrams from the server's voice port, their frames put in
// order of arrival with lost ones concealed, decoded and queued for the speaker; the count of
// received datagrams reported to the server on the control connection. Window thread.
#pragma once

#include <cstdint>

#include "platform/socket_layer.h"
#include "protocol/call_state.h"
#include "voice/frame_continuity.h"
#include "voice/playback_ring.h"
#include "voice/speech_codec.h"
#include "voice/voice_reports.h"

namespace zundial::voice {

class ReceiveChain final : public platform::SocketEventSink {
public:
    static constexpr std::size_t receiveBytes = 36;

    ReceiveChain(platform::SocketLayer& sockets, VoiceReports& reports,
                 const protocol::CallState& callState, SpeechCodec& codec, PlaybackRing& ring);

    // The call's voice socket, connected to the server's voice port; counts start afresh.
    void start(platform::SocketId socket);
    void stop() { socket_ = platform::NoSocket; }
    // A read event of the voice socket.
    void onVoiceDatagram();

    std::uint32_t receivedDatagrams() const { return receivedDatagrams_; }

private:
    void onSocketEvent(platform::SocketId, std::uint32_t) override { onVoiceDatagram(); }
    // One frame to the speaker, or a lost one (null) concealed; false when the ring turned it
    // away, and with it the rest of the datagram.
    bool playFrame(const std::uint8_t* frame);

    platform::SocketLayer& sockets_;
    VoiceReports& reports_;
    const protocol::CallState& callState_;
    SpeechCodec& codec_;
    PlaybackRing& ring_;

    platform::SocketId socket_ = platform::NoSocket;
    std::uint32_t receivedDatagrams_ = 0;
    FrameContinuity continuity_;
    std::uint32_t nextReport_ = 0;
};

}  // namespace zundial::voice
