// The operator's call-record web page for an account.
#pragma once

#include <string>
#include <string_view>

namespace zundial::app {

// "http://" + the call-record host + "/CDRs.aspx?user=" + the account, with every character a
// query cannot carry as it is percent-encoded (digits and letters pass unchanged).
std::u16string callRecordsAddress(std::u16string_view account);

}  // namespace zundial::app
