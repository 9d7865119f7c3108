// Prints the speaker and microphone volumes of the settings file in a folder, as the phone reads
// them at its start, for the shell tests: settings_volumes FOLDER
#include <cstdio>

#include "platform/clock.h"
#include "platform/random_generator.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: settings_volumes FOLDER\n", stderr);
        return 2;
    }
    zundial::platform::RandomGenerator random;
    zundial::platform::SystemClock clock;
    zundial::settings::SettingsFile file(argv[1], random, clock);
    file.loadSettings();
    std::printf("speaker %d mic %d\n", file.phoneSettings.speakerVolume,
                file.phoneSettings.micVolume);
    return 0;
}
