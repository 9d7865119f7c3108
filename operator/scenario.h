// How the operator behaves towards the phone. A scenario sees every message of every control
// connection, and every voice datagram, and answers through ScenarioActions; it never touches a
// socket or a clock itself, so each connection runs through it independently.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "operator/received_message.h"
#include "server/messages.h"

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
    // Queues messages that go out back to back in a single send, each scrambled with its own
    // header: the phone's one recv then takes them all as one block. The send is spaced from
    // the others like any other.
    virtual void sendTogether(int connection, std::vector<std::vector<std::uint8_t>> plains) = 0;
    // Hangs up the operator's side now; messages still queued are dropped.
    virtual void close(int connection) = 0;
    // Queues the hang-up behind the messages queued so far: it happens a gap after the last of
    // them has gone out.
    virtual void closeWhenSent(int connection) = 0;
    // Tears the connection down with a reset instead of an orderly close, as a server that
    // refuses the call outright would.
    virtual void reset(int connection) = 0;
    // Calls the scenario's onTimer with `tag` once `delay` has passed. A connection that closes
    // first, from either side, takes its timers with it.
    virtual void startTimer(int connection, std::chrono::milliseconds delay, int tag) = 0;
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
    virtual void onTimer(ScenarioActions& /*actions*/, int /*connection*/, int /*tag*/) {}
    virtual void onDatagram(ScenarioActions& /*actions*/, const Datagram& /*datagram*/) {}
};

// What the command line gives every scenario.
struct ScenarioConfig {
    std::uint16_t voicePort = 40000;    // carried by the voice port messages
    std::chrono::milliseconds hold{0};  // how long the waiting scenarios wait after a CallSetup
};

// The names the command line accepts, each with the one line that --help shows for it.
struct ScenarioName {
    std::string_view name;
    std::string_view summary;
};

inline constexpr ScenarioName scenarioNames[] = {
    {"answer", "the answer alone"},
    {"silent", "accept and listen, never answer"},
    {"close", "close (FIN) as soon as a CallSetup arrives"},
    {"refuse", "reset (RST) as soon as a CallSetup arrives"},
    {"release-after", "answer; Release at the hold, close a gap later"},
    {"charge", "answer, rate text a gap later, charge text at the hold"},
    {"reanswer", "answer, \"Destination connected\" again at the hold"},
    {"coalesce", "proceeding and ringing in one send, connected a gap later"},
    {"unknown", "bare messages of types 0, 7, 9, 127 and 255, a gap apart"},
};

// Only blocks that carry the magic count as messages of the phone; anything else is logged and
// otherwise ignored.
inline bool isMessage(const ReceivedMessage& message, server::ControlMessageType type) {
    return message.magicMatches && message.type == static_cast<std::uint8_t>(type);
}

bool isScenarioName(std::string_view name);

// nullptr for a name not in scenarioNames.
std::unique_ptr<Scenario> makeScenario(std::string_view name, const ScenarioConfig& config);

}  // namespace zundial::operator_side
