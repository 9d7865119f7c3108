/*
 * Echoes a call's voice: a datagram from a known call whose length shows frames goes back as just
 * those frames, behind the operator's own header.
 */
#include "operator/voice_echo.h"

#include "operator/voice_datagram.h"

namespace zundial::operator_side {

void EchoingScenario::onDatagram(ScenarioActions& actions, const Datagram& datagram) {
    const std::size_t frames = phoneFrameCount(datagram.length);
    if (datagram.connection != 0 && frames != 0) {
        actions.echoVoice(datagram.connection, datagram.bytes + voiceHeaderLength, frames);
    }
}

}  // namespace zundial::operator_side
