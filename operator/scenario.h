// How the operator behaves towards the phone. A scenario sees every message of every control
// connection, and every voice datagram, and answers through ScenarioActions; it never touches a
// socket or a clock itself, so each connection runs through it independently.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "operator/received_message.h"

namespace zundial::operator_side {

// A datagram that reached one of the voice sockets.
struct Datagram {
    std::size_t voiceSocket;  // index of the socket it reached
    sockaddr_in from;
    const std::uint8_t* bytes;
    std::size_t length;
};

class ScenarioActions {
public:
    // Queues a message for the connection. Each goes out in its own send, the first at once and
    // every later one a gap after the connection's previous send.
    virtual void send(int connection, std::vector<std::uint8_t> plain) = 0;
    // Hangs up the operator's side now; messages still queued are dropped.
    virtual void close(int connection) = 0;
    // Sends a datagram from one of the voice sockets.
    virtual void sendDatagram(std::size_t voiceSocket, const sockaddr_in& to,
                              const std::uint8_t* bytes, std::size_t length) = 0;

protected:
    ~ScenarioActions() = default;
};

class Scenario {
public:
    virtual ~Scenario() = default;
    virtual void onMessage(ScenarioActions& actions, int connection,
                           const ReceivedMessage& message) = 0;
    virtual void onDatagram(ScenarioActions& /*actions*/, const Datagram& /*datagram*/) {}
};

// The names the command line accepts.
inline constexpr std::string_view scenarioNames[] = {"answer", "silent", "close"};

bool isScenarioName(std::string_view name);

// nullptr for a name not in scenarioNames. Voice port messages carry `voicePort`.
std::unique_ptr<Scenario> makeScenario(std::string_view name, std::uint16_t voicePort);

}  // namespace zundial::operator_side
