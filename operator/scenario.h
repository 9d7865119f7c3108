// How the operator behaves towards the phone. A scenario sees every message of every control
// connection, and every voice datagram, and answers through ScenarioActions; it never touches a
// socket or a clock itself, so each connection runs through it independently.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operator/json_writer.h"
#include "operator/received_message.h"
#include "protocol/messages.h"

namespace zundial::operator_side {

// A datagram that reached one of the voice sockets.
struct Datagram {
    std::size_t voiceSocket;  // index of the socket it reached
    sockaddr_in from;
    const std::uint8_t* bytes;
    std::size_t length;
    int connection;  // the call whose voice peer sent it; 0 when it belongs to none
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
    // Queues a message laid out as a Text (zero-terminated text from byte 5) whatever its type
    // byte says, and goes out as send's do; its "sent" line shows the text even when the type
    // byte is not that of a Text.
    virtual void sendText(int connection, std::vector<std::uint8_t> plain) = 0;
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
    // Sends one or two frames (10 bytes each, back to back) to the connection's voice peer at
    // once, behind the operator's own header, and counts the datagram as an echo. Nothing is
    // sent while the peer is unknown.
    virtual void echoVoice(int connection, const std::uint8_t* frames, std::size_t frameCount) = 0;
    // Plays whole frames to the connection's voice peer, two to a datagram, one datagram every
    // 20 ms, starting now, and logs "announced" when the last has gone. The frames must outlive
    // the server; closing the connection stops the playing.
    virtual void playVoice(int connection, std::span<const std::uint8_t> frames) = 0;
    // Sends the bytes on the connection at once, exactly as given: not scrambled, not spaced
    // from other sends and not logged one by one, for a scenario that floods the phone and logs
    // its own totals. Returns how many bytes the connection took (fewer, down to 0, while the
    // phone does not read fast enough), or -1 when the connection is gone.
    virtual long sendRaw(int connection, std::span<const std::uint8_t> wire) = 0;
    // Sends the bytes as one datagram to the connection's voice peer at once, unlogged, and
    // counts it as sent to the phone; false while the peer is unknown or when it did not go.
    virtual bool sendRawDatagram(int connection, std::span<const std::uint8_t> bytes) = 0;
    // Writes one line of the operator's log.
    virtual void log(std::string_view event, const JsonObject& details) = 0;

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
    // The phone's first datagram of the call has arrived: from now on the connection's voice
    // peer is known and voice can be sent to it.
    virtual void onVoicePeer(ScenarioActions& /*actions*/, int /*connection*/) {}
};

// What the command line gives every scenario.
struct ScenarioConfig {
    std::uint16_t voicePort = 40000;    // carried by the voice port messages
    std::chrono::milliseconds hold{0};  // how long the waiting scenarios wait after a CallSetup
    // The announcement as G.729 frames, an even number of them; loaded only for announce and
    // talk.
    std::span<const std::uint8_t> announcement;
    // What the balance scenario answers each balance query with: this text laid out as a Text,
    // under this type byte.
    std::string balanceText;
    std::uint8_t balanceType = protocol::Text;
    // The charge scenario's texts, keyword and value.
    std::string rateText = "h323-call-rate=0.020";
    std::string chargeText = "h323-call-charge=1.25";
    // How long the hostile scenario fires at the phone, counted while it fires.
    std::chrono::milliseconds hostile{3000};
    // What the hostile scenario draws its blocks and datagrams from.
    std::uint32_t seed = 0;
};

// The names the command line accepts, each with the one line that --help shows for it.
struct ScenarioName {
    std::string_view name;
    std::string_view summary;
};

inline constexpr ScenarioName scenarioNames[] = {
    {"answer", "the answer alone"},
    {"announce", "answer, then play the --clip speech to the phone once"},
    {"talk", "answer; play the --clip speech once, --hold-ms after the phone's first datagram"},
    {"silent", "accept and listen, never answer"},
    {"close", "close (FIN) as soon as a CallSetup arrives"},
    {"refuse", "reset (RST) as soon as a CallSetup arrives"},
    {"release-after", "answer; Release at the hold, close a gap later"},
    {"charge", "answer, rate text a gap later, charge text at the hold"},
    {"reanswer", "answer, \"Destination connected\" again at the hold"},
    {"coalesce", "proceeding and ringing in one send, connected a gap later"},
    {"unknown", "bare messages of types 0, 7, 9, 127 and 255, a gap apart"},
    {"balance", "answer each balance query with one text; ignore CallSetup"},
    {"hostile", "answer, flood each call once its voice is up, --hostile-ms in all; then answer"},
};

// Only blocks that carry the magic count as messages of the phone; anything else is logged and
// otherwise ignored.
inline bool isMessage(const ReceivedMessage& message, protocol::ControlMessageType type) {
    return message.magicMatches && message.type == static_cast<std::uint8_t>(type);
}

bool isScenarioName(std::string_view name);

// nullptr for a name not in scenarioNames.
std::unique_ptr<Scenario> makeScenario(std::string_view name, const ScenarioConfig& config);

}  // namespace zundial::operator_side
