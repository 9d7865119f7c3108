// What a call costs: the rate and charge lines the server sends as texts during a call.
#pragma once

#include <string>

namespace zundial::call {

// `keyword` points at "h323-call-rate" inside a zero-terminated narrow text; the value follows
// the keyword and one separator character. The rate line, "Rate=<value>\n".
std::u16string rateLine(const char* keyword);
// The same for "h323-call-charge": "Charge=<value>\n".
std::u16string chargeLine(const char* keyword);

}  // namespace zundial::call
