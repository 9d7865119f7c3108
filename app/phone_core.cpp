/*
 * Builds the phone's parts, handing each the parts it needs, then starts and shuts them down.
 * Members are initialised in declaration order, so settings must be built before control and
 * voice, which read its phoneSettings.
 */
#include "app/phone_core.h"

#include <cstdio>

#include "settings/voice_options_file.h"

namespace zundial::app {

PhoneCore::PhoneCore(const PhoneServices& services, const MainWindowServices& window)
    : services(services),
      window(window),
      screen(window.fields),
      settings(services.settingsDirectory, services.random, services.clock),
      control(services.sockets, services.random, settings.phoneSettings),
      voice(services.waveInput, services.waveOutput, services.sockets, control, callState,
            settings.phoneSettings, window.messageBox, services.clock, services.random),
      calls(callState, control, voice, window.dialBox, screen, window.timers, services.clock),
      dialBox(window.dialBox, window.fields, window.messageBox, calls) {}

void PhoneCore::start() {
    // The random source is seeded from the time of day before any part draws from it.
    services.random.seed(static_cast<std::uint32_t>(services.clock.timeOfDaySeconds()));
    services.sockets.startup();
    voice.codec.initSpeechCodec();
    // The settings load first; the voice options are then read from the same directory, and their
    // problems go only to standard error.
    settings.loadSettings();
    const settings::VoiceOptionsReading voiceOptions =
        settings::loadVoiceOptions(services.settingsDirectory);
    for (const std::string& problem : voiceOptions.problems) {
        std::fprintf(stderr, "zundial: %s\n", problem.c_str());
    }
    voice.setVoiceProcessing(voiceOptions.options.echoCancellation);
    voice.canceller.setDelay(voiceOptions.options.reportedEchoDelay ? voice::EchoDelay::Reported
                                                                    : voice::EchoDelay::Estimated);
}

void PhoneCore::shutdown() {
    // The calls close down while the control socket is still open, and the settings are saved
    // before the sockets are cleaned up.
    calls.closeDown();
    settings.saveSettings();
    window.timers.killTimer(call::ReplyTimer);
    control.closeControlSocket();
    services.sockets.cleanup();
    // The release has closed the devices already; this finds them closed.
    voice.closeWaveDevices();
}

}  // namespace zundial::app
