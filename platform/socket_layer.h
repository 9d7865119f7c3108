// Asynchronous sockets in the manner of the Windows sockets layer with window-message
// notification: a socket is opened, told which events to report, connected without blocking,
// and its connect, read and close events arrive later on the window thread, each with an
// error code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zundial::platform {

// Event codes, as the low word of a socket event.
inline constexpr std::uint32_t FdRead = 0x01;
inline constexpr std::uint32_t FdConnect = 0x10;
inline constexpr std::uint32_t FdClose = 0x20;

// A socket event is the event code in the low 16 bits and an error code (an errno value, 0 for
// none) in the high 16 bits. Handlers compare it as a whole, so "exactly FdClose" means a close
// without error.
constexpr std::uint32_t makeSocketEvent(std::uint32_t code, std::uint32_t error) {
    return (code & 0xFFFF) | (error << 16);
}
constexpr std::uint32_t socketEventCode(std::uint32_t event) {
    return event & 0xFFFF;
}
constexpr std::uint32_t socketEventError(std::uint32_t event) {
    return event >> 16;
}

// Names one socket for the whole run: an id is never reused, so an event that was queued for a
// closed socket can never be mistaken for one of a newer socket.
using SocketId = std::uint32_t;
inline constexpr SocketId NoSocket = 0;

class SocketEventSink {
public:
    // Window thread.
    virtual void onSocketEvent(SocketId socket, std::uint32_t event) = 0;

protected:
    ~SocketEventSink() = default;
};

struct ReceiveResult {
    int bytes = 0;  // bytes received (0 = the peer closed), or -1 on failure
    int error = 0;  // errno value when bytes is -1
    bool failed() const { return bytes < 0 && !wouldBlock(); }
    bool wouldBlock() const;
};

class SocketLayer {
public:
    virtual ~SocketLayer() = default;

    // The sockets library's start and stop. Stopping closes every socket still open.
    virtual void startup() = 0;
    virtual void cleanup() = 0;

    // NoSocket when the socket cannot be made.
    virtual SocketId openTcp() = 0;
    virtual SocketId openUdp() = 0;

    // Reports the events of `mask` (FdRead | FdConnect | FdClose) for the socket to `sink` on the
    // window thread, until the socket is closed.
    virtual void asyncSelect(SocketId socket, SocketEventSink& sink, std::uint32_t mask) = 0;

    // Address and port in network byte order. A TCP connect does not block: its outcome arrives
    // as an FdConnect event, with an error code when it failed. Returns 0 or an errno value for
    // a failure known at once (which for TCP is also reported as an event).
    virtual int connect(SocketId socket, std::uint32_t address, std::uint16_t port) = 0;

    // Never blocks. Returns the bytes sent or -1. May run on the capture thread for the voice
    // socket while the window thread owns the socket's life.
    virtual int send(SocketId socket, const void* data, std::size_t length) = 0;

    // Never blocks: with nothing to read the result says wouldBlock().
    virtual ReceiveResult receive(SocketId socket, void* buffer, std::size_t capacity) = 0;

    // Closing an unknown or already closed socket does nothing.
    virtual void close(SocketId socket) = 0;
};

}  // namespace zundial::platform
