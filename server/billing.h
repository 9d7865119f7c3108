// What a call costs: the rate and charge lines the server sends as texts during a call.
#pragma once

#include "platform/dialog_fields.h"

namespace zundial::server {

// `keyword` points at "h323-call-rate" inside a zero-terminated narrow text; the value follows
// the keyword and one separator character. Shows "Rate=<value>\n" in the rate field.
void showRate(platform::DialogFields& fields, const char* keyword);
// The same for "h323-call-charge": "Charge=<value>\n" in the charge field.
void showCharge(platform::DialogFields& fields, const char* keyword);

}  // namespace zundial::server
