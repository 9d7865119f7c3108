// The text of a server's Text message (any bytes, cut at the first zero as on the wire): handled
// by the call control of a call in progress (rate, charge, destination notices) and shown as a
// balance answer's credit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/resource_ids.h"
#include "settings/balance_connection.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_phone.h"
#include "tests/support/recorded_balance.h"

using namespace zundial;

namespace {

// "<label><value>\n" in a 32-byte line: at most 31 characters.
void requireBillingLine(const platform::FakeDialogFields& fields, int field,
                        std::u16string_view label) {
    const std::u16string line = fields.itemText(field);
    fuzz::require(line.starts_with(label) && line.ends_with(u"\n") && line.size() <= 31,
                  "a rate or charge line is its label, a value and a line feed in 32 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* text = bytes.c_str();

    fuzz::FuzzPhone phone;
    phone.core.calls.handleServerText(text);
    if (std::strstr(text, "h323-call-rate") != nullptr) {
        requireBillingLine(phone.fields, ids::RateField, u"Rate=");
        fuzz::require(phone.callState() != protocol::CallIdle, "the call goes on after a rate");
    } else if (std::strstr(text, "h323-call-charge") != nullptr) {
        requireBillingLine(phone.fields, ids::ChargeField, u"Charge=");
        fuzz::require(phone.callState() == protocol::CallIdle, "a charge releases the call");
    }

    test::RecordedBalance page;
    settings::BalanceConnection balance(phone.sockets, phone.random,
                                        phone.core.settings.phoneSettings, page);
    balance.showCredit(text);
    fuzz::require(page.shown.size() == 1, "a credit is always shown");
    return 0;
}
