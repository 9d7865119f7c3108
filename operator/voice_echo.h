// The scenarios that take the call the ordinary way put the phone's speech straight back to it,
// so that a call through the local operator can be heard, and its voice counted, end to end.
#pragma once

#include "operator/scenario.h"

namespace zundial::operator_side {

// Echoes every datagram of a call's voice peer that carries frames, the frames alone behind
// the operator's header; datagrams of other lengths, and those of no call, get no answer.
class EchoingScenario : public Scenario {
public:
    void onDatagram(ScenarioActions& actions, const Datagram& datagram) override;
};

}  // namespace zundial::operator_side
