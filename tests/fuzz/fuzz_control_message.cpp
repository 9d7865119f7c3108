// A block the server sends on the control connection (0 to 256 bytes, see server_block.h for the
// input's form), read by the phone's socket event handling and handed to the call control of a
// call in progress; then the call's timers that still run fire once, and act on whatever state
// the message left.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "call/call_control.h"
#include "protocol/messages.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_phone.h"
#include "tests/fuzz/server_block.h"

using namespace zundial;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > protocol::maxReceiveLength) {
        return -1;  // one receive takes at most this much: the rest would be a second message
    }
    fuzz::FuzzPhone phone;
    const std::int32_t before = phone.callState();
    std::vector<std::uint8_t> wire = fuzz::scrambledBlock(data, size);
    phone.receiveControlBlock(wire.data(), wire.size());

    // A block with a type byte becomes the call state, sign-extended; a shorter one is no
    // message and changes nothing.
    constexpr std::size_t typeInInput = fuzz::plainInInput + protocol::typeOffset;
    if (size > typeInInput) {
        fuzz::require(phone.callState() == static_cast<std::int8_t>(data[typeInInput]),
                      "the received type becomes the call state");
    } else {
        fuzz::require(phone.callState() == before, "a block without a type byte is ignored");
    }
    for (int timer : {call::ReplyTimer, call::CallClock}) {
        if (phone.timers.isRunning(timer)) {
            phone.core.onTimer(timer);
        }
    }
    return 0;
}
