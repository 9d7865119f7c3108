#include "operator/operator_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "operator/message_log.h"
#include "operator/socket_setup.h"
#include "operator/stop_signals.h"
#include "server/messages.h"
#include "server/scramble.h"
#include "server/server_table.h"

namespace zundial::operator_side {
namespace {

// Room for the largest UDP payload, so that no datagram is logged cut short.
constexpr std::size_t datagramBufferLength = 65536;
// How many datagrams one wake-up reads before the control connections get their turn again.
constexpr int datagramsPerWake = 64;

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

OperatorServer::OperatorServer(const ServerConfig& config, Scenario& scenario, EventLog& log,
                               platform::RandomGenerator& random)
    : config_(config),
      scenario_(scenario),
      log_(log),
      random_(random),
      datagramBuffer_(datagramBufferLength) {}

bool OperatorServer::open(std::string& error) {
    for (std::size_t entry = 0; entry < server::serverTable.size(); ++entry) {
        const server::ServerEntry& endpoint = server::serverTable[entry];
        const unsigned port = unsigned{endpoint.port} + config_.portOffset;
        if (port > 65535) {
            error = "cannot bind " + std::string(endpoint.address) + ":" + std::to_string(port) +
                    ": port out of range (table port " + std::to_string(endpoint.port) +
                    " + offset " + std::to_string(config_.portOffset) + ")";
            return false;
        }
        UniqueFd fd = openTcpListener(endpoint.address, static_cast<std::uint16_t>(port), error);
        if (!fd.valid()) {
            return false;
        }
        listeners_.push_back({std::move(fd), static_cast<int>(entry)});
    }
    // One voice socket per distinct server address, in table order.
    for (const server::ServerEntry& endpoint : server::serverTable) {
        bool known = false;
        for (const VoiceSocket& voice : voiceSockets_) {
            known = known || voice.address == endpoint.address;
        }
        if (known) {
            continue;
        }
        UniqueFd fd = openUdpSocket(endpoint.address, config_.voicePort, error);
        if (!fd.valid()) {
            return false;
        }
        voiceSockets_.push_back({std::move(fd), endpoint.address});
    }
    return true;
}

int OperatorServer::run(int stopFd) {
    std::vector<pollfd> fds;
    std::vector<int> polledConnections;
    for (;;) {
        // The fixed sockets come first, in a known order: stop pipe, listeners, voice sockets.
        fds.clear();
        polledConnections.clear();
        fds.push_back({stopFd, POLLIN, 0});
        for (const Listener& listener : listeners_) {
            fds.push_back({listener.fd.get(), POLLIN, 0});
        }
        for (const VoiceSocket& voice : voiceSockets_) {
            fds.push_back({voice.fd.get(), POLLIN, 0});
        }
        for (const auto& [id, connection] : connections_) {
            fds.push_back({connection.fd.get(), POLLIN, 0});
            polledConnections.push_back(id);
        }

        const int ready = ::poll(fds.data(), fds.size(), pollTimeout(Clock::now()));
        if (ready < 0 && errno != EINTR) {
            log_.write("error",
                       JsonObject().string("error", std::string("poll: ") + std::strerror(errno)));
            return -1;
        }
        if (ready > 0) {
            if (fds[0].revents != 0) {
                const int signal = takeStopSignal(stopFd);
                while (!connections_.empty()) {
                    closeConnection(connections_.begin()->first, "operator");
                }
                return signal;
            }
            std::size_t index = 1;
            for (const Listener& listener : listeners_) {
                if (fds[index++].revents != 0) {
                    acceptAll(listener);
                }
            }
            for (std::size_t voice = 0; voice < voiceSockets_.size(); ++voice) {
                if (fds[index++].revents != 0) {
                    receiveDatagrams(voice);
                }
            }
            for (int id : polledConnections) {
                const short events = fds[index++].revents;
                // The scenario may have closed a connection polled in this round.
                auto it = connections_.find(id);
                if (events != 0 && it != connections_.end()) {
                    receiveMessage(id, it->second);
                }
            }
        }
        sendDueMessages(Clock::now());
    }
}

void OperatorServer::acceptAll(const Listener& listener) {
    for (;;) {
        UniqueFd fd(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (!wouldBlock(errno) && errno != EINTR && errno != ECONNABORTED) {
                log_.write("error",
                           JsonObject()
                               .number("entry", listener.entry)
                               .string("error", std::string("accept: ") + std::strerror(errno)));
            }
            return;
        }
        const int id = ++lastConnectionId_;
        const server::ServerEntry& endpoint =
            server::serverTable[static_cast<std::size_t>(listener.entry)];
        log_.write("accepted", JsonObject()
                                   .number("connection", id)
                                   .number("entry", listener.entry)
                                   .string("address", endpoint.address)
                                   .number("port", endpoint.port));
        if (!setNoDelay(fd.get())) {
            log_.write("error",
                       JsonObject()
                           .number("connection", id)
                           .string("error", std::string("TCP_NODELAY: ") + std::strerror(errno)));
        }
        connections_.emplace(id, Connection{std::move(fd), listener.entry, {}, false, {}});
    }
}

void OperatorServer::receiveDatagrams(std::size_t voiceSocket) {
    std::vector<std::uint8_t>& buffer = datagramBuffer_;
    const VoiceSocket& voice = voiceSockets_[voiceSocket];
    for (int i = 0; i < datagramsPerWake; ++i) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(voice.fd.get(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (!wouldBlock(errno) && errno != EINTR) {
                log_.write("error",
                           JsonObject()
                               .string("address", voice.address)
                               .string("error", std::string("recvfrom: ") + std::strerror(errno)));
            }
            return;
        }
        const auto length = static_cast<std::size_t>(n);
        log_.write("datagram", JsonObject()
                                   .string("address", voice.address)
                                   .number("port", config_.voicePort)
                                   .string("from", endpointText(from))
                                   .number("length", n)
                                   .hex("bytes", buffer.data(), length));
        scenario_.onDatagram(*this, Datagram{voiceSocket, from, buffer.data(), length});
    }
}

void OperatorServer::receiveMessage(int id, Connection& connection) {
    // Exactly one recv of at most 256 bytes: the phone sends each message in a send of its own,
    // and the bytes of one recv are one message.
    std::array<std::uint8_t, server::maxReceiveLength> buffer;
    const ssize_t n = ::recv(connection.fd.get(), buffer.data(), buffer.size(), 0);
    if (n == 0) {
        closeConnection(id, "phone");
        return;
    }
    if (n < 0) {
        if (!wouldBlock(errno) && errno != EINTR) {
            closeConnection(id, "phone", std::strerror(errno));
        }
        return;
    }
    const ReceivedMessage message = decodeBlock(buffer.data(), static_cast<std::size_t>(n));
    log_.write("message", receivedMessageDetails(id, connection.entry, message));
    // From here on the scenario may close the connection, and with it `connection`.
    scenario_.onMessage(*this, id, message);
}

void OperatorServer::send(int connection, std::vector<std::uint8_t> plain) {
    auto it = connections_.find(connection);
    if (it != connections_.end()) {
        it->second.outgoing.push_back(std::move(plain));
    }
}

void OperatorServer::close(int connection) {
    if (connections_.count(connection) != 0) {
        closeConnection(connection, "operator");
    }
}

void OperatorServer::sendDatagram(std::size_t voiceSocket, const sockaddr_in& to,
                                  const std::uint8_t* bytes, std::size_t length) {
    const VoiceSocket& voice = voiceSockets_.at(voiceSocket);
    if (::sendto(voice.fd.get(), bytes, length, 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) < 0) {
        log_.write("error", JsonObject()
                                .string("address", voice.address)
                                .string("to", endpointText(to))
                                .string("error", std::string("sendto: ") + std::strerror(errno)));
    }
}

OperatorServer::Clock::time_point OperatorServer::dueTime(const Connection& connection) const {
    return connection.hasSent ? connection.lastSend + config_.gap : Clock::time_point::min();
}

int OperatorServer::pollTimeout(Clock::time_point now) const {
    bool any = false;
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [id, connection] : connections_) {
        if (!connection.outgoing.empty()) {
            any = true;
            earliest = std::min(earliest, dueTime(connection));
        }
    }
    if (!any) {
        return -1;
    }
    if (earliest <= now) {
        return 0;
    }
    // Rounded up: waking a little early would only spin through another poll.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count());
}

void OperatorServer::sendDueMessages(Clock::time_point now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        // sendOne closes the connection on failure, so the iterator moves on first.
        auto current = it++;
        Connection& connection = current->second;
        while (!connection.outgoing.empty() && dueTime(connection) <= now) {
            if (!sendOne(current->first, connection)) {
                break;
            }
        }
    }
}

