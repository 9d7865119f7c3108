#include "operator/json_writer.h"

namespace zundial::operator_side {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, std::uint8_t byte) {
    out += "\\u00";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence starting at p, or 0 if there is none: overlong
// forms, surrogates and code points above U+10FFFF count as malformed.
std::size_t utf8SequenceLength(const std::uint8_t* p, std::size_t available) {
    const std::uint8_t lead = p[0];
    std::size_t length;
    std::uint32_t codePoint;
    std::uint32_t smallest;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx open sequences of 2, 3 and 4 bytes. A stray
    // continuation byte (10xxxxxx) or a byte of 0xF8 or above yields 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (available < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    // For example, C0 80 decodes to 0, below 0x80, so it is overlong and refused. ED A0 80 decodes
    // to 0xD800, a surrogate.
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    out += '"';
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t byte = bytes[i];
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++i;
        } else if (byte == '\n') {
            out += "\\n";
            ++i;
        } else if (byte == '\r') {
            out += "\\r";
            ++i;
        } else if (byte == '\t') {
            out += "\\t";
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendUnicodeEscape(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (std::size_t length = utf8SequenceLength(bytes + i, n - i); length != 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only the one byte is escaped and scanning resumes at the next, so a valid sequence
            // after a stray byte still passes unchanged.
            appendUnicodeEscape(out, byte);
            ++i;
        }
    }
    out += '"';
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += hexDigits[bytes[i] >> 4];
        out += hexDigits[bytes[i] & 0x0F];
    }
    return out;
}

void JsonObject::startMember(std::string_view key) {
    // A comma goes before every member but the first. Keys are not checked, so a repeated key
    // appears twice.
    if (!members_.empty()) {
        members_ += ',';
    }
    appendJsonString(members_, key);
    members_ += ':';
}

JsonObject& JsonObject::string(std::string_view key, std::string_view value) {
    startMember(key);
    appendJsonString(members_, value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view key, std::int64_t value) {
    startMember(key);
    members_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
    startMember(key);
    members_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::object(std::string_view key, const JsonObject& value) {
    startMember(key);
    members_ += value.text();
    return *this;
}

JsonObject& JsonObject::hex(std::string_view key, const std::uint8_t* bytes, std::size_t n) {
    startMember(key);
    members_ += '"';
    members_ += hexBytes(bytes, n);
    members_ += '"';
    return *this;
}

}  // namespace zundial::operator_side
