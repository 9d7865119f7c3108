// The socket layer on POSIX sockets. Readiness is watched with Qt's socket notifiers, so every
// event is delivered on the thread that owns this object: the window thread.
#pragma once

#include <QObject>
#include <array>
#include <atomic>

#include "platform/socket_layer.h"

class QSocketNotifier;

namespace zundial::platform {

class QtSocketLayer final : public QObject, public SocketLayer {
    Q_OBJECT
public:
    explicit QtSocketLayer(QObject* parent = nullptr);
    ~QtSocketLayer() override;

    void startup() override {}
    void cleanup() override;
    SocketId openTcp() override;
    SocketId openUdp() override;
    void asyncSelect(SocketId socket, SocketEventSink& sink, std::uint32_t mask) override;
    int connect(SocketId socket, std::uint32_t address, std::uint16_t port) override;
    int send(SocketId socket, const void* data, std::size_t length) override;
    ReceiveResult receive(SocketId socket, void* buffer, std::size_t capacity) override;
    void close(SocketId socket) override;

private:
    static constexpr std::size_t SlotCount = 64;
    struct Slot {
        // Read by send() on any thread; written only by the window thread.
        std::atomic<SocketId> id{NoSocket};
        std::atomic<int> fd{-1};
        bool udp = false;
        bool connecting = false;  // a TCP connect is under way
        bool connected = false;   // a TCP connect has succeeded
        bool dispatching = false;
        int pendingError = 0;  // a failed connect or a reset: what receives report
        SocketEventSink* sink = nullptr;
        std::uint32_t mask = 0;
        QSocketNotifier* readNotifier = nullptr;
        QSocketNotifier* writeNotifier = nullptr;
    };

    SocketId open(bool udp);
    Slot* find(SocketId socket);
    void updateNotifiers(Slot& slot);
    bool silenceDuringDispatch(Slot& slot);
    void onReadable(std::size_t index);
    void onWritable(std::size_t index);
    void deliver(Slot& slot, std::uint32_t event);

    std::array<Slot, SlotCount> slots_;
    std::uint32_t serial_ = 0;
};

}  // namespace zundial::platform
