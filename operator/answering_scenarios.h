// Scenarios in which the operator takes the call the ordinary way (proceeding, ringing,
// connected and "Destination connected", a gap apart) and then does something more while the
// call is up: hangs up itself, announces a rate and a charge, says it is connected again, or
// plays a recorded announcement. All but the last echo the phone's voice back to it.
#pragma once

#include <memory>

#include "operator/scenario.h"

namespace zundial::operator_side {

// The answer alone; closes when the phone sends its Release.
std::unique_ptr<Scenario> makeAnswerScenario(const ScenarioConfig& config);
// The answer, then the hold after the CallSetup the operator's Release, and a gap after that
// the close. The phone's own Release changes nothing.
std::unique_ptr<Scenario> makeReleaseAfterScenario(const ScenarioConfig& config);
// The answer, a rate text a gap after it, and a charge text the hold after the CallSetup;
// closes when the phone sends its Release.
std::unique_ptr<Scenario> makeChargeScenario(const ScenarioConfig& config);
// The answer, and "Destination connected" once more the hold after the CallSetup; closes when
// the phone sends its Release.
std::unique_ptr<Scenario> makeReanswerScenario(const ScenarioConfig& config);
// The answer, and config.announcement played to the phone once its first voice datagram has
// arrived; closes when the phone sends its Release.
std::unique_ptr<Scenario> makeAnnounceScenario(const ScenarioConfig& config);
// The answer, and config.announcement played to the phone once, the hold after its first voice
// datagram; closes when the phone sends its Release.
std::unique_ptr<Scenario> makeTalkScenario(const ScenarioConfig& config);

}  // namespace zundial::operator_side
