#include "operator/refusing_scenarios.h"

namespace zundial::operator_side {
namespace {

class SilentScenario final : public Scenario {
public:
    void onMessage(ScenarioActions&, int, const ReceivedMessage&) override {}
};

class CloseScenario final : public Scenario {
public:
    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            actions.close(connection);
        }
    }
};

// The phone sees a connection reset rather than an end of stream: its receive fails instead of
// returning nothing, a different path through its hang-up handling.
class RefuseScenario final : public Scenario {
public:
    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (isMessage(message, protocol::CallSetup)) {
            actions.reset(connection);
        }
    }
};

}  // namespace

std::unique_ptr<Scenario> makeSilentScenario() {
    return std::make_unique<SilentScenario>();
}

std::unique_ptr<Scenario> makeCloseScenario() {
    return std::make_unique<CloseScenario>();
}

std::unique_ptr<Scenario> makeRefuseScenario() {
    return std::make_unique<RefuseScenario>();
}

}  // namespace zundial::operator_side
