// The operator's server: listens on every entry of the server table and on the voice port of
// both server addresses, and runs one poll loop for all of them. Incoming blocks are logged and
// handed to the scenario; the sends the scenario queues go out spaced by the gap, its timers
// fire and the voice it plays goes out every 20 ms, all timed by poll's timeout rather than by
// sleeping, so that many connections can be mid-call at once without holding each other up.
// Voice datagrams are tied to calls by the phone's UDP address (operator_voice.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "operator/event_log.h"
#include "operator/impairment.h"
#include "operator/scenario.h"
#include "operator/unique_fd.h"
#include "operator/voice_call.h"
#include "operator/voice_datagram.h"
#include "operator/voice_recording.h"
#include "operator/voice_send_queue.h"
#include "platform/random_generator.h"

namespace zundial::operator_side {

struct ServerConfig {
    std::uint16_t portOffset = 0;
    std::uint16_t voicePort = 40000;
    std::chrono::milliseconds gap{100};
    Impairment impairment;   // of the voice sent to the phone
    std::uint32_t seed = 0;  // of the impairment's draws, with each call's connection number
    // Records the voice of the first call whose voice peer becomes known; none when null.
    VoiceRecording* recording = nullptr;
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
    // One step of a connection's queue: plain messages that leave together in a single send,
    // or, with none, the operator hanging up.
    struct QueuedStep {
        std::vector<std::vector<std::uint8_t>> plains;
        bool showText = false;  // the messages are laid out as Texts, whatever their type
    };
    struct Timer {
        Clock::time_point due;
        int tag;
    };
    struct Connection {
        UniqueFd fd;
        int entry;
        std::deque<QueuedStep> outgoing;  // steps not taken yet
        std::vector<Timer> timers;        // not fired yet
        bool hasSent = false;
        Clock::time_point lastSend;
        VoiceCall voice;
    };

    // ScenarioActions
    void send(int connection, std::vector<std::uint8_t> plain) override;
    void sendTogether(int connection, std::vector<std::vector<std::uint8_t>> plains) override;
    void sendText(int connection, std::vector<std::uint8_t> plain) override;
    void close(int connection) override;
    void closeWhenSent(int connection) override;
    void reset(int connection) override;
    void startTimer(int connection, std::chrono::milliseconds delay, int tag) override;
    void echoVoice(int connection, const std::uint8_t* frames, std::size_t frameCount) override;
    void playVoice(int connection, std::span<const std::uint8_t> frames) override;
    long sendRaw(int connection, std::span<const std::uint8_t> wire) override;
    bool sendRawDatagram(int connection, std::span<const std::uint8_t> bytes) override;
    void log(std::string_view event, const JsonObject& details) override;

    // Queues the step unless it has no messages, which would mean hanging up.
    void queueStep(int connection, QueuedStep step);
    void acceptAll(const Listener& listener);
    void receiveDatagrams(std::size_t voiceSocket);
    void receiveMessage(int id, Connection& connection);
    void fireDueTimers(Clock::time_point now);
    void takeDueSteps(Clock::time_point now);
    // Takes the connection's next step; false when the connection is gone afterwards.
    bool takeStep(int id, Connection& connection);
    bool sendPlains(int id, Connection& connection, const QueuedStep& step);
    void closeConnection(int id, const char* by, const std::string& error = {});
    // Forgets the connection, after logging what its voice came to.
    void dropConnection(int id);
    // The time the connection's next queued step is due.
    Clock::time_point dueTime(const Connection& connection) const;
    // Milliseconds until the earliest queued step, timer or played datagram is due, or -1 when
    // there is none.
    int pollTimeout(Clock::time_point now) const;

    // The voice side, in operator_voice.cpp.
    // Notes the voice port messages among a send that went out: they make the call one that
    // the phone's next unknown voice address may belong to.
    void noteVoicePortSent(Connection& connection, const QueuedStep& step);
    // The call a datagram from `from` belongs to, tying it to the most recent call on the
    // socket's address that offered a voice port and has no peer yet; 0 when there is none.
    int findVoiceCall(std::size_t voiceSocket, const sockaddr_in& from, bool& isNewPeer);
    // Sends one datagram of frames to the call's peer; false when it did not go.
    bool sendFrames(int id, VoiceCall& voice, const std::uint8_t* frames, std::size_t frameCount);
    // Sends voiceOut_'s first `length` bytes to the call's peer; false when it did not go.
    bool sendDatagram(int id, VoiceCall& voice, const OperatorDatagram& bytes, std::size_t length);
    // Hands voiceOut_ to the impairment, which loses it or queues its copies (voice_impairing.cpp).
    void impair(int id, VoiceCall& voice, std::size_t length);
    // Sends the queued datagrams that are due.
    void sendDueDatagrams(Clock::time_point now);
    void logImpairment(int id, const VoiceCall& voice);
    void playDueVoice(Clock::time_point now);
    void logVoiceSummary(int id, const VoiceCall& voice);
    // Writes the recording of the call's voice out, and logs "recorded" or the error.
    void finishRecording(int id);
    // Stops the call's playing and unties its peer, logging how far each had come.
    void endVoice(int id, VoiceCall& voice);
    void logVoiceReport(int id, const Connection& connection, const ReceivedMessage& message);

    ServerConfig config_;
    Scenario& scenario_;
    EventLog& log_;
    platform::RandomGenerator& random_;
    std::vector<Listener> listeners_;
    std::vector<VoiceSocket> voiceSockets_;
    std::map<int, Connection> connections_;  // by connection number, counted from 1
    int lastConnectionId_ = 0;
    std::vector<std::size_t> entryVoiceSocket_;  // by server table entry
    std::map<std::uint64_t, int> voicePeers_;    // connection by voice socket and peer address
    std::vector<std::uint8_t> datagramBuffer_;
    OperatorDatagram voiceOut_;
    VoiceSendQueue sendQueue_;
};

}  // namespace zundial::operator_side
