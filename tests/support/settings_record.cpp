// The settings file of a folder, for the shell tests, as the phone reads it at its start:
//   settings_record FOLDER                    prints "speaker N mic N", the two volumes
//   settings_record FOLDER ACCOUNT CALLER-ID  writes the account and the caller id into it
#include <cstdio>

#include "platform/clock.h"
#include "platform/narrow_text.h"
#include "platform/random_generator.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fputs("usage: settings_record FOLDER [ACCOUNT CALLER-ID]\n", stderr);
        return 2;
    }
    zundial::platform::RandomGenerator random;
    zundial::platform::SystemClock clock;
    zundial::settings::SettingsFile file(argv[1], random, clock);
    file.loadSettings();
    if (argc == 4) {
        file.phoneSettings.account = zundial::platform::fromNarrow(argv[2]);
        file.phoneSettings.callerId = zundial::platform::fromNarrow(argv[3]);
        file.saveSettings();
        return 0;
    }
    std::printf("speaker %d mic %d\n", file.phoneSettings.speakerVolume,
                file.phoneSettings.micVolume);
    return 0;
}
