// A small JSON object writer for the operator's log lines. The log is read by the end-to-end
// tests, so every string is escaped strictly: bytes that are not valid UTF-8 become \u00XX (the
// byte taken as a Latin-1 character) instead of reaching the file raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zundial::operator_side {

// Appends `text` as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view text);

// Lowercase hex of the bytes, two digits each, no separators.
std::string hexBytes(const std::uint8_t* bytes, std::size_t n);

// Builds one object member by member. The adders have distinct names on purpose: overloads on
// string_view and bool would silently pick bool for a string literal.
class JsonObject {
public:
    JsonObject& string(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, std::int64_t value);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& object(std::string_view key, const JsonObject& value);
    JsonObject& hex(std::string_view key, const std::uint8_t* bytes, std::size_t n);

    // The members without the braces, so that a line can put its own members in front.
    const std::string& members() const { return members_; }
    std::string text() const { return "{" + members_ + "}"; }

private:
    void startMember(std::string_view key);

    std::string members_;
};

}  // namespace zundial::operator_side
