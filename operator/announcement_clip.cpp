/*
 * Turns a raw PCM clip file into G.729 frames. readWholeFile loads every byte, and
 * loadAnnouncement rejects an empty or odd-sized file. It then splits the little-endian 16-bit
 * samples into frames of g729FrameSamples and encodes each one into its g729FrameBytes slot of the
 * output.
 */
#include "operator/announcement_clip.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "operator/g729_encoder.h"
#include "operator/voice_datagram.h"

namespace zundial::operator_side {
namespace {

// The encoded frames go into the voice datagrams as they are.
static_assert(g729FrameBytes == voiceFrameLength);

// Deleter that lets unique_ptr close the file on every return path of readWholeFile.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Appends to `bytes` rather than replacing it, reading 64 KiB at a time until a read comes back
// short.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open the clip " + path + ": " + std::strerror(errno);
        return false;
    }
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < chunk.size()) {
            break;
        }
    }
    // A short read means either end of file or an error; ferror tells the two apart.
    if (std::ferror(file.get()) != 0) {
        error = "cannot read the clip " + path;
        return false;
    }
    return true;
}

}  // namespace

bool loadAnnouncement(const std::string& path, std::vector<std::uint8_t>& frames,
                      std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, error)) {
        return false;
    }
    // A clip in another format would otherwise play as noise without a word of warning.
    if (bytes.empty()) {
        error = "the clip " + path + " is empty";
        return false;
    }
    if (bytes.size() % 2 != 0) {
        error = "the clip " + path + " has an odd number of bytes (" +
                std::to_string(bytes.size()) + "), not 16-bit samples";
        return false;
    }
    const std::size_t sampleCount = bytes.size() / 2;
    // The count is rounded up, then rounded to even: with N samples per frame, 2N+1 samples give 3
    // frames and then 4.
    std::size_t frameCount = (sampleCount + g729FrameSamples - 1) / g729FrameSamples;
    frameCount += frameCount % 2;

    G729Encoder encoder;
    if (!encoder.valid()) {
        error = "cannot create a G.729 encoder";
        return false;
    }
    frames.assign(frameCount * g729FrameBytes, 0);
    std::array<std::int16_t, g729FrameSamples> samples;
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        samples.fill(0);
        const std::size_t first = frame * g729FrameSamples;
        // The padding frame added for evenness starts past the last sample, so it gets count 0 and
        // stays silent.
        const std::size_t count =
            first < sampleCount ? std::min(g729FrameSamples, sampleCount - first) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = 2 * (first + i);
            // Low byte first: bytes 0x34 then 0x12 give 0x1234.
            samples[i] = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
        }
        // On failure `frames` is left at full size and only partly encoded.
        if (!encoder.encode(samples.data(), frames.data() + frame * g729FrameBytes)) {
            error = "the G.729 encoder did not give a full frame for the clip " + path;
            return false;
        }
    }
    return true;
}

}  // namespace zundial::operator_side
