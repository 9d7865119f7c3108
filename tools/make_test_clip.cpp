// Makes the Audio Tuning page's built-in test clip: speech (8000 Hz mono 16-bit little-endian
// samples) goes through the phone's own G.729 encoder, and its first 46 speech frames are
// written as the C++ source of the clip. tools/make-test-clip runs it on synthesized speech.
//
//   zundial-make-test-clip SPEECH.raw OUT.cpp
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio_tuning/test_clip.h"
#include "voice/speech_codec.h"

namespace {

using zundial::audio_tuning::testClipFrames;
using zundial::voice::packedFrameBytes;
using zundial::voice::samplesPerFrame;

// Every two bytes form one sample, low byte first; an odd final byte is dropped. A path that
// cannot be opened yields no bytes and so no samples, which `main` reports as too few speech
// frames.
std::vector<std::int16_t> readSamples(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // For example, bytes 0x34 then 0xFF give 0xFF34, which the cast turns into -204.
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SPEECH.raw OUT.cpp\n", argv[0]);
        return 2;
    }
    std::vector<std::int16_t> samples = readSamples(argv[1]);
    zundial::voice::SpeechCodec codec;
    codec.initSpeechCodec();
    std::vector<std::uint8_t> clip;
    std::size_t first = 0;
    std::size_t last = 0;
    zundial::voice::EncodedFrame frame;
    // Stops at the last whole frame of samples or once the clip holds `testClipFrames` packed
    // frames, whichever comes first.
    for (std::size_t at = 0; at + samplesPerFrame <= samples.size() &&
                             clip.size() < std::size_t(testClipFrames * packedFrameBytes);
         at += samplesPerFrame) {
        codec.encodeSpeechFrame(samples.data() + at, frame);
        std::uint8_t packed[packedFrameBytes] = {};
        // Only frames whose packing returns 80 are kept. Any other frame is skipped, so the kept
        // frames need not be consecutive.
        if (zundial::voice::SpeechCodec::packSpeechFrame(frame, packed) == 80) {
            // The frame index is set once, at the first kept frame; `last` moves with each kept
            // frame.
            first = clip.empty() ? at / samplesPerFrame : first;
            last = at / samplesPerFrame;
            clip.insert(clip.end(), packed, packed + packedFrameBytes);
        }
    }
    // The input ran out before enough frames were kept, so no output file is written.
    if (clip.size() != std::size_t(testClipFrames * packedFrameBytes)) {
        std::fprintf(stderr, "%s: only %zu speech frames\n", argv[1],
                     clip.size() / packedFrameBytes);
        return 1;
    }
    // Both indices are frame numbers counted from zero, out of the whole frames the input holds.
    std::fprintf(stderr, "%s: the clip is frames %zu to %zu of %zu\n", argv[1], first, last,
                 samples.size() / samplesPerFrame);
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out,
                 "// The Audio Tuning page's test clip, made by tools/make-test-clip from "
                 "synthesized speech\n"
                 "// through the phone's own encoder. Not to be edited by hand.\n"
                 "#include \"audio_tuning/test_clip.h\"\n\n"
                 "namespace zundial::audio_tuning {\n\n"
                 "// clang-format off\n"
                 "const std::array<std::uint8_t, testClipBytes> testClip = {\n");
    // Each packed frame becomes one indented line with a comma after every byte, including the
    // last.
    for (std::size_t i = 0; i < clip.size(); ++i) {
        std::fprintf(out, "%s0x%02X,%s", i % packedFrameBytes == 0 ? "    " : " ", clip[i],
                     i % packedFrameBytes == packedFrameBytes - 1 ? "\n" : "");
    }
    std::fprintf(out,
                 "};\n"
                 "// clang-format on\n\n"
                 "}  // namespace zundial::audio_tuning\n");
    // `fclose` flushes the buffered text, so a failed write shows up here as exit status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
