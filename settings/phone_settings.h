// The one settings record of the process, read directly by every part that needs it.
#pragma once

#include <cstdint>
#include <string>

namespace zundial::settings {

enum AccountType : std::uint8_t { Prepaid = 1, Other = 2 };

struct PhoneSettings {
    std::u16string account = u"0";   // at most 23 characters
    std::u16string callerId = u"0";  // at most 23 characters
    std::uint8_t accountType = Prepaid;
    std::int8_t micDevice = 0;
    std::int8_t speakerDevice = 0;
    std::int8_t speakerVolume = 50;  // percent
    std::int8_t micVolume = 50;      // percent
};

}  // namespace zundial::settings
