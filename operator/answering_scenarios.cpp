#include "operator/answering_scenarios.h"

#include <chrono>

#include "operator/operator_messages.h"
#include "operator/voice_echo.h"

namespace zundial::operator_side {
namespace {

// The one timer these scenarios start: the hold, counted from the CallSetup.
constexpr int holdTimer = 1;

constexpr std::string_view connectedText = "Destination connected";

// What every scenario here sends first. The later messages queue behind these, so they keep the
// gap even when the hold is shorter than the answer takes.
void queueAnswer(ScenarioActions& actions, int connection, std::uint16_t voicePort) {
    actions.send(connection, buildVoicePortMessage(protocol::CallProceeding, voicePort));
    actions.send(connection, buildVoicePortMessage(protocol::Ringing, voicePort));
    actions.send(connection, buildVoicePortMessage(protocol::Connected, voicePort));
    actions.send(connection, buildTextMessage(connectedText));
}

class AnswerScenario final : public EchoingScenario {
public:
    explicit AnswerScenario(const ScenarioConfig& config) : config_(config) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            queueAnswer(actions, connection, config_.voicePort);
        } else if (isMessage(message, protocol::Release)) {
            actions.close(connection);
        }
    }

private:
    ScenarioConfig config_;
};

// The operator ends the call. Its Release and its close come a gap apart so that the phone's
// handling of each can be seen on its own; the phone's Release is deliberately not taken as a
// reason to close early, since that would hide the second step.
class ReleaseAfterScenario final : public EchoingScenario {
public:
    explicit ReleaseAfterScenario(const ScenarioConfig& config) : config_(config) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            queueAnswer(actions, connection, config_.voicePort);
            actions.startTimer(connection, config_.hold, holdTimer);
        }
    }

    void onTimer(ScenarioActions& actions, int connection, int tag) override {
        if (tag == holdTimer) {
            actions.send(connection,
                         buildBareMessage(static_cast<std::uint8_t>(protocol::Release)));
            actions.closeWhenSent(connection);
        }
    }

private:
    ScenarioConfig config_;
};

// Billing texts in their name=value form: the rate once the call is up, the charge while it
// runs.
class ChargeScenario final : public EchoingScenario {
public:
    explicit ChargeScenario(const ScenarioConfig& config) : config_(config) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            queueAnswer(actions, connection, config_.voicePort);
            actions.send(connection, buildTextMessage(config_.rateText));
            actions.startTimer(connection, config_.hold, holdTimer);
        } else if (isMessage(message, protocol::Release)) {
            actions.close(connection);
        }
    }

    void onTimer(ScenarioActions& actions, int connection, int tag) override {
        if (tag == holdTimer) {
            actions.send(connection, buildTextMessage(config_.chargeText));
        }
    }

private:
    ScenarioConfig config_;
};

// A second "Destination connected" while the call is already up, to see how the phone treats a
// repeated one.
class ReanswerScenario final : public EchoingScenario {
public:
    explicit ReanswerScenario(const ScenarioConfig& config) : config_(config) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            queueAnswer(actions, connection, config_.voicePort);
            actions.startTimer(connection, config_.hold, holdTimer);
        } else if (isMessage(message, protocol::Release)) {
            actions.close(connection);
        }
    }

    void onTimer(ScenarioActions& actions, int connection, int tag) override {
        if (tag == holdTimer) {
            actions.send(connection, buildTextMessage(connectedText));
        }
    }

private:
    ScenarioConfig config_;
};

// The answer, and the announcement played to the phone once its voice shows where to send it:
// at once, or a while later, as a far party who starts talking once the phone's voice path has
// settled, so that what the phone sends before the first word shows the room without them. The
// phone's own voice is counted but not echoed, so that what it plays is the clip alone.
class AnnounceScenario final : public Scenario {
public:
    AnnounceScenario(const ScenarioConfig& config, std::chrono::milliseconds delay)
        : config_(config), delay_(delay) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            queueAnswer(actions, connection, config_.voicePort);
        } else if (isMessage(message, protocol::Release)) {
            actions.close(connection);
        }
    }

    // A call has one voice peer, so the clip plays once per call.
    void onVoicePeer(ScenarioActions& actions, int connection) override {
        if (delay_.count() == 0) {
            actions.playVoice(connection, config_.announcement);
        } else {
            actions.startTimer(connection, delay_, holdTimer);
        }
    }

    void onTimer(ScenarioActions& actions, int connection, int tag) override {
        if (tag == holdTimer) {
            actions.playVoice(connection, config_.announcement);
        }
    }

private:
    ScenarioConfig config_;
    std::chrono::milliseconds delay_;
};

}  // namespace

std::unique_ptr<Scenario> makeAnswerScenario(const ScenarioConfig& config) {
    return std::make_unique<AnswerScenario>(config);
}

std::unique_ptr<Scenario> makeReleaseAfterScenario(const ScenarioConfig& config) {
    return std::make_unique<ReleaseAfterScenario>(config);
}

std::unique_ptr<Scenario> makeChargeScenario(const ScenarioConfig& config) {
    return std::make_unique<ChargeScenario>(config);
}

std::unique_ptr<Scenario> makeReanswerScenario(const ScenarioConfig& config) {
    return std::make_unique<ReanswerScenario>(config);
}

std::unique_ptr<Scenario> makeAnnounceScenario(const ScenarioConfig& config) {
    return std::make_unique<AnnounceScenario>(config, std::chrono::milliseconds(0));
}

std::unique_ptr<Scenario> makeTalkScenario(const ScenarioConfig& config) {
    return std::make_unique<AnnounceScenario>(config, config.hold);
}

}  // namespace zundial::operator_side
