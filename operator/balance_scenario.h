// The balance connection: the phone's Settings page opens a short connection of its own, sends
// one balance query and waits for a Text that carries the credit. The operator answers every
// query with one message and then leaves the connection as it is, open until the phone closes
// it at its next query or when it exits.
#pragma once

#include <memory>
#include <string_view>

#include "operator/scenario.h"

namespace zundial::operator_side {

// The name before the credit in the text the phone looks for.
inline constexpr std::string_view creditKeyword = "h323-credit-amount=";

// Answers each balance query, of either kind (balance_query.h), with config.balanceText under
// config.balanceType in a send of its own; a CallSetup, or anything else, gets nothing.
std::unique_ptr<Scenario> makeBalanceScenario(const ScenarioConfig& config);

}  // namespace zundial::operator_side
