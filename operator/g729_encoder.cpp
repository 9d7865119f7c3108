/*
 * Wraps one bcg729 encoder channel, opened with voice activity detection off and closed only if it
 * opened. Encode succeeds only when a full 10-byte frame came out.
 */
#include "operator/g729_encoder.h"

// bcg729's headers declare C functions without saying so.
extern "C" {
#include <bcg729/encoder.h>
}

namespace zundial::operator_side {

G729Encoder::G729Encoder() : channel_(initBcg729EncoderChannel(0)) {}

G729Encoder::~G729Encoder() {
    if (channel_ != nullptr) {
        closeBcg729EncoderChannel(channel_);
    }
}

bool G729Encoder::encode(const std::int16_t* samples, std::uint8_t* frame) {
    std::uint8_t length = 0;
    bcg729Encoder(channel_, samples, frame, &length);
    return length == g729FrameBytes;
}

}  // namespace zundial::operator_side
