/*
 * Recognises tel: and callto: links and turns one into the digits the dial box takes, or a message
 * saying why it names none. readPhoneLink drops everything up to the first ':', an optional
 * leading "//" and a trailing '/', decodes percent escapes, then keeps digits, turns a leading '+'
 * into "00" and drops separators. Any other character, an empty result or one longer than
 * call::maxDialledNumber is refused through one lambda.
 */
#include "app/phone_link.h"

#include <array>
#include <cctype>

#include "call/call_control.h"

namespace zundial::app {

namespace {

constexpr std::array<std::string_view, 2> schemes = {"tel:", "callto:"};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The prefix is compared unchanged, so it must be lowercase, as both schemes are.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool isSeparator(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')';
}

// A character as the message quotes it: printable ASCII as it is, anything else as its byte.
std::string quoted(char c) {
    auto byte = static_cast<unsigned char>(c);
    // Space, control bytes and bytes from 127 up are shown in hex: byte 0xE9 gives "byte 0xE9".
    if (byte > ' ' && byte < 127) {
        return std::string("'") + c + "'";
    }
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 15];
}

}  // namespace

bool isPhoneLink(std::string_view argument) {
    for (std::string_view scheme : schemes) {
        if (startsWithNoCase(argument, scheme)) {
            return true;
        }
    }
    return false;
}

PhoneLink readPhoneLink(std::string_view link) {
    PhoneLink result;
    const std::string shown(link);
    // Every refusal clears the number, so testing number.empty() alone tells a refusal; the
    // message quotes the link as given, escapes included.
    auto refuse = [&](const std::string& why) {
        result.number.clear();
        result.problem = "cannot dial '" + shown + "': " + why;
        return result;
    };
    // Without a ':' find returns npos, and npos + 1 wraps to 0, so the whole link is read as the
    // number part.
    std::string_view rest = link.substr(link.find(':') + 1);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);  // callto://NUMBER, as some pages write it
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);  // and as some browsers pass it on
    }
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            decoded += rest[i];
            continue;
        }
        // The digits are read only when two characters follow the '%'; a missing or non-hex digit
        // leaves low at -1. "%2B" gives 2 * 16 + 11 = 43, a '+', which the second pass then treats
        // like a typed one.
        int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0) {
            return refuse("a '%' that is not followed by two hexadecimal digits");
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        char c = decoded[i];
        if (c >= '0' && c <= '9') {
            result.number += c;
        } else if (c == '+' && result.number.empty()) {
            result.number += "00";
        } else if (!isSeparator(c)) {
            return refuse(quoted(c) +
                          " is not part of a phone number (digits, a leading '+', spaces, dashes, "
                          "dots and parentheses are)");
        }
    }
    if (result.number.empty()) {
        return refuse("the link holds no number");
    }
    // The length is checked after decoding, so the "00" made from a '+' counts against the limit.
    if (result.number.size() > call::maxDialledNumber) {
        return refuse("the number is longer than " + std::to_string(call::maxDialledNumber) +
                      " digits");
    }
    return result;
}

}  // namespace zundial::app
