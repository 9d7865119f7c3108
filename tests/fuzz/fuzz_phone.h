// A phone over the deterministic fakes with a call in progress: placed, its connection made, the
// server's Connected message taken (so the voice stream runs) and the destination answered (so
// the call clock runs). A fuzz target builds one afresh for every input, so that whatever an
// input does replays from that input alone. The settings are never read or written: the phone
// runs on its defaults and no input leaves a file behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/windowless_phone.h"

namespace zundial::fuzz {

class FuzzPhone : public test::WindowlessPhone<
                      test::FakeParts<platform::FakeSocketLayer, test::NoSettingsDirectory>> {
public:
    FuzzPhone();

    // Delivers `wire` on the control connection as one block from the server.
    void receiveControlBlock(const std::uint8_t* wire, std::size_t length);
    std::int32_t callState() const { return core.calls.callState.load(); }
};

}  // namespace zundial::fuzz
