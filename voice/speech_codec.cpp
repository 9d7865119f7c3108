#include "voice/speech_codec.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace zundial::voice {

SpeechCodec::~SpeechCodec() {
    if (encoder_ != nullptr) {
        closeBcg729EncoderChannel(encoder_);
    }
    if (decoder_ != nullptr) {
        closeBcg729DecoderChannel(decoder_);
    }
}

void SpeechCodec::initSpeechCodec() {
    if (encoder_ == nullptr) {
        encoder_ = initBcg729EncoderChannel(1);  // voice activity detection on
    }
    if (decoder_ == nullptr) {
        decoder_ = initBcg729DecoderChannel();
    }
}

void SpeechCodec::encodeSpeechFrame(const std::int16_t* samples, EncodedFrame& frame) {
    // The library numbers its frames itself; the count is kept for what reads it.
    encoderFrameCount_ = encoderFrameCount_ == 32767 ? 256 : encoderFrameCount_ + 1;
    std::uint8_t length = 0;
    bcg729Encoder(encoder_, samples, frame.bits, &length);
    switch (length) {
        case packedFrameBytes:
            frame.type = SpeechFrame;
            break;
        case 2:
            frame.type = SidFrame;
            break;
        case 0:
            frame.type = UntransmittedFrame;
            break;
        default:
            frame.type = -1;
            break;
    }
}

int SpeechCodec::packSpeechFrame(const EncodedFrame& frame, std::uint8_t* out) {
    switch (frame.type) {
        case SpeechFrame:
            std::memcpy(out, frame.bits, packedFrameBytes);
            return PackedSpeechBits;
        case SidFrame:
            return PackedSidBits;  // a silence descriptor: never sent
        case UntransmittedFrame:
            return PackedNothing;
        default:
            std::fputs("Unrecognized frame type\n", stdout);
            return PackedUnknownType;
    }
}

void SpeechCodec::decodeSpeechFrame(const std::uint8_t* packed, std::int16_t* samples) {
    bcg729Decoder(decoder_, packed, packedFrameBytes, 0, 0, 0, samples);
}

void SpeechCodec::concealLostFrame(std::int16_t* samples) {
    // The erasure flag makes the decoder ignore the bits; they are given all the same.
    const std::uint8_t none[packedFrameBytes] = {};
    bcg729Decoder(decoder_, none, packedFrameBytes, 1, 0, 0, samples);
}

}  // namespace zundial::voice
