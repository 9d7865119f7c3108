// The balance connection of the Settings page: its own short TCP connection to a server entry
// drawn at random, one balance query sent once it stands, and the credit from the answer shown
// in the page's "Balance" box. Window thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dialog_fields.h"
#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "settings/phone_settings.h"

namespace zundial::server {

// Controls of the Settings page that the balance connection reads and writes.
inline constexpr int PrepaidBox = 1015;
inline constexpr int BalanceBox = 1012;

class BalanceConnection final : public platform::SocketEventSink {
public:
    BalanceConnection(platform::SocketLayer& sockets, platform::RandomGenerator& random,
                      const settings::PhoneSettings& settings, platform::DialogFields& page);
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
    const settings::PhoneSettings& settings_;
    platform::DialogFields& page_;
    platform::SocketId balanceSocket_ = platform::NoSocket;
    bool pageWindowOpen_ = false;
};

}  // namespace zundial::server
