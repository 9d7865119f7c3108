#include "operator/unusual_scenarios.h"

#include "operator/operator_messages.h"
#include "operator/voice_echo.h"

namespace zundial::operator_side {
namespace {

// The phone takes the bytes of one recv as one message, so the Ringing that shares the block
// with the CallProceeding reaches it only as trailing bytes of the first.
class CoalesceScenario final : public EchoingScenario {
public:
    explicit CoalesceScenario(const ScenarioConfig& config) : config_(config) {}

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            actions.sendTogether(
                connection, {buildVoicePortMessage(protocol::CallProceeding, config_.voicePort),
                             buildVoicePortMessage(protocol::Ringing, config_.voicePort)});
            actions.send(connection, buildVoicePortMessage(protocol::Connected, config_.voicePort));
        } else if (isMessage(message, protocol::Release)) {
            actions.close(connection);
        }
    }

private:
    ScenarioConfig config_;
};

// Types between and beyond the known ones, including the one at the top of the byte, which
// reads as negative where the type is taken as a signed byte.
constexpr std::uint8_t unknownTypes[] = {0, 7, 9, 127, 0xFF};

class UnknownScenario final : public Scenario {
public:
    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            for (std::uint8_t type : unknownTypes) {
                actions.send(connection, buildBareMessage(type));
            }
        } else if (isMessage(message, protocol::Release)) {
            actions.close(connection);
        }
    }
};

}  // namespace

std::unique_ptr<Scenario> makeCoalesceScenario(const ScenarioConfig& config) {
    return std::make_unique<CoalesceScenario>(config);
}

std::unique_ptr<Scenario> makeUnknownScenario() {
    return std::make_unique<UnknownScenario>();
}

}  // namespace zundial::operator_side
