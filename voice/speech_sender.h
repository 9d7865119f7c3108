// The end of the send chain: captured speech frames to the server as UDP datagrams, a 3-byte
// frame counter header and two packed frames, one datagram per 20 ms, nothing during silence.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/random_generator.h"
#include "platform/socket_layer.h"

namespace zundial::voice {

class SpeechSender {
public:
    static constexpr std::size_t slotBytes = 36;

    SpeechSender(platform::SocketLayer& sockets, platform::RandomGenerator& random);

    // Window thread, before capture starts: speech goes to this connected socket, the counter
    // from its start.
    void start(platform::SocketId socket);
    // Window thread, once capture runs: the opening datagram, which carries nothing but shows
    // the server where the phone is.
    void sendOpening();
    // Window thread, at release: the socket is no longer the sender's to use.
    platform::SocketId stop() { return socket_.exchange(platform::NoSocket); }

    // Capture thread, around the encoding of one captured buffer: stamps the current slot and
    // returns its cleared 10-byte frame area; then sends, holds or drops by the packing result.
    std::uint8_t* beginCapturedFrame();
    void finishCapturedFrame(int packResult);

    platform::SocketId socket() const { return socket_.load(); }
    // Speech datagrams sent in this call (the opening one not counted); any thread.
    std::uint32_t sentDatagrams() const { return sentDatagrams_.load(std::memory_order_relaxed); }

private:
    void send(std::size_t length);

    platform::SocketLayer& sockets_;
    platform::RandomGenerator& random_;
    // Written by the window thread at start and release, read by the capture thread.
    std::atomic<platform::SocketId> socket_{platform::NoSocket};
    // Capture thread, once capture has started.
    std::uint32_t frameCounter_ = 0;
    std::uint8_t counterExtension_ = 0;
    bool frameHeld_ = false;  // slot 0 holds a speech frame waiting for its partner
    int currentSlot_ = 0;
    std::array<std::array<std::uint8_t, slotBytes>, 2> slots_{};
    std::atomic<std::uint32_t> sentDatagrams_{0};
};

}  // namespace zundial::voice
