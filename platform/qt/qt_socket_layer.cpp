#include "platform/qt/qt_socket_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>

namespace zundial::platform {

QtSocketLayer::QtSocketLayer(QObject* parent) : QObject(parent) {}

QtSocketLayer::~QtSocketLayer() {
    cleanup();
}

void QtSocketLayer::cleanup() {
    for (Slot& slot : slots_) {
        if (slot.id.load() != NoSocket) {
            close(slot.id.load());
        }
    }
}

SocketId QtSocketLayer::openTcp() {
    return open(false);
}
SocketId QtSocketLayer::openUdp() {
    return open(true);
}

SocketId QtSocketLayer::open(bool udp) {
    std::size_t index = 0;
    while (index < SlotCount && slots_[index].id.load() != NoSocket) {
        ++index;
    }
    if (index == SlotCount) {
        return NoSocket;
    }
    int fd = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return NoSocket;
    }
    if (!udp) {
        // Every message is one send and the server takes one receive as one message: each send
        // goes out at once in a segment of its own rather than waiting to be joined to the next.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Ids run on with every socket opened, so none is handed out twice in a run.
    serial_ = (serial_ + 1) & 0x3FFFFFF;
    if (serial_ == 0) {
        serial_ = 1;
    }
    Slot& slot = slots_[index];
    slot.udp = udp;
    slot.connecting = false;
    slot.connected = false;
    slot.dispatching = false;
    slot.pendingError = 0;
    slot.sink = nullptr;
    slot.mask = 0;
    slot.readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    slot.writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    slot.readNotifier->setEnabled(false);
    slot.writeNotifier->setEnabled(false);
    QObject::connect(slot.readNotifier, &QSocketNotifier::activated, this,
                     [this, index] { onReadable(index); });
    QObject::connect(slot.writeNotifier, &QSocketNotifier::activated, this,
                     [this, index] { onWritable(index); });
    slot.fd.store(fd);
    SocketId id = (serial_ << 6) | static_cast<SocketId>(index);
    slot.id.store(id);
    return id;
}

QtSocketLayer::Slot* QtSocketLayer::find(SocketId socket) {
    if (socket == NoSocket) {
        return nullptr;
    }
    Slot& slot = slots_[socket & (SlotCount - 1)];
    return slot.id.load() == socket ? &slot : nullptr;
}

void QtSocketLayer::updateNotifiers(Slot& slot) {
    if (slot.dispatching) {
        return;  // set again once the handler has returned
    }
    // Reads are watched only once a TCP connection stands, so that its connect event always
    // comes first; a failed connect reports nothing after its connect event.
    bool readable = (slot.mask & (FdRead | FdClose)) != 0 && (slot.udp || slot.connected);
    slot.readNotifier->setEnabled(readable);
    slot.writeNotifier->setEnabled(slot.connecting);
}

// Window thread: an event of a socket whose handler has not returned yet can only come from a
// modal loop inside that handler. It is not handled; the notifiers stay quiet until the handler
// has returned, and as they report a state, not a change, what is waiting is reported then.
bool QtSocketLayer::silenceDuringDispatch(Slot& slot) {
    if (!slot.dispatching) {
        return false;
    }
    slot.readNotifier->setEnabled(false);
    slot.writeNotifier->setEnabled(false);
    return true;
}

void QtSocketLayer::asyncSelect(SocketId socket, SocketEventSink& sink, std::uint32_t mask) {
    Slot* slot = find(socket);
    if (slot == nullptr) {
        return;
    }
    slot->sink = &sink;
    slot->mask = mask;
    updateNotifiers(*slot);
}

int QtSocketLayer::connect(SocketId socket, std::uint32_t address, std::uint16_t port) {
    Slot* slot = find(socket);
    if (slot == nullptr) {
        return EBADF;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    int rc = ::connect(slot->fd.load(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int error = rc == 0 ? 0 : errno;
    if (slot->udp) {
        return error;
    }
    if (error == 0 || error == EINPROGRESS) {
        // Either way the outcome is read from SO_ERROR once the socket turns writable.
        slot->connecting = true;
        updateNotifiers(*slot);
        return 0;
    }
    // Failed at once: still reported as a connect event, later, like any other outcome.
    slot->pendingError = error;
    QMetaObject::invokeMethod(
        this,
        [this, socket, error] {
            if (Slot* s = find(socket)) {
                deliver(*s, makeSocketEvent(FdConnect, static_cast<std::uint32_t>(error)));
            }
        },
        Qt::QueuedConnection);
    return error;
}

int QtSocketLayer::send(SocketId socket, const void* data, std::size_t length) {
    Slot& slot = slots_[socket & (SlotCount - 1)];
    int fd = slot.fd.load();
    if (socket == NoSocket || slot.id.load() != socket || fd < 0) {
        return -1;
    }
    return static_cast<int>(::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT));
}

ReceiveResult QtSocketLayer::receive(SocketId socket, void* buffer, std::size_t capacity) {
    Slot* slot = find(socket);
    if (slot == nullptr) {
        return {-1, EBADF};
    }
    // A datagram longer than the buffer is a failed read, as with the Windows sockets layer.
    if (slot->pendingError != 0) {
        return {-1, slot->pendingError};
    }
    int flags = MSG_DONTWAIT | (slot->udp ? MSG_TRUNC : 0);
    ssize_t n = ::recv(slot->fd.load(), buffer, capacity, flags);
    if (n < 0) {
        return {-1, errno};
    }
    if (slot->udp && static_cast<std::size_t>(n) > capacity) {
        return {-1, EMSGSIZE};
    }
    return {static_cast<int>(n), 0};
}

void QtSocketLayer::close(SocketId socket) {
    Slot* slot = find(socket);
    if (slot == nullptr) {
        return;
    }
    int fd = slot->fd.load();
    slot->id.store(NoSocket);
    slot->fd.store(-1);
    // The notifiers may be the very senders whose signal is being handled.
    slot->readNotifier->setEnabled(false);
    slot->writeNotifier->setEnabled(false);
    slot->readNotifier->deleteLater();
    slot->writeNotifier->deleteLater();
    slot->readNotifier = nullptr;
    slot->writeNotifier = nullptr;
    slot->sink = nullptr;
    ::close(fd);
}

void QtSocketLayer::onWritable(std::size_t index) {
    Slot& slot = slots_[index];
    if (slot.id.load() == NoSocket || silenceDuringDispatch(slot) || !slot.connecting) {
        return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(slot.fd.load(), SOL_SOCKET, SO_ERROR, &error, &length);
    slot.connecting = false;
    slot.connected = error == 0;
    slot.pendingError = error;
    updateNotifiers(slot);
    deliver(slot, makeSocketEvent(FdConnect, static_cast<std::uint32_t>(error)));
}

void QtSocketLayer::onReadable(std::size_t index) {
    Slot& slot = slots_[index];
    if (slot.id.load() == NoSocket || silenceDuringDispatch(slot)) {
        return;
    }
    if (slot.udp) {
        deliver(slot, makeSocketEvent(FdRead, 0));
        return;
    }
    // Tell data from the end of the stream the way the Windows sockets layer does: a read event
    // while bytes wait, one close event (with the error of a reset) once the peer is gone.
    char probe;
    ssize_t n = ::recv(slot.fd.load(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        deliver(slot, makeSocketEvent(FdRead, 0));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        std::uint32_t error = n == 0 ? 0 : static_cast<std::uint32_t>(errno);
        slot.connected = false;  // nothing more is reported for this socket
        slot.pendingError = static_cast<int>(error);
        updateNotifiers(slot);
        deliver(slot, makeSocketEvent(FdClose, error));
    }
}

void QtSocketLayer::deliver(Slot& slot, std::uint32_t event) {
    SocketId id = slot.id.load();
    if (slot.sink == nullptr || (slot.mask & socketEventCode(event)) == 0) {
        return;
    }
    // The handler may close the socket or run a modal loop; events are never handled
    // re-entrantly (see silenceDuringDispatch). The notifiers are left as they are meanwhile:
    // turning one off and on again for every datagram would re-register it with the event loop
    // each time, which allocates and wakes the loop once more.
    slot.dispatching = true;
    slot.sink->onSocketEvent(id, event);
    if (slot.id.load() == id) {
        slot.dispatching = false;
        updateNotifiers(slot);
    }
}

}  // namespace zundial::platform
