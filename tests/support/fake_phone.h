// A phone over deterministic fakes: no window, no network, virtual time. The socket layer may be
// one that wraps the plain fake with a peer of its own.
#pragma once

#include "tests/support/windowless_phone.h"

namespace zundial::test {

template <typename Sockets>
using FakePhoneOn = WindowlessPhone<FakeParts<Sockets>>;

using FakePhone = FakePhoneOn<platform::FakeSocketLayer>;

}  // namespace zundial::test
