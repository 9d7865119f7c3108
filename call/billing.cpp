#include "call/billing.h"

#include <cstring>

#include "platform/narrow_text.h"

namespace zundial::call {
namespace {

// The value starts after the keyword and one separator, whatever that is; a keyword at the very
// end of the text has an empty value.
const char* valueAfter(const char* keyword, std::size_t keywordLength) {
    const char* end = keyword + keywordLength;
    return *end == '\0' ? end : end + 1;
}

// "<label><value>\n" in a 32-byte line. A value too long for it is cut, on a character boundary,
// so that the line and its line feed always fit.
std::u16string labelledLine(const char* label, const char* value) {
    char line[32];
    std::size_t labelLength = std::strlen(label);
    std::size_t room = sizeof line - labelLength - 2;  // the line feed and the terminator
    std::size_t valueLength = platform::narrowPrefixLength(value, room);
    std::memcpy(line, label, labelLength);
    std::memcpy(line + labelLength, value, valueLength);
    line[labelLength + valueLength] = '\n';
    line[labelLength + valueLength + 1] = '\0';
    return platform::fromNarrow(line);
}

}  // namespace

std::u16string rateLine(const char* keyword) {
    return labelledLine("Rate=", valueAfter(keyword, std::strlen("h323-call-rate")));
}

std::u16string chargeLine(const char* keyword) {
    return labelledLine("Charge=", valueAfter(keyword, std::strlen("h323-call-charge")));
}

}  // namespace zundial::call
