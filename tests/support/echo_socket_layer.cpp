/*
 * Sits in front of the plain fake and passes it every call for a socket that is not UDP. On a UDP
 * socket, send copies the header and whole frames of each speech datagram into a 32-slot ring.
 * receive returns only the echo whose read event is being delivered at that moment. deliverEchoes
 * takes echoes oldest first and sets delivering_ only while the fake dispatches the read event, so
 * each event hands the phone exactly one datagram. Echoes wait until the test delivers them, and
 * ones that arrive while the ring is full are dropped and counted in echoesLost.
 */
#include "tests/support/echo_socket_layer.h"

#include <cerrno>
#include <cstring>

namespace zundial::test {
namespace {

constexpr std::size_t headerBytes = 3;
constexpr std::size_t frameBytes = 10;
constexpr std::size_t maxPadding = 7;

// The frames of a datagram as the phone sends it: 13 to 20 bytes hold one, 23 to 30 two.
std::size_t framesIn(std::size_t length) {
    // Example: 17 bytes fits 13 to 20 and gives one frame, while 21, 22, 12 or 31 bytes give 0.
    for (std::size_t frames = 1; frames <= 2; ++frames) {
        std::size_t bare = headerBytes + frames * frameBytes;
        if (length >= bare && length <= bare + maxPadding) {
            return frames;
        }
    }
    return 0;
}

}  // namespace

bool EchoSocketLayer::isVoiceSocket(platform::SocketId socket) {
    platform::FakeSocketLayer::Socket* s = fake.find(socket);
    return s != nullptr && s->udp;
}

int EchoSocketLayer::send(platform::SocketId socket, const void* data, std::size_t length) {
    if (!isVoiceSocket(socket)) {
        return fake.send(socket, data, length);
    }
    // A closed UDP socket fails before the observer sees anything.
    if (!fake.find(socket)->open) {
        return -1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (onVoiceSent) {
        onVoiceSent(bytes, length);
    }
    std::size_t frames = framesIn(length);
    if (frames == 0) {
        return static_cast<int>(length);  // the opening datagram is not echoed
    }
    // With the ring full, the echo is dropped but the phone still sees a send of the full length.
    if (waiting_ == ring_.size()) {
        ++echoesLost;
        return static_cast<int>(length);
    }
    // This is the slot just past the newest waiting echo, wrapping around: with first_ 30 and
    // waiting_ 5, it is slot 3.
    Echo& echo = ring_[(first_ + waiting_) % ring_.size()];
    echo.socket = socket;
    // The padding is cut off here, so a 17-byte datagram is stored as a 13-byte echo.
    echo.length = headerBytes + frames * frameBytes;
    std::memcpy(echo.bytes.data(), bytes, echo.length);
    ++waiting_;
    return static_cast<int>(length);
}

platform::ReceiveResult EchoSocketLayer::receive(platform::SocketId socket, void* buffer,
                                                 std::size_t capacity) {
    if (!isVoiceSocket(socket)) {
        return fake.receive(socket, buffer, capacity);
    }
    // A read outside a delivery, or a read on another socket, reports would-block.
    if (delivering_ == nullptr || delivering_->socket != socket) {
        return {-1, EWOULDBLOCK};
    }
    // delivering_ stays set here, so a retry within the same event with a larger buffer can still
    // get the echo.
    if (delivering_->length > capacity) {
        return {-1, EMSGSIZE};
    }
    std::memcpy(buffer, delivering_->bytes.data(), delivering_->length);
    int length = static_cast<int>(delivering_->length);
    delivering_ = nullptr;  // one datagram per read event
    return {length, 0};
}

std::size_t EchoSocketLayer::deliverEchoes(std::size_t most) {
    std::size_t delivered = 0;
    for (; waiting_ > 0 && delivered < most; ++delivered) {
        const Echo& echo = ring_[first_];
        first_ = (first_ + 1) % ring_.size();
        --waiting_;
        // Cleared right after the event, so reads made outside any delivery see would-block.
        delivering_ = &echo;
        fake.deliver(echo.socket, platform::makeSocketEvent(platform::FdRead, 0));
        delivering_ = nullptr;
    }
    return delivered;
}

}  // namespace zundial::test
