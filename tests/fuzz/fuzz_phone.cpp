/*
 * Builds the call in progress that each fuzz target starts from. The phone starts, dials a fixed
 * number and gets a connect event on its control socket. Two scrambled server messages, Connected
 * and a destination-connected text, then arrive by the same path a fuzz input takes.
 */
#include "tests/fuzz/fuzz_phone.h"

#include <vector>

#include "protocol/messages.h"
#include "tests/support/server_messages.h"

namespace zundial::fuzz {
namespace {

// Any header serves; a fixed one keeps every run the same.
constexpr int serverHeader = 0x1234;

}  // namespace

FuzzPhone::FuzzPhone() {
    core.start();
    dialBox.editText = u"0049301234";
    core.calls.placeCall();
    sockets.deliver(core.control.controlSocket(),
                    platform::makeSocketEvent(platform::FdConnect, 0));
    for (const test::Bytes& plain :
         {test::progressMessage(protocol::Connected), test::textMessage("Destination connected")}) {
        test::Bytes wire = test::scrambled(plain, serverHeader);
        receiveControlBlock(wire.data(), wire.size());
    }
}

void FuzzPhone::receiveControlBlock(const std::uint8_t* wire, std::size_t length) {
    sockets.arrive(core.control.controlSocket(), std::vector<std::uint8_t>(wire, wire + length));
}

}  // namespace zundial::fuzz
