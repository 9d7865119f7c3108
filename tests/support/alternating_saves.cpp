/*
 * Gives each save index one of two fixed contents by its parity, writes that content through the
 * phone's settings object or its phone book save, and reads the file back to tell which content it
 * holds. The constructor seeds the shared generator before any save, so separate processes that
 * build the same kind make the same saves in the same order. save reports whether one write
 * completed. loadedContent reads with objects of its own, so its answer does not depend on any
 * writer's state; it gives -1 for a missing file or for anything other than the two contents.
 */
#include "tests/support/alternating_saves.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fake/virtual_clock.h"
#include "settings/phone_book_file.h"

namespace zundial::test {
namespace {

// Even indexes set only the account and caller id and leave the rest at its defaults; odd ones
// also set the account type, both devices and both volumes.
settings::PhoneSettings settingsContent(std::uint64_t index) {
    settings::PhoneSettings s;
    if (index % 2 == 0) {
        s.account = u"1000200030004000";
        s.callerId = u"5551234";
    } else {
        s.account = u"98765432109876543210";
        s.callerId = u"0049301234567";
        s.accountType = settings::Other;
        s.micDevice = 1;
        s.speakerDevice = 2;
        s.speakerVolume = 80;
        s.micVolume = 30;
    }
    return s;
}

// Records count as equal exactly when they would serialize to the same bytes, so no field-by-field
// comparison is needed.
bool sameSettings(const settings::PhoneSettings& a, const settings::PhoneSettings& b) {
    return settings::buildSettingsImage(a) == settings::buildSettingsImage(b);
}

// A short book and a long one (about 300 KB), so that a kill can land inside the write.
std::vector<settings::Contact> phoneBookContent(std::uint64_t index) {
    if (index % 2 == 0) {
        return {{u"Ann", u"0049301234"}, {u"Bob", u"0033123456789"}};
    }
    std::vector<settings::Contact> book;
    // The digits run from 100000 to 102999 and always have six characters, so every contact has
    // the same length; they are ASCII, so widening them char by char into UTF-16 keeps them
    // intact.
    for (int i = 0; i < 3000; ++i) {
        std::string digits = std::to_string(100000 + i);
        book.push_back({u"Contact " + std::u16string(digits.begin(), digits.end()),
                        u"00493012" + std::u16string(digits.begin(), digits.end())});
    }
    return book;
}

constexpr std::uint32_t randomSeed = 4711;

}  // namespace

// Any other name throws, with the unknown name in the message.
SavedFile savedFileNamed(std::string_view name) {
    if (name == "settings") {
        return SavedFile::Settings;
    }
    if (name == "phone-book") {
        return SavedFile::PhoneBook;
    }
    throw std::invalid_argument("no such file to save: " + std::string(name));
}

// Every kind other than Settings maps to "phone-book", which makes this the inverse of
// savedFileNamed for both values.
const char* savedFileName(SavedFile kind) {
    return kind == SavedFile::Settings ? "settings" : "phone-book";
}

AlternatingSaves::AlternatingSaves(SavedFile kind, const std::filesystem::path& directory,
                                   platform::Clock& clock)
    : kind_(kind), directory_(directory), settings_(directory, random_, clock) {
    // Seeded here, before any save can run.
    random_.seed(randomSeed);
}

// The settings path comes from the settings object, while the phone book path is built from the
// directory.
std::filesystem::path AlternatingSaves::file() const {
    return kind_ == SavedFile::Settings ? settings_.path()
                                        : directory_ / settings::phoneBookFileName;
}

bool AlternatingSaves::save(std::uint64_t index) {
    if (kind_ == SavedFile::PhoneBook) {
        // The phone book save's own result is the answer, with nothing read back.
        return settings::savePhoneBook(file(), phoneBookContent(index));
    }
    // The record is set first so that saveSettings writes this content; whether it got there is
    // judged by comparing images below.
    settings_.phoneSettings = settingsContent(index);
    settings_.saveSettings();
    // The record counts as saved only once its file is written.
    return settings_.savedImage() == settings::buildSettingsImage(settings_.phoneSettings);
}

int loadedContent(SavedFile kind, const std::filesystem::path& directory) {
    if (kind == SavedFile::PhoneBook) {
        std::vector<settings::Contact> book =
            settings::loadPhoneBook(directory / settings::phoneBookFileName);
        // A book equal to neither content, such as one cut short while the long book was being
        // written, gives -1.
        for (int content : {0, 1}) {
            if (book == phoneBookContent(content)) {
                return content;
            }
        }
        return -1;
    }
    // A missing settings file is answered before any SettingsFile is built.
    if (!std::filesystem::exists(directory / settings::settingsFileName)) {
        return -1;  // the defaults are neither content
    }
    platform::RandomGenerator random;
    platform::VirtualClock clock;
    // A separate SettingsFile, with its own generator and virtual clock, does the reading.
    settings::SettingsFile file(directory, random, clock);
    file.loadSettings();
    for (int content : {0, 1}) {
        if (sameSettings(file.phoneSettings, settingsContent(content))) {
            return content;
        }
    }
    return -1;
}

}  // namespace zundial::test
