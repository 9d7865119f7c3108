/*
 * Manages the phone's control TCP socket. It opens a connection to a server entry drawn at random,
 * turns each socket event into a ControlArrival, and scrambles and sends outgoing messages.
 * openControlConnection must come first, since every send goes to controlSocket_ and every event
 * is checked against it. Received blocks are unscrambled into received_, and the returned arrival
 * points into it, so each event's data replaces the previous one's.
 */
#include "call/control_connection.h"

#include <arpa/inet.h>

#include <cstring>

#include "protocol/scramble.h"
#include "protocol/server_table.h"

namespace zundial::call {
ControlConnection::ControlConnection(platform::SocketLayer& sockets,
                                     platform::RandomGenerator& random,
                                     const settings::PhoneSettings& settings,
                                     platform::EventLog& log)
    : sockets_(sockets), random_(random), settings_(settings), log_(log) {}

void ControlConnection::openControlConnection(platform::SocketEventSink& events) {
    // Closing the old socket first means events still queued for it no longer match
    // controlSocket_, so they come back as Nothing.
    if (controlSocket_ != platform::NoSocket) {
        sockets_.close(controlSocket_);
    }
    controlSocket_ = sockets_.openTcp();
    const protocol::ServerEntry& entry = protocol::drawServerEntry(random_);
    // inet_addr gives the address in network byte order, which is the form serverAddress() hands
    // on.
    serverAddress_ = ::inet_addr(entry.address);
    entryAddress_ = entry.address;
    entryPort_ = entry.port;
    platform::logEvent(log_, "control connection to %s:%u tried", entryAddress_, entryPort_);
    // Events are requested before the connect starts, so its outcome is reported to `events`.
    sockets_.asyncSelect(controlSocket_, events,
                         platform::FdRead | platform::FdConnect | platform::FdClose);
    sockets_.connect(controlSocket_, serverAddress_, htons(entry.port));
}

// Only FdClose and FdConnect are recognised by value; every other event, FdRead included, leads to
// a read.
ControlArrival ControlConnection::onControlSocketEvent(platform::SocketId socket,
                                                       std::uint32_t event) {
    // An event still queued for a connection that has since been replaced or closed belongs to
    // no call of ours.
    if (socket != controlSocket_ || socket == platform::NoSocket) {
        return {};
    }
    if (event == platform::FdClose) {
        platform::logEvent(log_, "control connection to %s:%u closed by the server", entryAddress_,
                           entryPort_);
        return {ControlArrival::Closed};
    }
    if (event == platform::FdConnect) {
        platform::logEvent(log_, "control connection to %s:%u connected", entryAddress_,
                           entryPort_);
        return {ControlArrival::Connected};
    }

    std::uint8_t wire[protocol::maxReceiveLength];
    platform::ReceiveResult received = sockets_.receive(controlSocket_, wire, sizeof wire);
    if (received.wouldBlock()) {
        return {};  // nothing arrived after all: not a failure
    }
    if (received.failed()) {
        // A connection refused or reset comes here too: its error is the read's.
        platform::logEvent(log_, "control connection to %s:%u failed: %s", entryAddress_,
                           entryPort_, std::strerror(received.error));
        sockets_.close(controlSocket_);
        // Clearing the id makes later events for this socket return Nothing and lets
        // closeControlSocket skip it.
        controlSocket_ = platform::NoSocket;
        return {ControlArrival::Failed};
    }
    if (received.bytes < protocol::shortestMessageBlock) {
        return {ControlArrival::NotAMessage};  // no type byte
    }
    // Zeroing first stops bytes of a longer earlier message from showing through past this block's
    // end.
    received_.fill(0);
    protocol::unscrambleBlock(received_.data(), wire, static_cast<std::size_t>(received.bytes));
    // The reported length is two less than the bytes read: a 20-byte block gives length 18.
    return {ControlArrival::Message, received_.data(),
            static_cast<std::size_t>(received.bytes) - 2};
}

void ControlConnection::sendCallSetup(std::u16string_view dialledNumber) {
    protocol::PlainBuffer plain;
    std::size_t length = protocol::buildCallSetup(plain, settings_.account, settings_.callerId,
                                                  dialledNumber, random_);
    // Cleared before sending, so a port left from the previous call cannot be taken for this
    // one's.
    voicePort_ = 0;
    sendPlain(plain.data(), length);
}

void ControlConnection::sendRelease() {
    protocol::PlainBuffer plain;
    sendPlain(plain.data(), protocol::buildRelease(plain, random_));
}

void ControlConnection::sendDigit(char digit) {
    protocol::PlainBuffer plain;
    sendPlain(plain.data(), protocol::buildDigit(plain, digit, random_));
}

void ControlConnection::sendVoiceReport(std::uint32_t receivedDatagrams) {
    protocol::PlainBuffer plain;
    sendPlain(plain.data(), protocol::buildVoiceReport(plain, receivedDatagrams, random_));
}

// Scrambles into a local buffer of protocol::wireBufferLength bytes and sends it on the current
// control socket without checking the result.
void ControlConnection::sendPlain(const std::uint8_t* plain, std::size_t length) {
    std::uint8_t wire[protocol::wireBufferLength];
    std::size_t n = protocol::scrambleBlock(wire, plain, length, random_);
    sockets_.send(controlSocket_, wire, n);  // a lost message shows only through the reply timer
}

void ControlConnection::closeControlSocket() {
    if (controlSocket_ != platform::NoSocket) {
        sockets_.close(controlSocket_);
        controlSocket_ = platform::NoSocket;
    }
}

}  // namespace zundial::call
