// The hostile operator, for the phone's hardening: it answers each call as the answer scenario
// does, and once the phone's first voice datagram has shown where its voice is, floods the call
// on both of its paths with what a broken or malicious server might send (see hostile_barrage.h)
// until --hostile-ms of firing have passed in all, counted only while it fires, across as many
// calls as the phone places meanwhile. Then it hangs up every call placed meanwhile, logs what it
// sent, and answers every later call as the answer scenario does, echo included.
#pragma once

#include <memory>

#include "operator/scenario.h"

namespace zundial::operator_side {

std::unique_ptr<Scenario> makeHostileScenario(const ScenarioConfig& config);

}  // namespace zundial::operator_side
