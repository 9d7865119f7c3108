// The control connection: one fresh TCP connection per call attempt to a server entry drawn at
// random, the scrambled call setup sent once it stands, and every received block handed to the
// call control as one message. Window thread only.
#pragma once

#include <cstdint>

#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "platform/window_timers.h"
#include "server/call_screen.h"
#include "settings/phone_settings.h"

namespace zundial::server {

class CallControl;

class ControlConnection final : public platform::SocketEventSink {
public:
    ControlConnection(platform::SocketLayer& sockets, platform::WindowTimers& timers,
                      CallScreen& screen, platform::RandomGenerator& random,
                      const settings::PhoneSettings& settings, CallControl& calls);

    // Closes any previous connection and starts a new one to a freshly drawn entry.
    void openControlConnection();
    void onControlSocketEvent(platform::SocketId socket, std::uint32_t event);
    void sendCallSetup();
    void sendRelease();
    void sendDigit(char digit);
    void sendVoiceReport(std::uint32_t receivedDatagrams);
    // At shutdown.
    void closeControlSocket();

    platform::SocketId controlSocket() const { return controlSocket_; }
    // Address of the latest connection's entry, network byte order.
    std::uint32_t serverAddress() const { return serverAddress_; }
    // The server's voice port from the latest progress message, network byte order.
    std::uint16_t voicePort() const { return voicePort_; }
    void setVoicePort(std::uint16_t port) { voicePort_ = port; }

private:
    void onSocketEvent(platform::SocketId socket, std::uint32_t event) override {
        onControlSocketEvent(socket, event);
    }
    void sendPlain(const std::uint8_t* plain, std::size_t length);

    platform::SocketLayer& sockets_;
    platform::WindowTimers& timers_;
    CallScreen& screen_;
    platform::RandomGenerator& random_;
    const settings::PhoneSettings& settings_;
    CallControl& calls_;

    platform::SocketId controlSocket_ = platform::NoSocket;
    std::uint32_t serverAddress_ = 0;
    std::uint16_t voicePort_ = 0;
};

}  // namespace zundial::server
