// The fake socket layer with a peer behind the voice socket that sends each of the phone's speech
// datagrams back as the local operator's echo does: the 3-byte header and the frames, without the
// padding. An echo waits until the test hands it over, as the window thread would take the read
// event. The echoes wait in a small fixed ring, so that a call of any length runs in the same
// memory; the control connection and everything else is the plain fake's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/fake/fake_socket_layer.h"

namespace zundial::test {

class EchoSocketLayer final : public platform::SocketLayer {
public:
    // Sees every datagram the phone sends on a UDP socket, the opening one included.
    using Observer = std::function<void(const std::uint8_t* bytes, std::size_t length)>;

    platform::FakeSocketLayer fake;
    Observer onVoiceSent;
    std::uint64_t echoesLost = 0;  // more than the ring holds waited at once

    void startup() override { fake.startup(); }
    void cleanup() override { fake.cleanup(); }
    platform::SocketId openTcp() override { return fake.openTcp(); }
    platform::SocketId openUdp() override { return fake.openUdp(); }
    void asyncSelect(platform::SocketId socket, platform::SocketEventSink& sink,
                     std::uint32_t mask) override {
        fake.asyncSelect(socket, sink, mask);
    }
    int connect(platform::SocketId socket, std::uint32_t address, std::uint16_t port) override {
        return fake.connect(socket, address, port);
    }
    int send(platform::SocketId socket, const void* data, std::size_t length) override;
    platform::ReceiveResult receive(platform::SocketId socket, void* buffer,
                                    std::size_t capacity) override;
    void close(platform::SocketId socket) override { fake.close(socket); }

    // Hands the waiting echoes to the phone, oldest first and at most `most` of them, one read
    // event each; returns how many.
    std::size_t deliverEchoes(std::size_t most = SIZE_MAX);

private:
    static constexpr std::size_t maxEchoBytes = 3 + 2 * 10;

    struct Echo {
        platform::SocketId socket = platform::NoSocket;
        std::array<std::uint8_t, maxEchoBytes> bytes{};
        std::size_t length = 0;
    };

    bool isVoiceSocket(platform::SocketId socket);

    // Enough for echoes held back a third of a second, as a far end's network may hold them.
    std::array<Echo, 32> ring_;
    std::size_t first_ = 0;
    std::size_t waiting_ = 0;
    // The echo whose read event is being delivered: what the phone's receive gets.
    const Echo* delivering_ = nullptr;
};

}  // namespace zundial::test
