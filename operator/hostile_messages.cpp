#include "operator/hostile_messages.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "operator/operator_messages.h"
#include "protocol/messages.h"

namespace zundial::operator_side {
namespace {

// The longest plain message: one receive of the phone takes 256 wire bytes.
constexpr std::size_t longestPlain = protocol::maxReceiveLength - 2;

PlainMessage header(std::uint8_t type) {
    PlainMessage plain(protocol::messageMagic.begin(), protocol::messageMagic.end());
    plain.push_back(type);
    return plain;
}

// The magic and the type, then `fill` up to the longest message.
PlainMessage filled(std::uint8_t type, std::uint8_t fill) {
    PlainMessage plain = header(type);
    plain.resize(longestPlain, fill);
    return plain;
}

PlainMessage withPort(protocol::ControlMessageType type, std::uint16_t port) {
    return buildVoicePortMessage(type, port);
}

// A Text whose bytes from offset 5 are `text` as given, with no closing zero of its own: the
// phone has to supply it.
PlainMessage unterminatedText(std::string_view text) {
    PlainMessage plain = header(protocol::Text);
    plain.insert(plain.end(), text.begin(), std::min(text.end(), text.begin() + 249));
    return plain;
}

// `keyword` behind `count` bytes of `fill`, cut to the longest message.
PlainMessage textBehind(std::uint8_t fill, std::size_t count, std::string_view keyword) {
    std::string text(count, static_cast<char>(fill));
    text += keyword;
    return unterminatedText(text);
}

std::vector<PlainMessage> makeAbsurdMessages() {
    std::vector<PlainMessage> messages;
    // A call setup from the server, every field without a terminator.
    messages.push_back(filled(protocol::CallSetup, 0xFF));
    messages.back().resize(protocol::callSetupRecordLength);
    messages.push_back(withPort(protocol::CallProceeding, 0));
    messages.push_back(withPort(protocol::Ringing, 0xFFFF));
    // The type byte and nothing after it: the port bytes are not in the block.
    messages.push_back(header(protocol::Connected));
    messages.push_back(filled(protocol::Connected, 0xFF));
    messages.push_back(filled(protocol::Digit, 0xFF));
    // An empty text, its terminator missing too.
    messages.push_back(header(protocol::Text));
    // A rate as long as a message holds, in bytes that are no valid narrow text.
    messages.push_back(unterminatedText("h323-call-rate=" + std::string(249, '\xE9')));
    messages.push_back(unterminatedText("h323-call-rate=%s%n%s%n%99999999d%x%x%x%x"));
    // The rate keyword as the last bytes of the block: a value of nothing.
    messages.push_back(textBehind('x', 235, "h323-call-rate"));
    messages.push_back(textBehind(0xFF, 100, "Destination c\xC3"));
    messages.push_back(textBehind(0x01, 200, "Destination r"));
    // Keywords behind the text's end are not part of it.
    messages.push_back(buildTextMessage("Destination"));
    messages.back().insert(messages.back().end(), {'h', '3', '2', '3', '-', 'c', 'a', 'l', 'l', '-',
                                                   'c', 'h', 'a', 'r', 'g', 'e', '=', '9'});
    messages.push_back(buildTextMessage("h323-credit-amount=99999999999999999999999999"));
    messages.push_back(filled(protocol::BalanceQuery, 0));
    // A voice report with the largest count.
    messages.push_back(filled(protocol::VoiceReport, 0xFF));
    return messages;
}

std::vector<PlainMessage> makeEndingMessages() {
    std::vector<PlainMessage> messages;
    messages.push_back(header(protocol::Release));
    messages.push_back(filled(protocol::Release, 0xFF));
    // The charge keyword as the last bytes of the block, and a charge longer than its field.
    messages.push_back(textBehind(' ', 233, "h323-call-charge"));
    messages.push_back(unterminatedText("h323-call-charge=" + std::string(232, '9')));
    return messages;
}

}  // namespace

const std::vector<PlainMessage>& absurdMessages() {
    static const std::vector<PlainMessage> messages = makeAbsurdMessages();
    return messages;
}

const std::vector<PlainMessage>& endingMessages() {
    static const std::vector<PlainMessage> messages = makeEndingMessages();
    return messages;
}

}  // namespace zundial::operator_side
