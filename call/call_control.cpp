#include "call/call_control.h"

#include <cstdio>
#include <cstring>

#include "call/billing.h"
#include "call/control_connection.h"
#include "platform/narrow_text.h"
#include "protocol/messages.h"

namespace zundial::call {

CallControl::CallControl(protocol::CallState& callState, ControlConnection& control,
                         voice::CallAudio& audio, platform::ComboBoxControl& dialBox,
                         CallScreen& screen, platform::WindowTimers& timers, platform::Clock& clock,
                         platform::EventLog& log)
    : callState(callState),
      control_(control),
      audio_(audio),
      dialBox_(dialBox),
      screen_(screen),
      timers_(timers),
      clock_(clock),
      log_(log) {}

void CallControl::placeCall() {
    if (callState.load() != protocol::CallIdle) {
        // During a call the call key is the "#" key.
        sendDigit(u'#');
        return;
    }
    // The number first: with nothing to dial the sound devices are not opened, as nothing
    // would ever close them again.
    std::u16string number = dialBox_.text();
    if (number.empty()) {
        // An empty dial box redials the most recent number.
        if (dialBox_.count() == 0 || dialBox_.item(0).empty()) {
            return;
        }
        number = dialBox_.item(0);
    }
    if (callInProgress_) {
        // A message of type 0 made the state idle in the middle of a call, without a release:
        // that call is released before this one starts (its text stays in the dial box), or
        // its speaker would still hold buffers that this call counts as free.
        callInProgress_ = false;
        if (control_.controlSocket() != platform::NoSocket) {
            control_.sendRelease();
        }
        timers_.killTimer(CallClock);
        audio_.releaseAudio();
    }
    if (!audio_.captureDeviceOpen()) {
        voice::DeviceOpening opened = audio_.openWaveDevices();
        if (opened != voice::DeviceOpening::Opened) {
            if (opened == voice::DeviceOpening::SpeakerFailed) {
                platform::logEvent(log_, "sound devices: the speaker failed to open; no call");
                screen_.showStatus(u"Error in output device opening");
            } else {
                platform::logEvent(log_, "sound devices: the microphone failed to open; no call");
            }
            screen_.showStatus(u"Speaker device error");
            return;
        }
        platform::logEvent(log_, "sound devices opened");
    }
    if (dialBox_.text().empty()) {
        dialBox_.setText(number);
    }
    audio_.prepareCall();
    callState.store(protocol::CallPlacing);
    callInProgress_ = true;
    // The call setup carries at most 23 bytes of the number anyway.
    dialledNumber = number.substr(0, maxDialledNumber);
    rememberNumber(number);
    platform::logEvent(log_, "call placed");
    screen_.showStatus(u"Calling...;");
    screen_.showCallTime(u"");
    screen_.showRate(u"");
    screen_.showCharge(u"");
    openControlConnection();
}

void CallControl::rememberNumber(const std::u16string& number) {
    // Newest first, each number once; the list is never cut and never stored.
    dialBox_.insertItem(0, number);
    const int last = dialBox_.count() - 1;
    for (int i = 1; i <= last; ++i) {
        if (i < dialBox_.count() && dialBox_.item(i) == number) {
            dialBox_.deleteItem(i);
            dialBox_.setTopIndex(i);
        }
    }
}

void CallControl::releaseCall() {
    screen_.showStatus(u"Call Released");
    // A call that a message of type 0 made idle is still released: its devices and voice
    // socket would otherwise stay open with nothing to close them.
    if (callState.load() == protocol::CallIdle && !callInProgress_) {
        return;
    }
    // Once per call: a release that follows the server's, or the one at shutdown, is not logged.
    if (callInProgress_) {
        platform::logEvent(log_, "call released");
    }
    callInProgress_ = false;
    // Nothing is being placed any more: the reply timer has nothing left to retry.
    timers_.killTimer(ReplyTimer);
    dialBox_.setText(u"");
    if (control_.controlSocket() != platform::NoSocket) {
        control_.sendRelease();
    }
    // Idle before the devices go: the capture thread stops sending once it sees this.
    callState.store(protocol::CallIdle);
    timers_.killTimer(CallClock);
    audio_.releaseAudio();
    // The connection stays open until the server closes it or the next call replaces it.
}

void CallControl::closeDown() {
    callState.store(protocol::CallClosingDown);
    releaseCall();
}

void CallControl::sendDigit(char16_t digit) {
    bool isDigit = (digit >= u'0' && digit <= u'9') || digit == u'*' || digit == u'#';
    if (isDigit && digitsAllowed()) {
        control_.sendDigit(static_cast<char>(digit));
    }
}

void CallControl::onControlSocketEvent(platform::SocketId socket, std::uint32_t event) {
    const ControlArrival arrival = control_.onControlSocketEvent(socket, event);
    switch (arrival.kind) {
        case ControlArrival::Nothing:
            break;
        case ControlArrival::Connected:
            // A call the user ended before its connection stood is not set up after all.
            if (callState.load() == protocol::CallPlacing) {
                control_.sendCallSetup(dialledNumber);
                timers_.setTimer(ReplyTimer, replyTimeoutMs);
            }
            break;
        case ControlArrival::Closed:
            screen_.showStatus(u"TCP closed");
            timers_.killTimer(ReplyTimer);
            releaseCall();
            break;
        case ControlArrival::Failed:
            timers_.killTimer(ReplyTimer);
            screen_.showStatus(u"Tcp socket error");
            releaseCall();
            break;
        case ControlArrival::NotAMessage:
            timers_.killTimer(ReplyTimer);  // something came back, though nothing to act on
            break;
        case ControlArrival::Message:
            timers_.killTimer(ReplyTimer);
            onControlMessage(arrival.plain, arrival.length);
            break;
    }
}

void CallControl::onControlMessage(const std::uint8_t* plain, std::size_t /*length*/) {
    const auto type = static_cast<std::int8_t>(plain[protocol::typeOffset]);
    // Every progress message brings the voice port; only the first starts the voice stream.
    // The connection of a released call stays open, and what still comes on it opens no voice:
    // that would send the microphone to the server with no call placed, and capture started
    // outside a call would still hold its buffers when the next call hands them over again.
    auto startVoice = [&] {
        std::uint16_t port;  // kept in network byte order, as it came
        std::memcpy(&port, plain + protocol::voicePortOffset, sizeof port);
        control_.setVoicePort(port);
        if (callInProgress_) {
            audio_.startVoiceStream(control_.serverAddress(), port);
        }
    };
    switch (type) {
        case protocol::CallProceeding:
            screen_.showStatus(u"Call proceeding...");
            startVoice();
            break;
        case protocol::Ringing:
            screen_.showStatus(u"Ringing...");
            startVoice();
            break;
        case protocol::Connected:
            startVoice();  // which marks the voice stream active
            screen_.showStatus(u"Server Connected");
            break;
        case protocol::Release:
            releaseCall();
            break;
        case protocol::Text:
            handleServerText(reinterpret_cast<const char*>(plain + protocol::textOffset));
            break;
        default:
            break;
    }
    // Whatever the message did (a release included), the state becomes its type.
    callState.store(type);
}

void CallControl::handleServerText(const char* text) {
    logServerText(text);
    if (const char* rate = std::strstr(text, "h323-call-rate")) {
        screen_.showRate(rateLine(rate));
    } else if (const char* charge = std::strstr(text, "h323-call-charge")) {
        screen_.showCharge(chargeLine(charge));
        releaseCall();
    } else if (std::strstr(text, "Destination r") != nullptr) {
        screen_.showStatus(u"Destination Ring");
    } else if (std::strstr(text, "Destination c") != nullptr) {
        screen_.showStatus(u"Destination Connected");
        // The connection outlives the call's release: an answer that comes after it starts no
        // clock, which nothing would stop.
        if (callInProgress_) {
            platform::logEvent(log_, "call answered");
            callStartTime = clock_.timeOfDaySeconds();
            timers_.setTimer(CallClock, callClockTickMs);
        }
    }
}

void CallControl::logServerText(const char* text) {
    // The server's bytes go to a terminal: anything but printable ASCII is shown as '?', and a
    // long text is cut.
    char shown[121];
    std::size_t length = 0;
    for (; text[length] != '\0' && length + 1 < sizeof shown; ++length) {
        auto byte = static_cast<unsigned char>(text[length]);
        shown[length] = byte >= ' ' && byte < 127 ? static_cast<char>(byte) : '?';
    }
    shown[length] = '\0';
    platform::logEvent(log_, "the server says: %s", shown);
}

void CallControl::onCallTimer(int id) {
    if (id == ReplyTimer) {
        // No answer to the call setup: a new connection, a new call setup, for as long as the
        // call is being placed.
        if (callState.load() == protocol::CallPlacing) {
            openControlConnection();
            timers_.setTimer(ReplyTimer, replyTimeoutMs);
        }
    } else if (id == CallClock) {
        showCallTime();
    }
}

void CallControl::showCallTime() {
    // The first tick, one second after the answer, shows 00:00:02; hours have no limit.
    auto elapsed = static_cast<std::int32_t>(clock_.timeOfDaySeconds() - callStartTime + 1);
    char text[20];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", elapsed / 3600, (elapsed % 3600) / 60,
                  elapsed % 60);
    screen_.showCallTime(platform::fromNarrow(text));
}

}  // namespace zundial::call
