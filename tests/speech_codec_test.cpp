/*
 * Runs the speech codec over recorded speech in 80-sample frames, after initSpeechCodec. The tests
 * check that each frame packs to 80, 16 or 0 bits, that full speech frames carry a correct pitch
 * parity bit, and that decoding the full frames follows the input's envelope. They also cover the
 * encoder's frame counter and the refusal of unknown frame types.
 */
#include "voice/speech_codec.h"

#include <gtest/gtest.h>

#include <bitset>

#include "tests/support/speech.h"

namespace zundial::voice {
namespace {

// Bits are counted from the most significant bit of each byte. For example, k = 10 reads byte 1,
// shifted right by 5.
int bit(const std::uint8_t* frame, int k) {
    return (frame[k / 8] >> (7 - k % 8)) & 1;
}

// Reads width bits from position first, most significant first. For example, (18, 8) gives frame
// bits 18..25 as a number from 0 to 255.
int field(const std::uint8_t* frame, int first, int width) {
    int value = 0;
    for (int k = first; k < first + width; ++k) {
        value = (value << 1) | bit(frame, k);
    }
    return value;
}

TEST(SpeechCodec, RealSpeechPacksInTheFrameLayoutWithItsPitchParity) {
    SpeechCodec codec;
    codec.initSpeechCodec();
    std::vector<std::int16_t> speech = test::loadSpeech();
    int counts[3] = {};
    int speechFrames = 0;
    // Any trailing samples that do not fill a whole 80-sample frame are left out.
    for (std::size_t at = 0; at + 80 <= speech.size(); at += 80) {
        EncodedFrame frame;
        std::int16_t samples[80];
        std::copy(speech.begin() + at, speech.begin() + at + 80, samples);
        codec.encodeSpeechFrame(samples, frame);
        ASSERT_TRUE(std::equal(samples, samples + 80, speech.begin() + at)) << "input unchanged";
        std::uint8_t packed[10] = {};
        int bits = SpeechCodec::packSpeechFrame(frame, packed);
        ASSERT_TRUE(bits == 80 || bits == 16 || bits == 0);
        // counts[0] counts 80-bit speech frames, counts[1] 16-bit frames, and counts[2] empty
        // frames.
        ++counts[bits == 80 ? 0 : bits == 16 ? 1 : 2];
        if (bits == 80) {
            ++speechFrames;
            // P0, frame bit 26, is the standard's parity of the six most significant bits of P1
            // (frame bits 18-25): the decoder's check, 1 + those bits + P0, comes out even.
            int p1 = field(packed, 18, 8);
            // p1 >> 2 keeps the six most significant bits of the eight-bit field.
            int sum = 1 + static_cast<int>(std::bitset<6>(p1 >> 2).count()) + bit(packed, 26);
            EXPECT_EQ(sum % 2, 0);
        } else {
            EXPECT_EQ(std::count(packed, packed + 10, 0), 10) << "nothing written but speech";
        }
    }
    EXPECT_GT(counts[0], 300) << "speech frames";
    EXPECT_GT(counts[1] + counts[2], 50) << "the pauses are silence, not sent";
    EXPECT_EQ(codec.encoderFrameCount(), speech.size() / 80);
}

TEST(SpeechCodec, DecodedSpeechFollowsTheInput) {
    SpeechCodec codec;
    codec.initSpeechCodec();
    std::vector<std::int16_t> speech = test::loadSpeech();
    std::vector<std::int16_t> decoded;
    for (std::size_t at = 0; at + 80 <= speech.size(); at += 80) {
        EncodedFrame frame;
        codec.encodeSpeechFrame(&speech[at], frame);
        std::uint8_t packed[10] = {};
        std::int16_t out[80] = {};
        // Frames that do not pack to 80 bits are not decoded, so they add 80 zero samples to the
        // output.
        if (SpeechCodec::packSpeechFrame(frame, packed) == 80) {
            codec.decodeSpeechFrame(packed, out);
        }
        decoded.insert(decoded.end(), out, out + 80);
    }
    EXPECT_GT(test::envelopeCorrelation(speech, decoded, 5), 0.9);
}

TEST(SpeechCodec, FrameCountContinuesAt256AndStrangeTypesAreRefused) {
    SpeechCodec codec;
    codec.initSpeechCodec();
    std::int16_t silence[80] = {};
    EncodedFrame frame;
    for (int i = 0; i < 32767; ++i) {
        codec.encodeSpeechFrame(silence, frame);
    }
    // Up to 32767 frames the counter equals the number of frames encoded. The next frame takes it
    // to 256, not to 0.
    EXPECT_EQ(codec.encoderFrameCount(), 32767);
    codec.encodeSpeechFrame(silence, frame);
    EXPECT_EQ(codec.encoderFrameCount(), 256);

    frame.type = 7;
    std::uint8_t packed[10] = {};
    testing::internal::CaptureStdout();
    // An unknown frame type makes packing return -1 and print this line to standard output.
    EXPECT_EQ(SpeechCodec::packSpeechFrame(frame, packed), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unrecognized frame type\n");
}

}  // namespace
}  // namespace zundial::voice
