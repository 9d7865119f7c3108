// Scenarios in which the operator never takes the call: it stays silent, hangs up, or resets the
// connection. What is under test is how the phone copes when no answer comes.
#pragma once

#include <memory>

#include "operator/scenario.h"

namespace zundial::operator_side {

// Accepts and listens, and never says a word: the phone's timeouts are what is under test.
std::unique_ptr<Scenario> makeSilentScenario();
// Closes (FIN) as soon as a CallSetup arrives.
std::unique_ptr<Scenario> makeCloseScenario();
// Resets (RST) as soon as a CallSetup arrives.
std::unique_ptr<Scenario> makeRefuseScenario();

}  // namespace zundial::operator_side