bool OperatorServer::sendOne(int id, Connection& connection) {
    const std::vector<std::uint8_t> plain = std::move(connection.outgoing.front());
    connection.outgoing.pop_front();
    std::array<std::uint8_t, server::wireBufferLength> wire;
    const std::size_t wireLength =
        server::scrambleBlock(wire.data(), plain.data(), plain.size(), random_);
    const ssize_t n = ::send(connection.fd.get(), wire.data(), wireLength, MSG_NOSIGNAL);
    if (n < 0) {
        const bool phoneGone = errno == EPIPE || errno == ECONNRESET;
        closeConnection(id, phoneGone ? "phone" : "operator",
                        std::string("send: ") + std::strerror(errno));
        return false;
    }
    connection.hasSent = true;
    connection.lastSend = Clock::now();
    log_.write("sent", sentMessageDetails(id, connection.entry, plain.data(), plain.size(),
                                          wire.data(), static_cast<std::size_t>(n)));
    if (static_cast<std::size_t>(n) != wireLength) {
        // The rest would reach the phone as a message of its own; better to hang up.
        closeConnection(id, "operator", "send: only part of the message was taken");
        return false;
    }
    return true;
}

void OperatorServer::closeConnection(int id, const char* by, const std::string& error) {
    JsonObject details;
    details.number("connection", id).string("by", by);
    if (!error.empty()) {
        details.string("error", error);
    }
    connections_.erase(id);
    log_.write("closed", details);
}

}  // namespace zundial::operator_side
