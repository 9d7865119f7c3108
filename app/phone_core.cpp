#include "app/phone_core.h"

namespace zundial::app {

PhoneCore::PhoneCore(const PhoneServices& services, const MainWindowServices& window)
    : services(services),
      window(window),
      settings(services.settingsDirectory, services.random, services.clock),
      calls(control, services.audio, window.dialBox, window.fields, window.timers, services.clock),
      control(services.sockets, window.timers, window.fields, services.random,
              settings.phoneSettings, calls),
      dialBox(window.dialBox, window.fields, window.messageBox, calls) {}

void PhoneCore::start() {
    services.random.seed(static_cast<std::uint32_t>(services.clock.timeOfDaySeconds()));
    services.sockets.startup();
    // The speech encoder and decoder are made here once the voice path exists.
    settings.loadSettings();
}

void PhoneCore::shutdown() {
    calls.callState.store(server::CallClosingDown);
    calls.releaseCall();
    settings.saveSettings();
    window.timers.killTimer(server::ReplyTimer);
    control.closeControlSocket();
    services.sockets.cleanup();
    // The release has closed the devices already; this finds them closed.
    services.audio.closeWaveDevices();
}

}  // namespace zundial::app
