#include "operator/scenario.h"

#include <algorithm>

#include "operator/operator_messages.h"
#include "server/messages.h"

namespace zundial::operator_side {
namespace {

// Only blocks that carry the magic count as messages of the phone; anything else is logged and
// otherwise ignored.
bool isMessage(const ReceivedMessage& message, server::ControlMessageType type) {
    return message.magicMatches && message.type == static_cast<std::uint8_t>(type);
}

// The operator takes the call: proceeding, ringing, connected and a text for the display, then
// waits for the phone to hang up.
class AnswerScenario final : public Scenario {
public:
    explicit AnswerScenario(std::uint16_t voicePort) : voicePort_(voicePort) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, server::CallSetup)) {
            actions.send(connection, buildVoicePortMessage(server::CallProceeding, voicePort_));
            actions.send(connection, buildVoicePortMessage(server::Ringing, voicePort_));
            actions.send(connection, buildVoicePortMessage(server::Connected, voicePort_));
            actions.send(connection, buildTextMessage("Destination connected"));
        } else if (isMessage(message, server::Release)) {
            actions.close(connection);
        }
    }

private:
    std::uint16_t voicePort_;
};

// Accepts and listens, and never says a word: the phone's timeouts are what is under test.
class SilentScenario final : public Scenario {
public:
    void onMessage(ScenarioActions&, int, const ReceivedMessage&) override {}
};

// Hangs up as soon as the phone asks for a call.
class CloseScenario final : public Scenario {
public:
    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, server::CallSetup)) {
            actions.close(connection);
        }
    }
};

}  // namespace

bool isScenarioName(std::string_view name) {
    return std::find(std::begin(scenarioNames), std::end(scenarioNames), name) !=
           std::end(scenarioNames);
}

std::unique_ptr<Scenario> makeScenario(std::string_view name, std::uint16_t voicePort) {
    if (name == "answer") {
        return std::make_unique<AnswerScenario>(voicePort);
    }
    if (name == "silent") {
        return std::make_unique<SilentScenario>();
    }
    if (name == "close") {
        return std::make_unique<CloseScenario>();
    }
    return nullptr;
}

}  // namespace zundial::operator_side
