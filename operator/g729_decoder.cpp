/*
 * Owns one bcg729 decoder channel for its whole lifetime and decodes one frame of g729FrameBytes
 * into samples on each decode call.
 */
#include "operator/g729_decoder.h"

// bcg729's headers declare C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
}

#include "operator/g729_encoder.h"

namespace zundial::operator_side {

G729Decoder::G729Decoder() : channel_(initBcg729DecoderChannel()) {}

// The channel is closed only when initialisation gave one.
G729Decoder::~G729Decoder() {
    if (channel_ != nullptr) {
        closeBcg729DecoderChannel(channel_);
    }
}

void G729Decoder::decode(const std::uint8_t* frame, std::int16_t* samples) {
    bcg729Decoder(channel_, frame, static_cast<std::uint8_t>(g729FrameBytes), 0, 0, 0, samples);
}

}  // namespace zundial::operator_side
