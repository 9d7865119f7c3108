#include "server/control_connection.h"

#include <arpa/inet.h>

#include "server/call_control.h"
#include "server/messages.h"
#include "server/scramble.h"
#include "server/server_table.h"

namespace zundial::server {
namespace {

// A block needs its 2 header bytes, the magic and the type byte to be a message.
constexpr int shortestMessage = 7;

}  // namespace

ControlConnection::ControlConnection(platform::SocketLayer& sockets, platform::WindowTimers& timers,
                                     CallScreen& screen, platform::RandomGenerator& random,
                                     const settings::PhoneSettings& settings, CallControl& calls)
    : sockets_(sockets),
      timers_(timers),
      screen_(screen),
      random_(random),
      settings_(settings),
      calls_(calls) {}

void ControlConnection::openControlConnection() {
    if (controlSocket_ != platform::NoSocket) {
        sockets_.close(controlSocket_);
    }
    controlSocket_ = sockets_.openTcp();
    const ServerEntry& entry = serverTable[static_cast<std::size_t>(random_.next() & 15)];
    serverAddress_ = ::inet_addr(entry.address);
    sockets_.asyncSelect(controlSocket_, *this,
                         platform::FdRead | platform::FdConnect | platform::FdClose);
    sockets_.connect(controlSocket_, serverAddress_, htons(entry.port));
}

void ControlConnection::onControlSocketEvent(platform::SocketId socket, std::uint32_t event) {
    // An event still queued for a connection that has since been replaced or closed belongs to
    // no call of ours.
    if (socket != controlSocket_ || socket == platform::NoSocket) {
        return;
    }
    if (event == platform::FdClose) {
        screen_.showStatus(u"TCP closed");
        timers_.killTimer(ReplyTimer);
        calls_.releaseCall();
        return;
    }
    if (event == platform::FdConnect) {
        // A call the user ended before its connection stood is not set up after all.
        if (calls_.callState.load() == CallPlacing) {
            sendCallSetup();
        }
        return;
    }

    std::uint8_t wire[maxReceiveLength];
    platform::ReceiveResult received = sockets_.receive(controlSocket_, wire, sizeof wire);
    if (received.wouldBlock()) {
        return;  // nothing arrived after all: not a failure
    }
    timers_.killTimer(ReplyTimer);
    if (received.failed()) {
        screen_.showStatus(u"Tcp socket error");
        sockets_.close(controlSocket_);
        controlSocket_ = platform::NoSocket;
        calls_.releaseCall();
        return;
    }
    if (received.bytes < shortestMessage) {
        return;  // no type byte: not a message
    }
    PlainBuffer plain{};  // a field beyond the received bytes reads as zero
    unscrambleBlock(plain.data(), wire, static_cast<std::size_t>(received.bytes));
    calls_.onControlMessage(plain.data(), static_cast<std::size_t>(received.bytes) - 2);
}

void ControlConnection::sendCallSetup() {
    PlainBuffer plain;
    std::size_t length =
        buildCallSetup(plain, settings_.account, settings_.callerId, calls_.dialledNumber, random_);
    voicePort_ = 0;
    sendPlain(plain.data(), length);
    timers_.setTimer(ReplyTimer, 2000);
}

void ControlConnection::sendRelease() {
    PlainBuffer plain;
    sendPlain(plain.data(), buildRelease(plain, random_));
}

void ControlConnection::sendDigit(char digit) {
    PlainBuffer plain;
    sendPlain(plain.data(), buildDigit(plain, digit, random_));
}

void ControlConnection::sendVoiceReport(std::uint32_t receivedDatagrams) {
    PlainBuffer plain;
    sendPlain(plain.data(), buildVoiceReport(plain, receivedDatagrams, random_));
}

void ControlConnection::sendPlain(const std::uint8_t* plain, std::size_t length) {
    std::uint8_t wire[wireBufferLength];
    std::size_t n = scrambleBlock(wire, plain, length, random_);
    sockets_.send(controlSocket_, wire, n);  // a lost message shows only through the reply timer
}

void ControlConnection::closeControlSocket() {
    if (controlSocket_ != platform::NoSocket) {
        sockets_.close(controlSocket_);
        controlSocket_ = platform::NoSocket;
    }
}

}  // namespace zundial::server
