/*
 * Stands in for the socket layer with an in-memory table of sockets, so nothing reaches the
 * network. Calls from the code under test record their arguments and a trace line, and the
 * injected-fault counters make chosen calls fail. A socket's id is its table position plus one, so
 * ids start at 1 and are never reused, and a closed socket keeps its slot for the test to inspect.
 * The test pushes data in with arrive and events with deliver. Receive first drains any scripted
 * results, then the queued incoming chunks.
 */
#include "platform/fake/fake_socket_layer.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace zundial::platform {
namespace {

// Uses up one injected fault: a count of 2 makes the next two calls fail and later ones succeed,
// and zero or a negative count never fails.
bool injected(int& count) {
    if (count <= 0) {
        return false;
    }
    --count;
    return true;
}

}  // namespace

void FakeSocketLayer::startup() {
    ++startups;
    note("startup");
}

void FakeSocketLayer::cleanup() {
    ++cleanups;
    note("cleanup");
    // Sockets stay in the table with their sinks, so find and deliver still reach them; only calls
    // that need an open socket now fail.
    for (Socket& s : sockets_) {
        s.open = false;
    }
}

SocketId FakeSocketLayer::openTcp() {
    if (injected(failOpens)) {
        note("open tcp failed");
        return NoSocket;
    }
    Socket s;
    // The id is the table position plus one, which find relies on when it indexes with id - 1; the
    // first socket gets 1.
    s.id = static_cast<SocketId>(sockets_.size() + 1);
    sockets_.push_back(s);
    note("open tcp " + std::to_string(s.id));
    return s.id;
}

SocketId FakeSocketLayer::openUdp() {
    if (injected(failOpens)) {
        note("open udp failed");
        return NoSocket;
    }
    Socket s;
    s.id = static_cast<SocketId>(sockets_.size() + 1);
    s.udp = true;
    sockets_.push_back(s);
    note("open udp " + std::to_string(s.id));
    return s.id;
}

FakeSocketLayer::Socket* FakeSocketLayer::find(SocketId socket) {
    // Closed sockets are found too; only ids never handed out give null.
    if (socket == NoSocket || socket > sockets_.size()) {
        return nullptr;
    }
    return &sockets_[socket - 1];
}

FakeSocketLayer::Socket& FakeSocketLayer::last() {
    if (sockets_.empty()) {
        throw std::logic_error("no socket was opened");
    }
    return sockets_.back();
}

void FakeSocketLayer::asyncSelect(SocketId socket, SocketEventSink& sink, std::uint32_t mask) {
    if (Socket* s = find(socket)) {
        s->sink = &sink;
        s->mask = mask;
    }
}

int FakeSocketLayer::connect(SocketId socket, std::uint32_t address, std::uint16_t port) {
    Socket* s = find(socket);
    if (s == nullptr || !s->open) {
        return EBADF;
    }
    s->address = address;
    s->port = port;
    note("connect " + std::to_string(socket));
    if (injected(failConnects)) {
        // The refusal reaches the owner later as a connect event with the error, which the test
        // delivers; the receive that follows it fails.
        s->refused = true;
        s->results.push_back({-1, ECONNREFUSED});
        return ECONNREFUSED;
    }
    return 0;
}

int FakeSocketLayer::send(SocketId socket, const void* data, std::size_t length) {
    Socket* s = find(socket);
    if (s == nullptr || !s->open) {
        note("send to nothing");
        return -1;
    }
    // Short-circuit: when a failSends fault fires, no blockedSends fault is used up on the same
    // call.
    if (injected(failSends) || injected(blockedSends)) {
        note("send failed " + std::to_string(socket));
        return -1;
    }
    if (injected(shortSends)) {
        // Rounds down: a 106-byte send records and returns 53, and a 7-byte send gives 3.
        length /= 2;
    }
    auto bytes = static_cast<const std::uint8_t*>(data);
    s->sent.emplace_back(bytes, bytes + length);
    note("send " + std::to_string(socket) + " " + std::to_string(length));
    return static_cast<int>(length);
}

ReceiveResult FakeSocketLayer::receive(SocketId socket, void* buffer, std::size_t capacity) {
    Socket* s = find(socket);
    if (s == nullptr || !s->open) {
        return {-1, EBADF};
    }
    // Scripted results come before queued bytes, so a refused connect is reported even if data has
    // already arrived.
    if (!s->results.empty()) {
        ReceiveResult r = s->results.front();
        s->results.pop_front();
        return r;
    }
    if (s->incoming.empty()) {
        return {-1, EWOULDBLOCK};
    }
    std::vector<std::uint8_t> bytes = std::move(s->incoming.front());
    s->incoming.pop_front();
    // The chunk is already popped, so an oversized datagram is gone after this error.
    if (s->udp && bytes.size() > capacity) {
        return {-1, EMSGSIZE};
    }
    std::size_t n = std::min(bytes.size(), capacity);
    std::copy_n(bytes.begin(), n, static_cast<std::uint8_t*>(buffer));  // an empty read too
    // A TCP socket keeps the rest for the next receive: a 10-byte chunk read into 4 bytes returns
    // 4 and leaves 6 at the front.
    if (n < bytes.size()) {
        s->incoming.emplace_front(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end());
    }
    return {static_cast<int>(n), 0};
}

void FakeSocketLayer::close(SocketId socket) {
    Socket* s = find(socket);
    if (s == nullptr || !s->open) {
        return;
    }
    s->open = false;
    note("close " + std::to_string(socket));
}

void FakeSocketLayer::arrive(SocketId socket, const std::vector<std::uint8_t>& bytes) {
    // Bytes are queued even on a closed socket, and the read event goes out only if the socket was
    // found and has a sink.
    if (Socket* s = find(socket)) {
        s->incoming.push_back(bytes);
    }
    deliver(socket, makeSocketEvent(FdRead, 0));
}

void FakeSocketLayer::deliver(SocketId socket, std::uint32_t event) {
    Socket* s = find(socket);
    // A closed socket still gets the event as long as asyncSelect gave it a sink.
    if (s != nullptr && s->sink != nullptr) {
        s->sink->onSocketEvent(socket, event);
    }
}

}  // namespace zundial::platform
