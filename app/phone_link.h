// A tel: or callto: link, as a browser or a contacts program passes it to the phone: the number
// it names, reduced to what the dial box takes, or why it names none.
#pragma once

#include <string>
#include <string_view>

namespace zundial::app {

struct PhoneLink {
    // The digits to dial; empty when the link was refused.
    std::string number;
    // Why the link was refused, without the program's name.
    std::string problem;
};

// True for an argument in the tel: or callto: scheme (in any case), with or without "//".
bool isPhoneLink(std::string_view argument);

// Percent escapes are decoded; a leading "+" becomes the international prefix "00"; spaces,
// dashes, dots and parentheses are dropped. Anything else, and a number longer than a call
// carries, is refused.
PhoneLink readPhoneLink(std::string_view link);

}  // namespace zundial::app
