// The saves that the kill test interrupts: the settings file or the phone book, written through
// the phone's own code with one of two contents in turn (even saves the first, odd saves the
// second), so that every save replaces the file with other bytes. The helper program makes them
// in a process that gets killed; the test makes the same saves itself to know what each leaves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/clock.h"
#include "platform/random_generator.h"
#include "settings/settings_file.h"

namespace zundial::test {

enum class SavedFile { Settings, PhoneBook };

SavedFile savedFileNamed(std::string_view name);  // "settings" or "phone-book"
const char* savedFileName(SavedFile kind);

class AlternatingSaves {
public:
    AlternatingSaves(SavedFile kind, const std::filesystem::path& directory,
                     platform::Clock& clock);

    std::filesystem::path file() const;
    // Save number `index`, with content index % 2; false when the save did not complete.
    bool save(std::uint64_t index);

private:
    SavedFile kind_;
    std::filesystem::path directory_;
    platform::RandomGenerator random_;  // seeded alike in every process: the same bytes
    settings::SettingsFile settings_;
};

// Which of the two contents the phone reads back from the file in `directory`: 0 or 1, or -1
// for anything else (no file included).
int loadedContent(SavedFile kind, const std::filesystem::path& directory);

}  // namespace zundial::test
