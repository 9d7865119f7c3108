// "Zundial.quc": the settings record as a scrambled 55-byte image, 57 to 64 bytes on disk.
// Read once at start-up; written only when the record has changed since it was last read or
// written. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "platform/clock.h"
#include "platform/random_generator.h"
#include "settings/phone_settings.h"

namespace zundial::settings {

inline constexpr std::size_t settingsImageLength = 55;
using SettingsImage = std::array<std::uint8_t, settingsImageLength>;

inline constexpr const char* settingsFileName = "Zundial.quc";

// The image of the record: both texts as narrow text in 24-byte slots, then the five bytes.
SettingsImage buildSettingsImage(const PhoneSettings& settings);

// $XDG_CONFIG_HOME/zundial, or ~/.config/zundial without it.
std::filesystem::path defaultSettingsDirectory();

class SettingsFile {
public:
    SettingsFile(std::filesystem::path directory, platform::RandomGenerator& random,
                 platform::Clock& clock);

    PhoneSettings phoneSettings;

    // Fills the record with its defaults, then overlays the file. Does its work once per object;
    // later calls return at once.
    void loadSettings();
    // Writes the file if the record's image differs from the one last read or written.
    void saveSettings();

    std::filesystem::path path() const { return directory_ / settingsFileName; }
    const SettingsImage& savedImage() const { return savedImage_; }

private:
    bool writeFile(const std::uint8_t* bytes, std::size_t length);

    std::filesystem::path directory_;
    platform::RandomGenerator& random_;
    platform::Clock& clock_;
    SettingsImage savedImage_{};
    bool loaded_ = false;
};

}  // namespace zundial::settings
