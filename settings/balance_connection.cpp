#include "settings/balance_connection.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/narrow_text.h"
#include "protocol/messages.h"
#include "protocol/scramble.h"
#include "protocol/server_table.h"

namespace zundial::settings {

BalanceConnection::BalanceConnection(platform::SocketLayer& sockets,
                                     platform::RandomGenerator& random,
                                     const settings::PhoneSettings& settings, BalanceView& page)
    : sockets_(sockets), random_(random), settings_(settings), page_(page) {}

BalanceConnection::~BalanceConnection() {
    if (balanceSocket_ != platform::NoSocket) {
        sockets_.close(balanceSocket_);
    }
}

void BalanceConnection::queryBalance() {
    if (balanceSocket_ != platform::NoSocket) {
        sockets_.close(balanceSocket_);
    }
    balanceSocket_ = sockets_.openTcp();
    // A fresh entry of its own; the call's server address is not touched.
    const protocol::ServerEntry& entry = protocol::drawServerEntry(random_);
    sockets_.asyncSelect(balanceSocket_, *this,
                         platform::FdRead | platform::FdConnect | platform::FdClose);
    sockets_.connect(balanceSocket_, ::inet_addr(entry.address), htons(entry.port));
}

void BalanceConnection::onBalanceSocketEvent(platform::SocketId socket, std::uint32_t event) {
    if (!pageWindowOpen_ || socket != balanceSocket_ || socket == platform::NoSocket) {
        return;  // the page's window is gone, or the event belongs to a replaced connection
    }
    if (event == platform::FdClose) {
        return;  // the socket stays until the next query
    }
    if (event == platform::FdConnect) {
        sendBalanceQuery();
        return;
    }
    std::uint8_t wire[protocol::maxReceiveLength] = {};
    platform::ReceiveResult received = sockets_.receive(balanceSocket_, wire, sizeof wire);
    if (received.bytes < 0) {
        return;  // a failed receive shows nothing; one that would block is no answer yet
    }
    protocol::PlainBuffer plain{};
    protocol::unscrambleBlock(plain.data(), wire, static_cast<std::size_t>(received.bytes));
    // A block too short for a type byte reads as type 0 from the cleared buffer: ignored.
    if (received.bytes >= protocol::shortestMessageBlock &&
        static_cast<std::int8_t>(plain[protocol::typeOffset]) == protocol::Text) {
        showCredit(reinterpret_cast<const char*>(plain.data() + protocol::textOffset));
    }
}

void BalanceConnection::sendBalanceQuery() {
    protocol::PlainBuffer plain;
    bool prepaid = page_.prepaidChosen();
    std::size_t length =
        protocol::buildBalanceQuery(plain, settings_.account, settings_.callerId, prepaid);
    std::uint8_t wire[protocol::wireBufferLength];
    protocol::scrambleBlock(wire, plain.data(), length, random_);
    // The last two bytes of the scrambled record stay home: the server gets 104.
    sockets_.send(balanceSocket_, wire, protocol::balanceQueryWireLength);
}

void BalanceConnection::showCredit(const char* text) {
    static constexpr std::string_view keyword = "h323-credit-amount=";
    const char* found = std::strstr(text, keyword.data());
    const char* shown = found != nullptr ? found + keyword.size() : text;
    page_.showBalance(platform::fromNarrow(shown));
}

}  // namespace zundial::settings
