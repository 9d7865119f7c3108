// "ZunContact.dat": the phone book as UTF-16LE text without a byte-order mark, one line
// "Name:<name>\t, Phone Number:<number>\r\n" per contact, in list order. Nothing else is stored.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zundial::settings {

inline constexpr const char* phoneBookFileName = "ZunContact.dat";

struct Contact {
    std::u16string name;
    std::u16string number;

    bool operator==(const Contact&) const = default;
};

// Reads the contacts line by line. A line ends at a line feed, or at a carriage return together
// with the unit after it; a last line without an end mark counts too. A line without "," (a
// damaged or hand-edited file) gives an empty name and the line, less its part up to the first
// ":", as the number. Blank lines give no contact. A file that cannot be read is an empty book.
std::vector<Contact> loadPhoneBook(const std::filesystem::path& file);

// Replaces the file with the contacts, through a temporary file beside it that is synced and
// renamed over it: a save that fails or is cut short leaves the old file as it was. Returns
// whether the new file is in place.
bool savePhoneBook(const std::filesystem::path& file, const std::vector<Contact>& contacts);

}  // namespace zundial::settings
