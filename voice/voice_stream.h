// Speech between the phone and the server as UDP datagrams: a 3-byte frame counter header and
// one or two packed speech frames. Captured speech frames go out in pairs, one datagram per
// 20 ms, nothing during silence; received datagrams are split into frames for playback, and
// their count is reported to the server on the control connection.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "protocol/call_state.h"
#include "voice/frame_continuity.h"
#include "voice/voice_reports.h"

namespace zundial::voice {

class WaveAudio;

class VoiceStream final : public platform::SocketEventSink {
public:
    static constexpr std::size_t slotBytes = 36;
    static constexpr std::size_t receiveBytes = 36;

    VoiceStream(platform::SocketLayer& sockets, VoiceReports& reports,
                const protocol::CallState& callState, WaveAudio& audio,
                platform::RandomGenerator& random);

    // Window thread: the call's first progress message starts the stream, to the server's
    // address and voice port (network byte order); later ones do nothing.
    void startVoiceStream(std::uint32_t serverAddress, std::uint16_t voicePort);
    // Set once the voice stream of this call has started; cleared when a call is placed.
    bool voiceStreamActive() const { return voiceStreamActive_; }
    void clearVoiceStreamActive() { voiceStreamActive_ = false; }
    // Capture thread, around the encoding of one captured buffer: stamps the current slot and
    // returns its cleared 10-byte frame area; then sends, holds or drops by the packing result.
    std::uint8_t* beginCapturedFrame();
    void finishCapturedFrame(int packResult);
    // Window thread: a read event of the voice socket.
    void onVoiceDatagram();
    // Window thread, at release.
    void closeVoiceSocket();

    platform::SocketId voiceSocket() const { return voiceSocket_.load(); }
    std::uint32_t receivedDatagrams() const { return receivedDatagrams_; }
    // Speech datagrams sent in this call (the opening one not counted); any thread.
    std::uint32_t sentDatagrams() const { return sentDatagrams_.load(std::memory_order_relaxed); }

private:
    void onSocketEvent(platform::SocketId, std::uint32_t) override { onVoiceDatagram(); }
    void send(std::size_t length);

    platform::SocketLayer& sockets_;
    VoiceReports& reports_;
    const protocol::CallState& callState_;
    WaveAudio& audio_;
    platform::RandomGenerator& random_;

    // Written by the window thread at stream start and release, read by the capture thread.
    std::atomic<platform::SocketId> voiceSocket_{platform::NoSocket};

    // Capture thread, once capture has started.
    std::uint32_t frameCounter_ = 0;
    std::uint8_t counterExtension_ = 0;
    bool frameHeld_ = false;  // slot 0 holds a speech frame waiting for its partner
    int currentSlot_ = 0;
    std::array<std::array<std::uint8_t, slotBytes>, 2> slots_{};
    std::atomic<std::uint32_t> sentDatagrams_{0};

    // Window thread.
    bool voiceStreamActive_ = false;
    std::uint32_t receivedDatagrams_ = 0;
    FrameContinuity continuity_;
    std::uint32_t nextReport_ = 0;
};

}  // namespace zundial::voice
