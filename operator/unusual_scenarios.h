// Scenarios that send what the phone's receive path handles least often: two messages in one
// block, and message types it does not know.
#pragma once

#include <memory>

#include "operator/scenario.h"

namespace zundial::operator_side {

// CallProceeding and Ringing in one send, Connected alone a gap later; echoes the phone's voice
// and closes when the phone sends its Release.
std::unique_ptr<Scenario> makeCoalesceScenario(const ScenarioConfig& config);
// Bare messages of types 0, 7, 9, 127 and 255, a gap apart; closes when the phone sends its
// Release.
std::unique_ptr<Scenario> makeUnknownScenario();

}  // namespace zundial::operator_side
