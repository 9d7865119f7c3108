/*
 * Reads and writes the phone book file as raw UTF-16LE bytes. loadPhoneBook reads the whole file
 * into memory, pairs its bytes into units low byte first and hands the text to parsePhoneBook.
 * parsePhoneBook cuts that text into lines, and parseContactLine takes the name and the number
 * from the parts after the first colon on each side of the first comma. savePhoneBook works the
 * other way: it formats each contact, ends it with a carriage return and line feed, and writes its
 * units out low byte first before replaceFile swaps the bytes in.
 */
#include "settings/phone_book_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/file_replace.h"

namespace zundial::settings {
namespace {

constexpr std::u16string_view namePrefix = u"Name:";
constexpr std::u16string_view numberPrefix = u"\t, Phone Number:";
constexpr std::u16string_view lineEnd = u"\r\n";

// Blank means a space, or any unit from tab through carriage return: tab, line feed, vertical tab,
// form feed and carriage return.
bool isBlank(char16_t unit) {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

std::u16string_view afterFirstColon(std::u16string_view text) {
    std::size_t colon = text.find(u':');
    return colon == std::u16string_view::npos ? text : text.substr(colon + 1);
}

std::u16string_view trimmedFront(std::u16string_view text) {
    std::size_t from = 0;
    while (from < text.size() && isBlank(text[from])) {
        ++from;
    }
    return text.substr(from);
}

std::u16string_view trimmed(std::u16string_view text) {
    text = trimmedFront(text);
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A failed read that is not an interruption ends the loop the same way end of file does, so the
// caller gets whatever arrived before the failure.
std::string readAll(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// The name is trimmed at both ends, but the number only at its front. For example, "Name: Ann \t,
// Phone Number: 555 " gives the name "Ann" and the number "555 ", trailing space kept.
Contact parseContactLine(std::u16string_view line) {
    std::size_t comma = line.find(u',');
    if (comma == std::u16string_view::npos) {
        return {u"", std::u16string(trimmedFront(afterFirstColon(line)))};
    }
    return {std::u16string(trimmed(afterFirstColon(line.substr(0, comma)))),
            std::u16string(trimmedFront(afterFirstColon(line.substr(comma + 1))))};
}

std::u16string formatContactLine(const Contact& contact) {
    std::u16string line;
    line.reserve(namePrefix.size() + contact.name.size() + numberPrefix.size() +
                 contact.number.size());
    line.append(namePrefix).append(contact.name).append(numberPrefix).append(contact.number);
    return line;
}

std::vector<Contact> parsePhoneBook(std::u16string_view text) {
    std::vector<Contact> contacts;
    std::size_t at = 0;
    while (at < text.size()) {
        // For a last line without an end mark, find_first_of returns npos; clamping it to the size
        // makes the line run to the end of the text.
        std::size_t end = std::min(text.find_first_of(u"\r\n", at), text.size());
        Contact contact = parseContactLine(text.substr(at, end - at));
        // A carriage return takes the unit after it along, whatever that unit is.
        at = end + (end < text.size() && text[end] == u'\r' ? 2 : 1);
        // A blank line has nothing to show or to call.
        if (!contact.name.empty() || !contact.number.empty()) {
            contacts.push_back(std::move(contact));
        }
    }
    return contacts;
}

}  // namespace

std::vector<Contact> loadPhoneBook(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string bytes = readAll(fd);
    ::close(fd);
    // Little-endian units; an odd last byte is half a unit and is dropped.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return parsePhoneBook(text);
}

bool savePhoneBook(const std::filesystem::path& file, const std::vector<Contact>& contacts) {
    std::string bytes;
    for (const Contact& contact : contacts) {
        std::u16string line = formatContactLine(contact);
        line.append(lineEnd);
        for (char16_t unit : line) {
            bytes.push_back(static_cast<char>(unit & 0xff));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
    }

    return platform::replaceFile(file, bytes.data(), bytes.size());
}

}  // namespace zundial::settings
