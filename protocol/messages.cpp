#include "protocol/messages.h"

#include <algorithm>
#include <cstring>

#include "platform/narrow_text.h"

namespace zundial::protocol {
namespace {

void startMessage(PlainBuffer& plain, ControlMessageType type) {
    plain.fill(0);
    std::copy(messageMagic.begin(), messageMagic.end(), plain.begin());
    plain[typeOffset] = static_cast<std::uint8_t>(type);
}

// Copies at most `maxBytes` bytes of zero-terminated text to `at`; the slot's zero bytes stay.
void copyText(PlainBuffer& plain, std::size_t at, const char* text, std::size_t maxBytes) {
    std::size_t n = std::min(std::strlen(text), maxBytes);
    std::memcpy(plain.data() + at, text, n);
}

// Converted to narrow text and cut at the first character a dial string does not allow.
void filteredNarrow(std::u16string_view text, char (&work)[64]) {
    platform::toNarrow(text, work, sizeof work);
    filterDialString(work);
}

}  // namespace

void filterDialString(char* text) {
    for (; *text != '\0'; ++text) {
        if (!((*text >= '0' && *text <= '9') || *text == '*' || *text == '#')) {
            *text = '\0';
            return;
        }
    }
}

std::size_t buildCallSetup(PlainBuffer& plain, std::u16string_view account,
                           std::u16string_view callerId, std::u16string_view number,
                           platform::RandomGenerator& random) {
    startMessage(plain, CallSetup);
    plain[serviceOffset] = 20;
    platform::toNarrow(account, reinterpret_cast<char*>(plain.data() + accountOffset), 16);

    char work[64];
    if (callerId.empty()) {
        copyText(plain, callerIdOffset, "001", 15);
    } else {
        filteredNarrow(callerId, work);
        copyText(plain, callerIdOffset, work, 15);
    }
    // The dial prefix is empty: the number goes out as dialled, after the filter.
    filteredNarrow(number, work);
    copyText(plain, numberOffset, work, 23);
    copyText(plain, accountTypeOffset, prepaidAccountType.data(), 31);
    plain[100] = 0;
    return callSetupRecordLength + static_cast<std::size_t>(random.next() & 31);
}

std::size_t buildRelease(PlainBuffer& plain, platform::RandomGenerator& random) {
    startMessage(plain, Release);
    return 8 + static_cast<std::size_t>(random.next() & 31);
}

std::size_t buildDigit(PlainBuffer& plain, char digit, platform::RandomGenerator& random) {
    startMessage(plain, Digit);
    plain[digitOffset] = static_cast<std::uint8_t>(digit);
    return 12 + static_cast<std::size_t>(random.next() & 15);
}

std::size_t buildBalanceQuery(PlainBuffer& plain, std::u16string_view account,
                              std::u16string_view callerId, bool prepaid) {
    plain.fill(0);
    std::copy(messageMagic.begin(), messageMagic.end(), plain.begin());
    plain[serviceOffset] = prepaid ? 10 : 11;
    std::size_t accountBytes =
        platform::toNarrow(account, reinterpret_cast<char*>(plain.data() + accountOffset), 16);
    if (accountBytes < 3) {
        // The server knows no account this short; the rest of the record, the type byte
        // included, stays zero, and the query goes out all the same.
        return balanceQueryRecordLength;
    }
    // The type byte is that of a balance query for every account type, so that the server
    // can recognise the query of a non-prepaid account too.
    plain[typeOffset] = BalanceQuery;
    if (prepaid) {
        copyText(plain, numberOffset, "0", 23);
    }
    char work[16];
    if (platform::toNarrow(callerId, work, sizeof work) == 0) {
        copyText(plain, callerIdOffset, "000", 15);
    } else {
        copyText(plain, callerIdOffset, work, 15);
    }
    std::string_view type = prepaid ? prepaidAccountType : otherAccountType;
    copyText(plain, accountTypeOffset, type.data(), 31);
    plain[100] = 0;
    return balanceQueryRecordLength;
}

std::size_t buildVoiceReport(PlainBuffer& plain, std::uint32_t receivedDatagrams,
                             platform::RandomGenerator& random) {
    startMessage(plain, VoiceReport);
    for (int i = 0; i < 4; ++i) {
        plain[reportCountOffset + i] = static_cast<std::uint8_t>(receivedDatagrams >> (8 * i));
    }
    return 12 + static_cast<std::size_t>(random.next() & 31);
}

}  // namespace zundial::protocol
