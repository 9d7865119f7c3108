// A mixer for tests: destinations and source lines that the test lays out, with a volume and a
// mute control on each line, failures on demand, and a count of the handles open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixer.h"

namespace zundial::platform {

class FakeMixer final : public Mixer {
public:
    struct Line {
        std::uint32_t componentType = 0;
        std::uint32_t channels = 1;
        // This works because channels is declared before volume, so a default Line has one channel
        // at 0.
        std::vector<std::uint32_t> volume = std::vector<std::uint32_t>(channels, 0);
        std::uint32_t mute = 0;
        bool hasVolume = true;
        bool hasMute = true;
        bool failQuery = false;  // its line information cannot be read
    };
    struct Destination {
        Line line;
        std::vector<Line> sources;
    };

    // A line of the given type and channel count, every channel at `volume`, muted.
    static Line line(std::uint32_t componentType, std::uint32_t channels = 1,
                     std::uint32_t volume = 1000) {
        Line made;
        made.componentType = componentType;
        made.channels = channels;
        made.volume.assign(channels, volume);
        // Made lines start muted, unlike a default Line whose mute is 0.
        made.mute = 1;
        return made;
    }

    // Test side.
    int devices = 1;
    // Each fail flag makes the matching handle call return an error until the test clears it.
    bool failOpen = false;
    bool failCaps = false;
    bool failReads = false;
    bool failWrites = false;
    std::vector<Destination> destinations;
    // openHandles counts handles still alive and opened counts every handle ever made; each handle
    // holds a reference to this mixer, which must outlive it.
    int openHandles = 0;
    int opened = 0;
    int valueWrites = 0;

    int deviceCount() override { return devices; }
    int open(int device, std::unique_ptr<MixerHandle>& handle) override {
        // The device range is checked first, so a bad device gives MixerBadDevice even when
        // failOpen is set.
        if (device < 0 || device >= devices) {
            return MixerBadDevice;
        }
        if (failOpen) {
            return MixerError;
        }
        handle = std::make_unique<Handle>(*this);
        return MixerOk;
    }

    // The line behind a line id: the destination's own for source number 0, else its source.
    Line* lineById(std::uint32_t lineId) {
        // The high bits pick the destination and the low 8 bits the source, counted from 1: 0x0102
        // is destination 1's second source, and 0x0100 is destination 1's own line.
        std::uint32_t destination = lineId >> 8;
        std::uint32_t source = lineId & 0xFF;
        if (destination >= destinations.size()) {
            return nullptr;
        }
        Destination& d = destinations[destination];
        if (source == 0) {
            return &d.line;
        }
        return source <= d.sources.size() ? &d.sources[source - 1] : nullptr;
    }

private:
    class Handle final : public MixerHandle {
    public:
        explicit Handle(FakeMixer& mixer) : mixer_(mixer) {
            ++mixer_.openHandles;
            ++mixer_.opened;
        }
        ~Handle() override { --mixer_.openHandles; }

        int getDevCaps(MixerCaps& caps) override {
            if (mixer_.failCaps) {
                return MixerError;
            }
            caps.productName = u"Fake Mixer";
            // The destination count reported is the number of destinations the test laid out.
            caps.destinations = static_cast<std::uint32_t>(mixer_.destinations.size());
            return MixerOk;
        }
        int getDestinationLine(std::uint32_t componentType, MixerLine& line) override {
            // The first destination whose line has the asked component type wins; its source count
            // is reported as the line's connections.
            for (std::uint32_t d = 0; d < mixer_.destinations.size(); ++d) {
                const Destination& destination = mixer_.destinations[d];
                if (destination.line.componentType == componentType) {
                    describe(destination.line, d, 0, line);
                    line.connections = static_cast<std::uint32_t>(destination.sources.size());
                    return MixerOk;
                }
            }
            return MixerInvalidLine;
        }
        int getSourceLine(std::uint32_t destination, std::uint32_t source,
                          MixerLine& line) override {
            // Here source is a 0-based index into the destination's sources.
            if (destination >= mixer_.destinations.size() ||
                source >= mixer_.destinations[destination].sources.size()) {
                return MixerInvalidLine;
            }
            const Line& found = mixer_.destinations[destination].sources[source];
            // failQuery is checked on this path only.
            if (found.failQuery) {
                return MixerError;
            }
            // The id is built with source + 1 so lineById finds the same line: getSourceLine(0, 0)
            // gives line id 1.
            describe(found, destination, source + 1, line);
            line.source = source;
            return MixerOk;
        }
        int getLineControl(std::uint32_t lineId, std::uint32_t controlType,
                           MixerControl& control) override {
            Line* line = mixer_.lineById(lineId);
            if (line == nullptr) {
                return MixerInvalidLine;
            }
            // A control exists only when its type was asked for and the line has that control.
            bool volume = controlType == MixerControlVolume && line->hasVolume;
            bool mute = controlType == MixerControlMute && line->hasMute;
            if (!volume && !mute) {
                return MixerInvalidControl;
            }
            control.controlId = lineId << 1 | (mute ? 1 : 0);
            control.controlType = controlType;
            control.name = volume ? u"Volume" : u"Mute";
            control.minimum = 0;
            control.maximum = volume ? 65535 : 1;
            return MixerOk;
        }
        int getControlValues(std::uint32_t controlId, std::span<std::uint32_t> values) override {
            Line* line = mixer_.lineById(controlId >> 1);
            if (line == nullptr || mixer_.failReads) {
                return MixerError;
            }
            // A read or write takes either one value or one per channel; any other count is
            // refused.
            if (values.size() != 1 && values.size() != line->channels) {
                return MixerInvalidParameter;
            }
            for (std::size_t i = 0; i < values.size(); ++i) {
                // A mute read puts the same value in every slot, and a one-value volume read gets
                // channel 0.
                values[i] = (controlId & 1) ? line->mute : line->volume[i];
            }
            return MixerOk;
        }
        int setControlValues(std::uint32_t controlId,
                             std::span<const std::uint32_t> values) override {
            Line* line = mixer_.lineById(controlId >> 1);
            if (line == nullptr || mixer_.failWrites) {
                return MixerError;
            }
            if (values.size() != 1 && values.size() != line->channels) {
                return MixerInvalidParameter;
            }
            // Only writes that pass every check are counted.
            ++mixer_.valueWrites;
            if (controlId & 1) {
                // Mute takes the first value whatever the count.
                line->mute = values[0];
            } else {
                for (std::size_t i = 0; i < line->channels; ++i) {
                    // A single value goes to every channel, and a full set gives each channel its
                    // own.
                    line->volume[i] = values[values.size() == 1 ? 0 : i];
                }
            }
            return MixerOk;
        }

    private:
        static void describe(const Line& from, std::uint32_t destination, std::uint32_t source,
                             MixerLine& line) {
            // The line is reset first so no field from an earlier call is left in it.
            line = MixerLine{};
            line.destination = destination;
            line.lineId = destination << 8 | source;
            line.componentType = from.componentType;
            line.channels = from.channels;
            // The control count follows the volume and mute flags, so it is 0, 1 or 2.
            line.controls = (from.hasVolume ? 1 : 0) + (from.hasMute ? 1 : 0);
            line.name = u"Fake line";
        }

        FakeMixer& mixer_;
    };
};

}  // namespace zundial::platform
