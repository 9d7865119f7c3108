#include "operator/balance_scenario.h"

#include "operator/balance_query.h"
#include "operator/operator_messages.h"

namespace zundial::operator_side {
namespace {

class BalanceScenario final : public Scenario {
public:
    explicit BalanceScenario(const ScenarioConfig& config)
        : reply_(buildTextMessage(config.balanceText)) {
        // A reply of another type is the very same bytes, so that the only thing the phone
        // could go by is the type byte.
        reply_[protocol::typeOffset] = config.balanceType;
    }

    void onMessage(ScenarioActions& actions, int connection,
                   const ReceivedMessage& message) override {
        if (balanceQueryKind(message) != BalanceQueryKind::None) {
            actions.sendText(connection, reply_);
        }
    }

private:
    std::vector<std::uint8_t> reply_;
};

}  // namespace

std::unique_ptr<Scenario> makeBalanceScenario(const ScenarioConfig& config) {
    return std::make_unique<BalanceScenario>(config);
}

}  // namespace zundial::operator_side
