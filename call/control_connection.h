// The control connection: one fresh TCP connection per call attempt to a server entry drawn at
// random, the scrambled messages the phone sends on it, and what each of its socket events
// brought. It knows nothing of the call: the call control hears the socket's events and acts on
// what the connection makes of them. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_log.h"
#include "platform/random_generator.h"
#include "platform/socket_layer.h"
#include "protocol/messages.h"
#include "settings/phone_settings.h"
#include "voice/voice_reports.h"

namespace zundial::call {

// What one event of the control socket brought.
struct ControlArrival {
    enum Kind {
        Nothing,      // an event of a replaced or closed connection, or nothing to read after all
        Connected,    // the connection attempt has ended
        Closed,       // the server closed the connection
        Failed,       // reading failed; the connection is closed
        NotAMessage,  // a block too short to carry a type
        Message,      // a message: `plain`, `length` bytes followed by zero bytes
    };
    Kind kind = Nothing;
    // Valid until the next event; at least 5 bytes.
    const std::uint8_t* plain = nullptr;
    std::size_t length = 0;
};

class ControlConnection final : public voice::VoiceReports {
public:
    // Each connection tried, connected, failed or closed by the server is a line of `log`.
    ControlConnection(platform::SocketLayer& sockets, platform::RandomGenerator& random,
                      const settings::PhoneSettings& settings,
                      platform::EventLog& log = platform::silentLog());

    // Closes any previous connection and starts a new one to a freshly drawn entry; its events
    // go to `events`.
    void openControlConnection(platform::SocketEventSink& events);
    // What an event of the control socket brought; reads the block when one arrived.
    ControlArrival onControlSocketEvent(platform::SocketId socket, std::uint32_t event);
    // Clears the voice port: the setup's answers bring the new call's.
    void sendCallSetup(std::u16string_view dialledNumber);
    void sendRelease();
    void sendDigit(char digit);
    void sendVoiceReport(std::uint32_t receivedDatagrams) override;
    // At shutdown.
    void closeControlSocket();

    platform::SocketId controlSocket() const { return controlSocket_; }
    // Address of the latest connection's entry, network byte order.
    std::uint32_t serverAddress() const { return serverAddress_; }
    // The server's voice port from the latest progress message, network byte order.
    std::uint16_t voicePort() const { return voicePort_; }
    void setVoicePort(std::uint16_t port) { voicePort_ = port; }

private:
    void sendPlain(const std::uint8_t* plain, std::size_t length);

    platform::SocketLayer& sockets_;
    platform::RandomGenerator& random_;
    const settings::PhoneSettings& settings_;
    platform::EventLog& log_;

    platform::SocketId controlSocket_ = platform::NoSocket;
    std::uint32_t serverAddress_ = 0;
    std::uint16_t voicePort_ = 0;
    // The latest connection's entry, as the log names it.
    const char* entryAddress_ = "";
    unsigned entryPort_ = 0;
    // The latest received message, unscrambled; a field beyond its bytes reads as zero.
    protocol::PlainBuffer received_{};
};

}  // namespace zundial::call
