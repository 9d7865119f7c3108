// The balance connection of the Settings page: its own short TCP connection to a server entry
// drawn at random, one balance query sent once it stands, and the credit from the answer shown
// on the page. Window thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "settings/phone_settings.h"

namespace zundial::settings {

// What the balance query needs of the Settings page: the account type chosen there, and the
// place for the credit.
class BalanceView {
public:
    virtual bool prepaidChosen() const = 0;
    virtual void showBalance(std::u16string_view credit) = 0;

protected:
    ~BalanceView() = default;
};

class BalanceConnection final : public platform::SocketEventSink {
public:
    BalanceConnection(platform::SocketLayer& sockets, platform::RandomGenerator& random,
                      const PhoneSettings& settings, BalanceView& page);
    ~BalanceConnection();

    // Closes the previous balance connection, if any, and starts a new one.
    void queryBalance();
    void onBalanceSocketEvent(platform::SocketId socket, std::uint32_t event);
    void sendBalanceQuery();
    // The credit from the answer's text: what follows "h323-credit-amount=", or the whole text.
    void showCredit(const char* text);

    // Answers reach the page only while its window exists; one that comes later is lost.
    void setPageWindowOpen(bool open) { pageWindowOpen_ = open; }
    platform::SocketId balanceSocket() const { return balanceSocket_; }

private:
    void onSocketEvent(platform::SocketId socket, std::uint32_t event) override {
        onBalanceSocketEvent(socket, event);
    }

    platform::SocketLayer& sockets_;
    platform::RandomGenerator& random_;
    const PhoneSettings& settings_;
    BalanceView& page_;
    platform::SocketId balanceSocket_ = platform::NoSocket;
    bool pageWindowOpen_ = false;
};

}  // namespace zundial::settings
