// A seeded random walk through the windowless phone on the fakes and the virtual clock: the
// user's keys, whatever the server may send at any moment, and faults injected at the platform
// seam (sound devices, the sound server, sockets, the settings file), with the phone's
// invariants checked after every step. A failing walk is shrunk to the shortest sequence that
// still fails and printed with its seed.
//
// ZUNDIAL_SCHEDULE_SEED fixes the seed (a fresh one otherwise), ZUNDIAL_SCHEDULE_STEPS the number
// of steps, ZUNDIAL_SCHEDULE_SECONDS the time they may take; ZUNDIAL_SCHEDULE_TRACE=1 prints each
// step as it runs, ZUNDIAL_SCHEDULE_ISOLATE=1 runs each walk in a child process first, so that a
// crash is shrunk as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/ready_text.h"
#include "app/resource_ids.h"
#include "audio_tuning/volume_levels.h"
#include "call/call_control.h"
#include "platform/fake/fake_mixer.h"
#include "protocol/messages.h"
#include "settings/settings_file.h"
#include "tests/support/fake_phone.h"
#include "tests/support/known_messages.h"
#include "tests/support/server_messages.h"

// Every allocation of the program, counted, so that a step can tell whether the phone allocated.
namespace {
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> frees{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    frees.fetch_add(p != nullptr ? 1 : 0, std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace zundial::test {
namespace {

enum class Kind : std::uint8_t {
    // The user.
    TypeNumber,
    CallKey,
    HangUpKey,
    KeypadKey,
    ClearKey,
    VolumeKey,
    OptionOk,
    OptionCancel,
    // The server and the network.
    ServerBlock,   // bytes on the control connection: a message, two in one, or junk
    ConnectEvent,  // the connect's outcome
    CloseEvent,    // the server closed (value: the error code, 0 for none)
    ReadFails,     // a read event whose receive fails
    StaleEvent,    // an event for a socket that is no longer the current one
    Datagram,      // bytes on the voice socket
    Silence,       // time passes (value: milliseconds)
    // Faults at the platform seam.
    Fault,
};

enum Fault : int {
    MicOpen,
    MicStart,
    MicAddBuffer,
    MicReset,
    SpeakerOpen,
    SpeakerWrite,
    SpeakerReset,
    SoundServerAway,
    SoundServerBack,
    SocketOpen,
    Connect,
    Send,
    ShortSend,
    BlockedSend,
    FileWriteFails,
    FileWriteWorks,
    faultCount
};

const char* faultName(int fault) {
    static const char* const names[] = {
        "mic open",          "mic start",     "mic add buffer",   "mic reset",
        "speaker open",      "speaker write", "speaker reset",    "sound server away",
        "sound server back", "socket open",   "connect",          "send",
        "short send",        "blocked send",  "file write fails", "file write works"};
    return names[fault];
}

struct Action {
    explicit Action(Kind k = Kind::Silence, int v = 0, std::vector<std::uint8_t> b = {})
        : kind(k), value(v), bytes(std::move(b)) {}
    Kind kind;
    int value;
    std::vector<std::uint8_t> bytes;
};

std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t most = 12) {
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    if (bytes.size() > most) {
        out += "...";
    }
    return out;
}

std::string describe(const Action& a) {
    switch (a.kind) {
        case Kind::TypeNumber:
            return "type \"" + std::string(a.bytes.begin(), a.bytes.end()) + "\"";
        case Kind::CallKey:
            return "call key";
        case Kind::HangUpKey:
            return "hang-up key";
        case Kind::KeypadKey:
            return std::string("keypad ") + static_cast<char>(a.value);
        case Kind::ClearKey:
            return "CLR";
        case Kind::VolumeKey:
            return "volume area " + std::to_string(a.value);
        case Kind::OptionOk:
            return "option sheet OK, speaker volume " + std::to_string(a.value);
        case Kind::OptionCancel:
            return "option sheet Cancel";
        case Kind::ServerBlock:
            return "server sends " + std::to_string(a.bytes.size()) + " bytes, plain type " +
                   std::to_string(a.value) + " (" + hex(a.bytes) + ")";
        case Kind::ConnectEvent:
            return "connect event";
        case Kind::CloseEvent:
            return "close event, error " + std::to_string(a.value);
        case Kind::ReadFails:
            return a.value != 0 ? "read event, nothing to read" : "read event, receive fails";
        case Kind::StaleEvent:
            return "stale event " + std::to_string(a.value) + " for an older socket";
        case Kind::Datagram:
            return "datagram of " + std::to_string(a.bytes.size()) + " bytes";
        case Kind::Silence:
            return std::to_string(a.value) + " ms pass";
        case Kind::Fault:
            return std::string("fault: ") + faultName(a.value);
    }
    return "?";
}

// A server message: the magic, a type, the voice port at 8 and 9, a text from 5 for a Text,
// scrambled under a random header.
std::vector<std::uint8_t> serverMessage(std::mt19937& rng, std::int8_t type) {
    static const char* const texts[] = {"h323-call-rate=0.020", "h323-call-charge=1.25",
                                        "Destination ring",     "Destination connected",
                                        "h323-call-rate",       "h323-call-charge",
                                        "<b>0.02</b>",          ""};
    Bytes plain;
    if (type == protocol::Text) {
        plain = textMessage(texts[rng() % std::size(texts)]);
    } else {
        plain = progressMessage(type);  // port 40000, then zeros up to a random length
        plain.resize(10 + rng() % 30, 0);
    }
    return scrambled(plain, static_cast<int>(rng() % 32768));
}

Action randomAction(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* const numbers[] = {"5551234", "555", "0049301234", "*31#", "12a34", ""};
    static const std::int8_t types[] = {2, 3, 4, 5, 8, 8,  8,  2,   3, 4,
                                        0, 1, 6, 7, 9, 10, 11, 127, -1};
    int roll = pick(100);
    Action a{Kind::Silence};
    if (roll < 6) {
        const char* number = numbers[pick(static_cast<int>(std::size(numbers)))];
        a = Action(Kind::TypeNumber, 0,
                   std::vector<std::uint8_t>(number, number + std::strlen(number)));
    } else if (roll < 12) {
        a = Action(Kind::CallKey);
    } else if (roll < 15) {
        a = Action(Kind::HangUpKey);
    } else if (roll < 19) {
        a = Action(Kind::KeypadKey, "0123456789*#"[pick(12)]);
    } else if (roll < 21) {
        a = Action(Kind::ClearKey);
    } else if (roll < 23) {
        a = Action(Kind::VolumeKey, pick(4));  // an audio_tuning::VolumeKey
    } else if (roll < 24) {
        a = Action(Kind::OptionOk, pick(11) * 10);
    } else if (roll < 25) {
        a = Action(Kind::OptionCancel);
    } else if (roll < 43) {
        std::int8_t type = types[pick(static_cast<int>(std::size(types)))];
        a = Action(Kind::ServerBlock, type, serverMessage(rng, type));
        int shape = pick(10);
        if (shape == 0) {  // two messages in one receive
            std::vector<std::uint8_t> second = serverMessage(rng, types[pick(5)]);
            a.bytes.insert(a.bytes.end(), second.begin(), second.end());
            a.bytes.resize(std::min<std::size_t>(a.bytes.size(), 256));
        } else if (shape == 1) {  // junk of any length up to a whole receive
            a.bytes.resize(static_cast<std::size_t>(pick(257)));
            for (auto& b : a.bytes) {
                b = static_cast<std::uint8_t>(rng());
            }
        } else if (shape == 2) {  // a message cut short
            a.bytes.resize(static_cast<std::size_t>(pick(static_cast<int>(a.bytes.size()))));
        }
    } else if (roll < 50) {
        a = Action(Kind::ConnectEvent);
    } else if (roll < 52) {
        a = Action(Kind::CloseEvent, pick(3) == 0 ? 104 : 0);
    } else if (roll < 53) {
        a = Action(Kind::ReadFails, pick(2));  // reset, or nothing to read after all
    } else if (roll < 54) {
        static const std::uint32_t events[] = {platform::FdRead, platform::FdClose,
                                               platform::FdConnect};
        a = Action(Kind::StaleEvent, static_cast<int>(events[pick(3)]));
    } else if (roll < 76) {
        // Mostly two frames behind the counter, sometimes any length at all.
        std::size_t length = pick(4) == 0 ? static_cast<std::size_t>(pick(61)) : 23;
        a = Action(Kind::Datagram, 0, std::vector<std::uint8_t>(length));
        for (auto& b : a.bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
    } else if (roll < 95) {
        static const int spans[] = {10, 20, 50, 200, 1000, 2000, 2500};
        a = Action(Kind::Silence, spans[pick(static_cast<int>(std::size(spans)))]);
    } else {
        int fault = pick(faultCount);
        a = Action(Kind::Fault, fault);
    }
    return a;
}

// What the walks got to do, for the run's summary line.
struct Coverage {
    std::uint64_t callsPlaced = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t datagramsPlayed = 0;
    std::uint64_t faultsInjected = 0;
    std::uint64_t statesSeen[256] = {};
};
Coverage coverage;

struct Failure {
    std::size_t step;  // index of the action after which an invariant failed
    std::string what;
};

// One phone, fresh for each walk, and the bookkeeping its invariants need.
class Walk {
public:
    Walk() {
        phone.sockets.keepTrace = false;
        phone.waveOut.keepPlayed = false;
        phone.core.start();
    }

    std::optional<Failure> run(const std::vector<Action>& actions, bool trace) {
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (trace) {
                std::printf("step %zu: %s\n", i, describe(actions[i]).c_str());
                std::fflush(stdout);
            }
            if (std::optional<std::string> broken = step(actions[i])) {
                return Failure{i, *broken};
            }
        }
        // The window closes: everything is let go.
        phone.core.shutdown();
        if (phone.waveIn.isOpen() || phone.waveOut.isOpen()) {
            return Failure{actions.size(), "a sound device is open after shutdown"};
        }
        for (auto& socket : phone.sockets.sockets()) {
            if (socket.open) {
                return Failure{actions.size(), "a socket is open after shutdown"};
            }
        }
        return std::nullopt;
    }

private:
    using Socket = platform::FakeSocketLayer::Socket;

    std::int32_t state() const { return phone.core.calls.callState.load(); }
    platform::SocketId controlSocket() const { return phone.core.control.controlSocket(); }
    platform::SocketId voiceSocket() const { return phone.core.voice.voiceSocket(); }
    Socket* socket(platform::SocketId id) { return phone.sockets.find(id); }

    // Releases the phone sent on a socket since its sent list was last cleared.
    int releasesSent(platform::SocketId id) {
        int releases = 0;
        if (Socket* s = socket(id)) {
            for (const auto& block : s->sent) {
                std::vector<std::uint8_t> plain = decodeWithKnownKey(block.data(), block.size());
                releases += plain.size() > protocol::typeOffset &&
                                    plain[protocol::typeOffset] == protocol::Release
                                ? 1
                                : 0;
            }
        }
        return releases;
    }

    void forgetSent() {
        for (auto& s : phone.sockets.sockets()) {
            s.sent.clear();
        }
        phone.fields.writes.clear();
        phone.messageBox.shown.clear();
        phone.messageBox.warnings.clear();
    }

    bool sendFaultPending() const {
        const auto& s = phone.sockets;
        return s.failSends + s.shortSends + s.blockedSends > 0;
    }

    void inject(int fault) {
        auto& in = phone.waveIn;
        auto& out = phone.waveOut;
        auto& net = phone.sockets;
        switch (fault) {
            case MicOpen:
                ++in.failOpens;
                break;
            case MicStart:
                ++in.failStarts;
                break;
            case MicAddBuffer:
                in.failAddBuffers += 3;
                break;
            case MicReset:
                ++in.failResets;
                break;
            case SpeakerOpen:
                ++out.failOpens;
                break;
            case SpeakerWrite:
                out.failWrites += 5;
                break;
            case SpeakerReset:
                ++out.failResets;
                break;
            case SoundServerAway:
                in.soundServerGone = out.soundServerGone = true;
                break;
            case SoundServerBack:
                in.soundServerGone = out.soundServerGone = false;
                break;
            case SocketOpen:
                ++net.failOpens;
                break;
            case Connect:
                ++net.failConnects;
                break;
            case Send:
                ++net.failSends;
                break;
            case ShortSend:
                ++net.shortSends;
                break;
            case BlockedSend:
                ++net.blockedSends;
                break;
            case FileWriteFails:
                blockSettingsDirectory(true);
                break;
            case FileWriteWorks:
                blockSettingsDirectory(false);
                break;
            default:
                break;
        }
    }

    // A file where the settings directory should be: no settings file can be written.
    void blockSettingsDirectory(bool block) {
        const std::filesystem::path& dir = phone.settingsDir.path();
        const std::filesystem::path away = dir.string() + ".away";
        if (block && !fileBlocked_) {
            std::filesystem::rename(dir, away);
            std::ofstream(dir).put('x');
        } else if (!block && fileBlocked_) {
            std::filesystem::remove(dir);
            std::filesystem::rename(away, dir);
        }
        fileBlocked_ = block;
    }

    std::vector<std::uint8_t> settingsFileBytes() {
        std::ifstream in(phone.core.settings.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::optional<std::string> step(const Action& a) {
        forgetSent();
        const std::int32_t before = state();
        const platform::SocketId control = controlSocket();
        const std::size_t socketsBefore = phone.sockets.sockets().size();
        const bool sendFault = sendFaultPending();
        std::uint64_t allocated = 0;
        bool datagramCounted = false;

        switch (a.kind) {
            case Kind::TypeNumber:
                phone.dialBox.setText(std::u16string(a.bytes.begin(), a.bytes.end()));
                break;
            case Kind::CallKey:
                phone.core.calls.placeCall();
                break;
            case Kind::HangUpKey:
                phone.fields.setItemText(1001, app::readyText);
                phone.core.calls.releaseCall();
                break;
            case Kind::KeypadKey:
                phone.core.dialBox.appendKey(static_cast<char16_t>(a.value));
                break;
            case Kind::ClearKey:
                phone.core.dialBox.eraseKey();
                break;
            case Kind::VolumeKey:
                audio_tuning::pressVolumeKey(static_cast<audio_tuning::VolumeKey>(a.value),
                                             phone.core.settings.phoneSettings, phone.waveOut,
                                             mixer_);
                break;
            case Kind::OptionOk:
                phone.core.settings.phoneSettings.speakerVolume = static_cast<std::int8_t>(a.value);
                phone.core.settings.saveSettings();
                break;
            case Kind::OptionCancel:
                phone.core.settings.loadSettings();  // at most once: changes nothing
                break;
            case Kind::ServerBlock:
                if (control != platform::NoSocket) {
                    phone.sockets.arrive(control, a.bytes);
                }
                break;
            case Kind::ConnectEvent:
                if (Socket* s = socket(control); s != nullptr && !connected_[control]) {
                    connected_[control] = true;
                    phone.sockets.deliver(control,
                                          platform::makeSocketEvent(platform::FdConnect,
                                                                    s->refused ? ECONNREFUSED : 0));
                }
                break;
            case Kind::CloseEvent:
                if (control != platform::NoSocket) {
                    phone.sockets.deliver(
                        control, platform::makeSocketEvent(platform::FdClose,
                                                           static_cast<std::uint32_t>(a.value)));
                }
                break;
            case Kind::ReadFails:
                if (Socket* s = socket(control)) {
                    s->results.push_back({-1, a.value != 0 ? EWOULDBLOCK : ECONNRESET});
                    phone.sockets.deliver(control, platform::FdRead);
                }
                break;
            case Kind::StaleEvent:
                for (auto& s : phone.sockets.sockets()) {
                    if (!s.open && !s.udp && s.id != control) {
                        phone.sockets.deliver(s.id, static_cast<std::uint32_t>(a.value));
                        break;
                    }
                }
                break;
            case Kind::Datagram:
                if (Socket* s = socket(voiceSocket()); s != nullptr && s->open) {
                    // Queued first, so that only the phone's own work is counted.
                    s->incoming.push_back(a.bytes);
                    Socket* c = socket(control);
                    const std::size_t reports = c != nullptr ? c->sent.size() : 0;
                    const std::uint64_t start = allocations.load();
                    phone.sockets.deliver(s->id, platform::FdRead);
                    allocated = allocations.load() - start;
                    // A report to the server goes through the fake's record of what was sent.
                    datagramCounted = state() != protocol::CallIdle &&
                                      (c == nullptr || c->sent.size() == reports);
                }
                break;
            case Kind::Silence:
                phone.clock.advance(a.value);
                break;
            case Kind::Fault:
                inject(a.value);
                break;
        }
        return check(a, before, control, socketsBefore, sendFault, datagramCounted ? allocated : 0);
    }

    std::optional<std::string> check(const Action& a, std::int32_t before,
                                     platform::SocketId control, std::size_t socketsBefore,
                                     bool sendFault, std::uint64_t datagramAllocations) {
        const std::int32_t now = state();
        coverage.statesSeen[static_cast<std::uint8_t>(now)] = 1;
        coverage.callsPlaced += before != protocol::CallPlacing && now == protocol::CallPlacing;
        coverage.messagesReceived += a.kind == Kind::ServerBlock && control != platform::NoSocket;
        coverage.datagramsPlayed += a.kind == Kind::Datagram && datagramAllocations == 0 &&
                                    voiceSocket() != platform::NoSocket && now != 0;
        coverage.faultsInjected += a.kind == Kind::Fault;
        // The call state is one that the call control writes: idle, placing, shutting down, or
        // the type byte of a received message.
        if (now < -128 || now > 127) {
            return "call state " + std::to_string(now) + " is no message type";
        }
        // Whether a call is placed and not yet released, whatever the state says: a message of
        // type 0 makes the state idle in the middle of a call.
        const bool leftBehind = callOpen_ && before == protocol::CallIdle;
        for (const std::u16string& status : phone.fields.history(ids::StatusField)) {
            callOpen_ = callOpen_ && status != u"Call Released";
        }
        if (a.kind == Kind::CallKey && before == protocol::CallIdle) {
            // The key releases a call left behind, then places its own if it can.
            callOpen_ = now == protocol::CallPlacing;
            // A speaker that failed to open leaves the microphone open for the next call.
            micHeld_ =
                now == protocol::CallIdle && phone.waveIn.isOpen() && !phone.waveOut.isOpen();
        }
        const bool idle = now == protocol::CallIdle && !callOpen_;

        // Every buffer belongs to exactly one side: the playback buffers the phone counts as
        // busy are the ones the speaker holds, and the microphone never holds more than all.
        if (voiceSocket() != platform::NoSocket && phone.waveOut.isOpen() &&
            phone.core.voice.voiceStreamActive()) {
            int busy = phone.core.voice.ring.busyBuffers();
            if (busy != static_cast<int>(phone.waveOut.queued())) {
                return "the phone counts " + std::to_string(busy) +
                       " playback buffers busy, the speaker holds " +
                       std::to_string(phone.waveOut.queued());
            }
        }
        if (phone.waveIn.queued() > voice::SendChain::captureBufferCount) {
            return "the microphone holds more buffers than there are";
        }
        // Idle: the devices are closed and the call clock is stopped.
        if (idle && phone.waveOut.isOpen()) {
            return "idle with the speaker open";
        }
        if (idle && phone.waveIn.isOpen() && !micHeld_) {
            return "idle with the microphone open";
        }
        if (idle && phone.timers.isRunning(call::CallClock)) {
            return "idle with the call clock running";
        }
        if (idle && phone.timers.isRunning(call::ReplyTimer)) {
            return "idle with the reply timer running";
        }
        // A call setup goes out only for a call being placed.
        if (now != protocol::CallPlacing && before != protocol::CallPlacing) {
            for (auto& sock : phone.sockets.sockets()) {
                for (const auto& block : sock.sent) {
                    std::vector<std::uint8_t> plain =
                        decodeWithKnownKey(block.data(), block.size());
                    if (!sock.udp && plain.size() > protocol::typeOffset &&
                        plain[protocol::typeOffset] == protocol::CallSetup) {
                        return "a CallSetup sent in state " + std::to_string(before);
                    }
                }
            }
        }
        // Connections are opened only by the call key from idle and by the reply timer while
        // a call is being placed.
        const std::size_t opened = phone.sockets.sockets().size() - socketsBefore;
        for (std::size_t i = socketsBefore; i < phone.sockets.sockets().size(); ++i) {
            const Socket& s = phone.sockets.sockets()[i];
            bool expected = s.udp
                                ? true
                                : (a.kind == Kind::CallKey && before == protocol::CallIdle) ||
                                      (a.kind == Kind::Silence && before == protocol::CallPlacing);
            if (!expected) {
                return "a connection was opened by " + describe(a) + " in state " +
                       std::to_string(before);
            }
        }
        if (opened > 2 && a.kind != Kind::Silence) {
            return std::to_string(opened) + " sockets opened in one step";
        }
        // One Release for a call the user ends, none for a hang-up at rest, never two at once.
        const int releases = releasesSent(control);
        if (releases > 1) {
            return std::to_string(releases) + " Releases sent in one step";
        }
        if (a.kind == Kind::CallKey && leftBehind) {
            Socket* s = socket(control);
            if (s != nullptr && s->open && !sendFault && releases != 1) {
                return "no Release for the call left behind by a message of type 0";
            }
        }
        if (a.kind == Kind::HangUpKey) {
            Socket* s = socket(control);
            bool usable = s != nullptr && s->open && !sendFault;
            if (before == protocol::CallIdle && !leftBehind && releases != 0) {
                return "a Release for a hang-up at rest";
            }
            if ((before != protocol::CallIdle || leftBehind) && usable && releases != 1) {
                return "no Release for the call the user ended";
            }
            if (now != protocol::CallIdle) {
                return "the hang-up key left state " + std::to_string(now);
            }
        }
        // The settings file holds the record just saved, whole, unless it could not be written.
        if (a.kind == Kind::OptionOk && !fileBlocked_) {
            std::vector<std::uint8_t> file = settingsFileBytes();
            if (file.size() < 57 || file.size() > 64) {
                return "a settings file of " + std::to_string(file.size()) + " bytes";
            }
            settings::SettingsImage image =
                settings::buildSettingsImage(phone.core.settings.phoneSettings);
            std::vector<std::uint8_t> plain = decodeWithKnownKey(file.data(), 57);
            if (!std::equal(image.begin(), image.begin() + 53, plain.begin())) {
                return "the settings file does not hold the record just saved";
            }
        }
        // Speech plays without a single allocation.
        if (datagramAllocations != 0) {
            return "a datagram cost " + std::to_string(datagramAllocations) + " allocations";
        }
        return std::nullopt;
    }

    FakePhone phone;
    platform::FakeMixer mixer_;
    std::map<platform::SocketId, bool> connected_;
    bool callOpen_ = false;
    bool micHeld_ = false;  // the microphone left open by a speaker that failed to open
    bool fileBlocked_ = false;

public:
    ~Walk() { blockSettingsDirectory(false); }
};

// The echo canceller's library builds tables of its own once per process, the first time a
// canceller runs; they are not the phone's to give back.
void warmUpEchoCanceller() {
    static bool warm = false;
    if (warm) {
        return;
    }
    warm = true;
    voice::EchoCanceller canceller;
    canceller.startCall();
    std::int16_t silence[voice::samplesPerFrame] = {};
    canceller.feedFarEnd(silence, 0);
    canceller.cleanNearEnd(silence);
}

// A walk on a fresh phone; everything the phone took is given back once it is gone.
std::optional<Failure> runWalk(const std::vector<Action>& actions, bool trace = false) {
    warmUpEchoCanceller();
    const std::uint64_t liveBefore = allocations.load() - frees.load();
    std::optional<Failure> failure;
    {
        Walk walk;
        failure = walk.run(actions, trace);
    }
    const std::uint64_t liveAfter = allocations.load() - frees.load();
    if (!failure && liveAfter != liveBefore) {
        failure = Failure{actions.size(), std::to_string(liveAfter - liveBefore) +
                                              " allocations outlive the phone"};
    }
    return failure;
}

// The walk in a child process, so that a crash is a failure like any other and can be shrunk:
// the child ends 0 when the walk passes, 2 when an invariant fails, otherwise it crashed (the
// sanitizers end it with 1 after their report, which `quiet` keeps off the output).
std::optional<Failure> runIsolated(const std::vector<Action>& actions, bool quiet) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::_Exit(runWalk(actions) ? 2 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return Failure{0, "no child process for the walk"};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::nullopt;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        return Failure{actions.size(), "an invariant fails"};
    }
    return Failure{actions.size(), "crash"};
}

// The shortest sequence found that still fails in the same way: chunks of the sequence are
// left out, halves first, down to single steps, while the failure stays.
std::vector<Action> shrink(std::vector<Action> actions, const Failure& failure, bool isolated) {
    actions.resize(std::min(actions.size(), failure.step + 1));
    auto sameFailure = [&](const std::vector<Action>& candidate) {
        std::optional<Failure> f = isolated ? runIsolated(candidate, true) : runWalk(candidate);
        return f && f->what == failure.what;
    };
    int replays = 0;
    for (std::size_t chunk = actions.size() / 2; chunk >= 1 && replays < 3000; chunk /= 2) {
        for (std::size_t start = 0; start < actions.size() && replays < 3000;) {
            std::vector<Action> candidate = actions;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                            candidate.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(start + chunk, actions.size())));
            ++replays;
            if (!candidate.empty() && sameFailure(candidate)) {
                actions = std::move(candidate);
            } else {
                start += chunk;
            }
        }
        if (chunk == 1) {
            break;
        }
    }
    return actions;
}

std::uint64_t environmentNumber(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoull(value, nullptr, 0) : otherwise;
}

TEST(FaultSchedule, RandomWalksKeepThePhonesInvariants) {
    const std::uint64_t seed = environmentNumber(
        "ZUNDIAL_SCHEDULE_SEED",
        std::random_device{}() ^ static_cast<std::uint64_t>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::uint64_t steps = environmentNumber("ZUNDIAL_SCHEDULE_STEPS", 200000);
    const auto budget = std::chrono::seconds(environmentNumber("ZUNDIAL_SCHEDULE_SECONDS", 20));
    const bool trace = std::getenv("ZUNDIAL_SCHEDULE_TRACE") != nullptr;
    const bool isolate = std::getenv("ZUNDIAL_SCHEDULE_ISOLATE") != nullptr;
    std::printf("fault schedule: seed %llu (ZUNDIAL_SCHEDULE_SEED=%llu repeats it)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    constexpr std::size_t walkLength = 400;
    std::mt19937 master(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t done = 0;
    int walks = 0;
    while (done < steps && std::chrono::steady_clock::now() - started < budget) {
        const std::uint32_t walkSeed = master();
        std::mt19937 rng(walkSeed);
        std::vector<Action> actions;
        for (std::size_t i = 0; i < walkLength && done + i < steps; ++i) {
            actions.push_back(randomAction(rng));
        }
        if (trace) {
            std::printf("walk %d, seed %u\n", walks, walkSeed);
        }
        // Isolated, a crash is found and shrunk too; then the shortest crash runs once more with
        // its report in the output.
        std::optional<Failure> failure = isolate ? runIsolated(actions, false) : std::nullopt;
        const bool crashed = failure && failure->what == "crash";
        if (!crashed) {
            failure = runWalk(actions, trace);
        }
        done += actions.size();
        ++walks;
        if (failure) {
            std::vector<Action> shortest = shrink(actions, *failure, crashed);
            if (crashed) {
                runIsolated(shortest, false);
            }
            std::string sequence;
            for (std::size_t i = 0; i < shortest.size(); ++i) {
                sequence += "  " + std::to_string(i) + ": " + describe(shortest[i]) + "\n";
            }
            ADD_FAILURE() << failure->what << " (seed " << seed << ", walk " << walks - 1
                          << ", step " << failure->step << "); the shortest sequence that fails"
                          << " the same way, " << shortest.size() << " steps:\n"
                          << sequence;
            return;
        }
    }
    int states = 0;
    for (std::uint64_t seen : coverage.statesSeen) {
        states += static_cast<int>(seen);
    }
    std::printf(
        "fault schedule: %llu steps in %d walks, seed %llu: %llu calls placed, %llu "
        "control blocks and %llu datagrams received, %llu faults injected, %d call "
        "states seen\n",
        static_cast<unsigned long long>(done), walks, static_cast<unsigned long long>(seed),
        static_cast<unsigned long long>(coverage.callsPlaced),
        static_cast<unsigned long long>(coverage.messagesReceived),
        static_cast<unsigned long long>(coverage.datagramsPlayed),
        static_cast<unsigned long long>(coverage.faultsInjected), states);
}

}  // namespace
}  // namespace zundial::test
