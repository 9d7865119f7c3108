#include "operator/operator_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "operator/message_log.h"
#include "operator/socket_setup.h"
#include "operator/stop_signals.h"
#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "protocol/server_table.h"

namespace zundial::operator_side {
namespace {

// Room for the largest UDP payload, so that no datagram is logged cut short.
constexpr std::size_t datagramBufferLength = 65536;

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
    for (std::size_t entry = 0; entry < protocol::serverTable.size(); ++entry) {
        const protocol::ServerEntry& endpoint = protocol::serverTable[entry];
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
    for (const protocol::ServerEntry& endpoint : protocol::serverTable) {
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
    for (const protocol::ServerEntry& endpoint : protocol::serverTable) {
        std::size_t voice = 0;
        while (voiceSockets_[voice].address != endpoint.address) {
            ++voice;
        }
        entryVoiceSocket_.push_back(voice);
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
        // Timers first: a step one of them queues on an idle connection goes out in this round.
        fireDueTimers(Clock::now());
        takeDueSteps(Clock::now());
        playDueVoice(Clock::now());
        sendDueDatagrams(Clock::now());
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
        const protocol::ServerEntry& endpoint =
            protocol::serverTable[static_cast<std::size_t>(listener.entry)];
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
        Connection connection{std::move(fd), listener.entry, {}, {}, false, {}, {}};
        connection.voice.voiceSocket = entryVoiceSocket_[static_cast<std::size_t>(listener.entry)];
        connections_.emplace(id, std::move(connection));
    }
}

void OperatorServer::receiveMessage(int id, Connection& connection) {
    // Exactly one recv of at most 256 bytes: the phone sends each message in a send of its own,
    // and the bytes of one recv are one message.
    std::array<std::uint8_t, protocol::maxReceiveLength> buffer;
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
    if (isMessage(message, protocol::VoiceReport)) {
        logVoiceReport(id, connection, message);
    }
    // From here on the scenario may close the connection, and with it `connection`.
    scenario_.onMessage(*this, id, message);
}

void OperatorServer::send(int connection, std::vector<std::uint8_t> plain) {
    std::vector<std::vector<std::uint8_t>> plains;
    plains.push_back(std::move(plain));
    sendTogether(connection, std::move(plains));
}

void OperatorServer::sendTogether(int connection, std::vector<std::vector<std::uint8_t>> plains) {
    queueStep(connection, QueuedStep{std::move(plains), false});
}

void OperatorServer::sendText(int connection, std::vector<std::uint8_t> plain) {
    std::vector<std::vector<std::uint8_t>> plains;
    plains.push_back(std::move(plain));
    queueStep(connection, QueuedStep{std::move(plains), true});
}

void OperatorServer::queueStep(int connection, QueuedStep step) {
    auto it = connections_.find(connection);
    // A step without messages means hanging up, so an empty list must not be queued as one.
    if (it != connections_.end() && !step.plains.empty()) {
        it->second.outgoing.push_back(std::move(step));
    }
}

void OperatorServer::close(int connection) {
    if (connections_.count(connection) != 0) {
        closeConnection(connection, "operator");
    }
}

void OperatorServer::closeWhenSent(int connection) {
    auto it = connections_.find(connection);
    if (it != connections_.end()) {
        it->second.outgoing.push_back(QueuedStep{{}, false});
    }
}

void OperatorServer::reset(int connection) {
    auto it = connections_.find(connection);
    if (it == connections_.end()) {
        return;
    }
    // With lingering on and a zero timeout, close drops whatever is unsent and answers with a
    // RST instead of a FIN. Should the option not take, the close below is an ordinary one,
    // and the log says so.
    const linger abortive{1, 0};
    const bool isReset =
        ::setsockopt(it->second.fd.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0;
    JsonObject details;
    details.number("connection", connection).string("by", "operator").boolean("reset", isReset);
    if (!isReset) {
        details.string("error", std::string("SO_LINGER: ") + std::strerror(errno));
    }
    dropConnection(connection);
    log_.write("closed", details);
}

long OperatorServer::sendRaw(int connection, std::span<const std::uint8_t> wire) {
    auto it = connections_.find(connection);
    if (it == connections_.end()) {
        return -1;
    }
    if (wire.empty()) {
        return 0;
    }
    const ssize_t n = ::send(it->second.fd.get(), wire.data(), wire.size(), MSG_NOSIGNAL);
    if (n >= 0) {
        return n;
    }
    if (wouldBlock(errno) || errno == EINTR) {
        return 0;  // the phone's receive window is full: this block is not taken
    }
    const bool phoneGone = errno == EPIPE || errno == ECONNRESET;
    closeConnection(connection, phoneGone ? "phone" : "operator",
                    std::string("send: ") + std::strerror(errno));
    return -1;
}

void OperatorServer::log(std::string_view event, const JsonObject& details) {
    log_.write(event, details);
}

void OperatorServer::startTimer(int connection, std::chrono::milliseconds delay, int tag) {
    auto it = connections_.find(connection);
    if (it != connections_.end()) {
        it->second.timers.push_back({Clock::now() + delay, tag});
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
        for (const Timer& timer : connection.timers) {
            any = true;
            earliest = std::min(earliest, timer.due);
        }
        if (connection.voice.playback) {
            any = true;
            earliest = std::min(earliest, connection.voice.playback->due);
        }
    }
    if (!sendQueue_.empty()) {
        any = true;
        earliest = std::min(earliest, sendQueue_.earliest());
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

void OperatorServer::fireDueTimers(Clock::time_point now) {
    struct DueTimer {
        Clock::time_point due;
        int connection;
        int tag;
    };
    // Taken out of the connections before any fires, since the scenario may start new timers
    // or close connections while handling one.
    std::vector<DueTimer> due;
    for (auto& [id, connection] : connections_) {
        std::vector<Timer>& timers = connection.timers;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->due <= now) {
                due.push_back({it->due, id, it->tag});
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const DueTimer& a, const DueTimer& b) { return a.due < b.due; });
    for (const DueTimer& timer : due) {
        // An earlier timer may have closed the connection, and its timers went with it.
        if (connections_.count(timer.connection) != 0) {
            scenario_.onTimer(*this, timer.connection, timer.tag);
        }
    }
}

void OperatorServer::takeDueSteps(Clock::time_point now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        // A step may close the connection, so the iterator moves on first.
        auto current = it++;
        Connection& connection = current->second;
        while (!connection.outgoing.empty() && dueTime(connection) <= now) {
            if (!takeStep(current->first, connection)) {
                break;
            }
        }
    }
}

bool OperatorServer::takeStep(int id, Connection& connection) {
    const QueuedStep step = std::move(connection.outgoing.front());
    connection.outgoing.pop_front();
    if (step.plains.empty()) {
        closeConnection(id, "operator");
        return false;
    }
    return sendPlains(id, connection, step);
}

bool OperatorServer::sendPlains(int id, Connection& connection, const QueuedStep& step) {
    // Each message gets its own header, exactly as if it were sent alone.
    std::vector<std::uint8_t> wire;
    std::vector<std::size_t> partStarts;
    for (const std::vector<std::uint8_t>& plain : step.plains) {
        partStarts.push_back(wire.size());
        wire.resize(wire.size() + plain.size() + 2);
        protocol::scrambleBlock(wire.data() + partStarts.back(), plain.data(), plain.size(),
                                random_);
    }
    const ssize_t n = ::send(connection.fd.get(), wire.data(), wire.size(), MSG_NOSIGNAL);
    if (n < 0) {
        const bool phoneGone = errno == EPIPE || errno == ECONNRESET;
        closeConnection(id, phoneGone ? "phone" : "operator",
                        std::string("send: ") + std::strerror(errno));
        return false;
    }
    connection.hasSent = true;
    connection.lastSend = Clock::now();
    const auto sent = static_cast<std::size_t>(n);
    const std::size_t parts = step.plains.size();
    for (std::size_t i = 0; i < parts; ++i) {
        const std::vector<std::uint8_t>& plain = step.plains[i];
        const std::size_t start = partStarts[i];
        if (start >= sent) {
            break;  // nothing of this part left
        }
        // One line per message, so that a reader looking for a type finds it either way;
        // the lines of one send say they belong together and how long the send was.
        JsonObject details = sentMessageDetails(
            id, connection.entry, plain.data(), plain.size(), wire.data() + start,
            std::min(plain.size() + 2, sent - start), step.showText);
        if (parts > 1) {
            details.boolean("coalesced", true)
                .number("part", static_cast<std::int64_t>(i + 1))
                .number("parts", static_cast<std::int64_t>(parts))
                .number("sendLength", n);
        }
        log_.write("sent", details);
    }
    if (sent != wire.size()) {
        // The rest would reach the phone as a message of its own; better to hang up.
        closeConnection(id, "operator", "send: only part of the message was taken");
        return false;
    }
    noteVoicePortSent(connection, step);
    return true;
}

void OperatorServer::dropConnection(int id) {
    auto it = connections_.find(id);
    if (it != connections_.end()) {
        endVoice(id, it->second.voice);
        connections_.erase(it);
    }
}

void OperatorServer::closeConnection(int id, const char* by, const std::string& error) {
    JsonObject details;
    details.number("connection", id).string("by", by);
    if (!error.empty()) {
        details.string("error", error);
    }
    dropConnection(id);
    log_.write("closed", details);
}

}  // namespace zundial::operator_side
