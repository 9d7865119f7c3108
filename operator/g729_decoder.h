// One G.729 decoder channel (bcg729), for what the phone sends: each 10-byte speech frame
// becomes 80 samples.
#pragma once

#include <cstdint>

// bcg729's channel, declared here so that its C header stays out of every includer.
struct bcg729DecoderChannelContextStruct_struct;

namespace zundial::operator_side {

class G729Decoder {
public:
    G729Decoder();
    G729Decoder(const G729Decoder&) = delete;
    G729Decoder& operator=(const G729Decoder&) = delete;
    ~G729Decoder();

    // False when the channel could not be created.
    bool valid() const { return channel_ != nullptr; }

    // Decodes one 10-byte speech frame into 80 samples.
    void decode(const std::uint8_t* frame, std::int16_t* samples);

private:
    bcg729DecoderChannelContextStruct_struct* channel_;
};

}  // namespace zundial::operator_side
