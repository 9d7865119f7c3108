// A deterministic socket layer for tests: nothing touches the network. The test sees what was
// opened, connected and sent, and decides which events arrive and what a receive returns.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/socket_layer.h"

namespace zundial::platform {

class FakeSocketLayer final : public SocketLayer {
public:
    struct Socket {
        SocketId id = NoSocket;
        bool udp = false;
        bool open = true;
        SocketEventSink* sink = nullptr;
        std::uint32_t mask = 0;
        std::uint32_t address = 0;  // network byte order, as given to connect
        std::uint16_t port = 0;     // network byte order, as given to connect
        std::vector<std::vector<std::uint8_t>> sent;
        std::deque<ReceiveResult> results;  // what the next receives return, in order
        std::deque<std::vector<std::uint8_t>> incoming;
        bool refused = false;  // its connect failed at once
    };

    // Every call in order ("startup", "open tcp 1", "send 1 106", "close 1", "cleanup"), so
    // that tests can check the order of steps.
    std::vector<std::string> trace;
    int startups = 0;
    int cleanups = 0;
    // Injected faults: each count makes that many of the next calls fail, then runs out.
    int failOpens = 0;     // no socket is made
    int failConnects = 0;  // refused at once, and reported as a connect event with the error
    int failSends = 0;     // -1, nothing sent
    int shortSends = 0;    // only the first half of the bytes go
    int blockedSends = 0;  // -1 as for a full send buffer, nothing sent
    // Whether the trace keeps every call; a long run turns it off.
    bool keepTrace = true;

    void startup() override;
    void cleanup() override;
    SocketId openTcp() override;
    SocketId openUdp() override;
    void asyncSelect(SocketId socket, SocketEventSink& sink, std::uint32_t mask) override;
    int connect(SocketId socket, std::uint32_t address, std::uint16_t port) override;
    int send(SocketId socket, const void* data, std::size_t length) override;
    ReceiveResult receive(SocketId socket, void* buffer, std::size_t capacity) override;
    void close(SocketId socket) override;

    // Test side.
    Socket* find(SocketId socket);
    Socket& last();  // the socket opened last
    std::vector<Socket>& sockets() { return sockets_; }
    // Queues bytes for the next receive and delivers a read event.
    void arrive(SocketId socket, const std::vector<std::uint8_t>& bytes);
    // Delivers an event to the socket's sink as the platform would, even if the socket has since
    // been closed (an event still queued for it).
    void deliver(SocketId socket, std::uint32_t event);

private:
    void note(std::string step) {
        if (keepTrace) {
            trace.push_back(std::move(step));
        }
    }

    std::vector<Socket> sockets_;
};

}  // namespace zundial::platform
