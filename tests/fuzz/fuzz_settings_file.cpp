// The settings file "Zundial.quc" (0 to 128 bytes, see server_block.h for the input's form: the
// file is a scrambled block and its tail), read by a fresh settings record at start-up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fake/virtual_clock.h"
#include "settings/settings_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/fuzz/server_block.h"

using namespace zundial;

namespace {

bool isVolume(std::int8_t volume) {
    return volume >= 10 && volume <= 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile file(settings::settingsFileName);
    std::vector<std::uint8_t> bytes = fuzz::scrambledBlock(data, size);
    file.write(bytes.data(), bytes.size());

    platform::VirtualClock clock;
    platform::RandomGenerator random;
    settings::SettingsFile settingsFile(file.directory(), random, clock);
    settingsFile.loadSettings();

    const settings::PhoneSettings& loaded = settingsFile.phoneSettings;
    fuzz::require(loaded.micDevice >= 0 && loaded.speakerDevice >= 0,
                  "a stored device index is never negative");
    fuzz::require(isVolume(loaded.micVolume) && isVolume(loaded.speakerVolume),
                  "a stored volume is between 10 and 100");
    fuzz::require(loaded.account.size() <= 23 && loaded.callerId.size() <= 23,
                  "a stored text has at most 23 bytes");
    fuzz::require(settingsFile.savedImage()[53] == 0 && settingsFile.savedImage()[54] == 0,
                  "the reserved bytes are never taken from the file");
    // The record goes back into an image as it would at the next save.
    settings::SettingsImage image = settings::buildSettingsImage(loaded);
    fuzz::require(image[23] == 0 && image[47] == 0, "the image's texts are zero-terminated");
    return 0;
}
