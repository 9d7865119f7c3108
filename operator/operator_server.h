// The operator's server: listens on every entry of the server table and on the voice port of
// both server addresses, and runs one poll loop for all of them. Incoming blocks are logged and
// handed to the scenario; the messages the scenario queues go out one send each, spaced by the
// gap, timed by poll's timeout so that many connections can be mid-answer at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "operator/event_log.h"
#include "operator/scenario.h"
#include "operator/unique_fd.h"
#include "platform/random_generator.h"

namespace zundial::operator_side {

struct ServerConfig {
    std::uint16_t portOffset = 0;
    std::uint16_t voicePort = 40000;
    std::chrono::milliseconds gap{100};
};

class OperatorServer final : private ScenarioActions {
public:
    OperatorServer(const ServerConfig& config, Scenario& scenario, EventLog& log,
                   platform::RandomGenerator& random);

    // Binds every endpoint; on the first failure returns false with `error` naming it.
    bool open(std::string& error);

    // Serves until `stopFd` becomes readable; returns the signal number read from it, or -1
    // when poll itself fails and the server cannot go on.
    int run(int stopFd);

    std::size_t listenerCount() const { return listeners_.size(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Listener {
        UniqueFd fd;
        int entry;  // index into the server table
    };
    struct VoiceSocket {
        UniqueFd fd;
        std::string address;
    };
    struct Connection {
        UniqueFd fd;
        int entry;
        std::deque<std::vector<std::uint8_t>> outgoing;  // plain messages not sent yet
        bool hasSent = false;
        Clock::time_point lastSend;
    };

    // ScenarioActions
    void send(int connection, std::vector<std::uint8_t> plain) override;
    void close(int connection) override;
    void sendDatagram(std::size_t voiceSocket, const sockaddr_in& to, const std::uint8_t* bytes,
                      std::size_t length) override;

    void acceptAll(const Listener& listener);
    void receiveDatagrams(std::size_t voiceSocket);
    void receiveMessage(int id, Connection& connection);
    void sendDueMessages(Clock::time_point now);
    bool sendOne(int id, Connection& connection);
    void closeConnection(int id, const char* by, const std::string& error = {});
    // The time the connection's next queued message is due.
    Clock::time_point dueTime(const Connection& connection) const;
    // Milliseconds until the earliest queued message is due, or -1 when none is queued.
    int pollTimeout(Clock::time_point now) const;

    ServerConfig config_;
    Scenario& scenario_;
    EventLog& log_;
    platform::RandomGenerator& random_;
    std::vector<Listener> listeners_;
    std::vector<VoiceSocket> voiceSockets_;
    std::map<int, Connection> connections_;  // by connection number, counted from 1
    int lastConnectionId_ = 0;
    std::vector<std::uint8_t> datagramBuffer_;
};

}  // namespace zundial::operator_side
