#include "tests/fuzz/fuzz_phone.h"

#include <vector>

#include "protocol/messages.h"
#include "protocol/scramble.h"

namespace zundial::fuzz {
namespace {

// The settings are never read or written here: a directory under /proc can neither hold a file
// nor be created, so the phone runs on its defaults and no input leaves a file behind.
constexpr const char* noSettingsDirectory = "/proc/self/zundial-fuzz-no-settings";

// Any header serves; a fixed one keeps every run the same.
constexpr int serverHeader = 0x1234;

}  // namespace

FuzzPhone::FuzzPhone()
    : timers(clock, *this),
      core(app::PhoneServices{sockets, clock, random, waveIn, waveOut, noSettingsDirectory},
           app::MainWindowServices{fields, dialBox, timers, messageBox}) {
    core.start();
    dialBox.editText = u"0049301234";
    core.calls.placeCall();
    sockets.deliver(core.control.controlSocket(),
                    platform::makeSocketEvent(platform::FdConnect, 0));
    const std::uint8_t connected[] = {0x47, 0x45, 0x54, 0x0D, protocol::Connected,
                                      0,    0,    0,    0x9C, 0x40};
    receivePlain(connected, sizeof connected);
    receiveText("Destination connected");
}

void FuzzPhone::receiveControlBlock(const std::uint8_t* wire, std::size_t length) {
    sockets.arrive(core.control.controlSocket(), std::vector<std::uint8_t>(wire, wire + length));
}

void FuzzPhone::receivePlain(const std::uint8_t* plain, std::size_t length) {
    std::vector<std::uint8_t> wire(length + 2);
    protocol::scrambleBlockWithHeader(wire.data(), plain, length, serverHeader);
    receiveControlBlock(wire.data(), wire.size());
}

void FuzzPhone::receiveText(std::string_view text) {
    std::vector<std::uint8_t> plain(protocol::messageMagic.begin(), protocol::messageMagic.end());
    plain.push_back(protocol::Text);
    plain.insert(plain.end(), text.begin(), text.end());
    plain.push_back(0);
    receivePlain(plain.data(), plain.size());
}

}  // namespace zundial::fuzz
