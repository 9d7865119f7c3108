// The G.729 Annex A/B speech codec of the process: one encoder with voice activity detection and
// discontinuous transmission always on, used only on the capture thread, and one decoder, used
// only on the window thread. Both keep their memories from call to call.
#pragma once

#include <cstdint>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace zundial::voice {

inline constexpr int samplesPerFrame = 80;  // 10 ms at 8000 Hz
inline constexpr int packedFrameBytes = 10;

// Frame types as the Annex B encoder reports them.
inline constexpr int UntransmittedFrame = 0;
inline constexpr int SpeechFrame = 1;
inline constexpr int SidFrame = 2;

// What packing a frame gives: its size in bits as it goes on the wire, or -1 for a frame type
// the encoder never reports.
inline constexpr int PackedSpeechBits = 80;
inline constexpr int PackedSidBits = 16;
inline constexpr int PackedNothing = 0;
inline constexpr int PackedUnknownType = -1;

struct EncodedFrame {
    int type = UntransmittedFrame;
    // A speech frame's 80 bits in transmission order, most significant bit first: the codec
    // library's output is already the packed frame layout.
    std::uint8_t bits[packedFrameBytes] = {};
};

class SpeechCodec {
public:
    SpeechCodec() = default;
    ~SpeechCodec();
    SpeechCodec(const SpeechCodec&) = delete;
    SpeechCodec& operator=(const SpeechCodec&) = delete;

    // Once, at start-up: the encoder, then the decoder.
    void initSpeechCodec();

    // Capture thread. The samples are left unchanged.
    void encodeSpeechFrame(const std::int16_t* samples, EncodedFrame& frame);
    // PackedSpeechBits for a speech frame (its 10 bytes written to `out`, which the caller has
    // cleared), PackedSidBits for a SID frame and PackedNothing for an untransmitted one (nothing
    // written); PackedUnknownType for any other type.
    static int packSpeechFrame(const EncodedFrame& frame, std::uint8_t* out);
    // Window thread. Any 10 bytes are a speech frame; none is ever marked erased.
    void decodeSpeechFrame(const std::uint8_t* packed, std::int16_t* samples);
    // Window thread: a frame that never arrived, as the decoder's own concealment continues the
    // speech from its memory.
    void concealLostFrame(std::int16_t* samples);

    // The frame number the standard's encoder would be given: 1, 2, ... 32767, then 256, 257 ...
    std::uint16_t encoderFrameCount() const { return encoderFrameCount_; }

private:
    bcg729EncoderChannelContextStruct_struct* encoder_ = nullptr;
    bcg729DecoderChannelContextStruct_struct* decoder_ = nullptr;
    std::uint16_t encoderFrameCount_ = 0;
};

}  // namespace zundial::voice
