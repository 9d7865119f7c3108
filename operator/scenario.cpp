#include "operator/scenario.h"

#include <algorithm>

#include "operator/answering_scenarios.h"
#include "operator/balance_scenario.h"
#include "operator/hostile_scenario.h"
#include "operator/refusing_scenarios.h"
#include "operator/unusual_scenarios.h"

namespace zundial::operator_side {

bool isScenarioName(std::string_view name) {
    return std::any_of(std::begin(scenarioNames), std::end(scenarioNames),
                       [name](const ScenarioName& known) { return known.name == name; });
}

std::unique_ptr<Scenario> makeScenario(std::string_view name, const ScenarioConfig& config) {
    if (name == "answer") {
        return makeAnswerScenario(config);
    }
    if (name == "announce") {
        return makeAnnounceScenario(config);
    }
    if (name == "talk") {
        return makeTalkScenario(config);
    }
    if (name == "silent") {
        return makeSilentScenario();
    }
    if (name == "close") {
        return makeCloseScenario();
    }
    if (name == "refuse") {
        return makeRefuseScenario();
    }
    if (name == "release-after") {
        return makeReleaseAfterScenario(config);
    }
    if (name == "charge") {
        return makeChargeScenario(config);
    }
    if (name == "reanswer") {
        return makeReanswerScenario(config);
    }
    if (name == "coalesce") {
        return makeCoalesceScenario(config);
    }
    if (name == "unknown") {
        return makeUnknownScenario();
    }
    if (name == "balance") {
        return makeBalanceScenario(config);
    }
    if (name == "hostile") {
        return makeHostileScenario(config);
    }
    return nullptr;
}

}  // namespace zundial::operator_side
