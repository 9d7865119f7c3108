// The phone book file "ZunContact.dat" (UTF-16LE lines; any bytes at all here), read as the Phone
// Book page reads it when it opens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/phone_book_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_file.h"

using namespace zundial;

namespace {

bool isBlank(char16_t unit) {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile file(settings::phoneBookFileName);
    file.write(data, size);

    std::vector<settings::Contact> contacts = settings::loadPhoneBook(file.path());
    // Every contact takes a line of at least one unit and its end mark.
    fuzz::require(contacts.size() <= size / 2, "no more contacts than lines");
    for (const settings::Contact& contact : contacts) {
        fuzz::require(!contact.name.empty() || !contact.number.empty(),
                      "a blank line gives no contact");
        fuzz::require(contact.name.find(u',') == std::u16string::npos,
                      "a name ends at the line's first comma");
        fuzz::require(contact.name.empty() ||
                          (!isBlank(contact.name.front()) && !isBlank(contact.name.back())),
                      "a name is trimmed at both ends");
        fuzz::require(contact.number.empty() || !isBlank(contact.number.front()),
                      "a number is trimmed at its start");
    }
    return 0;
}
