// The server's answer on the balance connection (0 to 256 bytes, see server_block.h for the
// input's form), read by the connection's socket event handling of a Settings page that has just
// sent its query.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fake/fake_socket_layer.h"
#include "protocol/messages.h"
#include "settings/balance_connection.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/server_block.h"
#include "tests/support/recorded_balance.h"

using namespace zundial;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > protocol::maxReceiveLength) {
        return -1;  // one receive takes at most this much: the rest would be a second answer
    }
    platform::FakeSocketLayer sockets;
    platform::RandomGenerator random;
    settings::PhoneSettings phoneSettings;
    phoneSettings.account = u"1234567890";
    test::RecordedBalance page;
    settings::BalanceConnection balance(sockets, random, phoneSettings, page);
    balance.setPageWindowOpen(true);
    balance.queryBalance();
    sockets.deliver(balance.balanceSocket(), platform::makeSocketEvent(platform::FdConnect, 0));

    std::vector<std::uint8_t> wire = fuzz::scrambledBlock(data, size);
    sockets.arrive(balance.balanceSocket(), wire);

    // Only a text answer writes the balance; a block too short for a type byte is no answer.
    constexpr std::size_t typeInInput = fuzz::plainInInput + protocol::typeOffset;
    const bool text =
        size > typeInInput && static_cast<std::int8_t>(data[typeInInput]) == protocol::Text;
    fuzz::require(page.shown.size() == (text ? 1u : 0u), "only a text answer shows a balance");
    return 0;
}
