#include "operator/voice_recording.h"

#include <cstdio>
#include <fstream>

#include "operator/g729_encoder.h"
#include "operator/voice_datagram.h"

namespace zundial::operator_side {
namespace {

constexpr int sampleRate = 8000;
// A counter that runs further than this from the last one (ten minutes of frames) is not
// believed: its frame would stretch the recording by that much silence.
constexpr std::int64_t maxCounterJump = 60000;

void putLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void writeWaveHeader(std::ofstream& out, std::size_t samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    out.write("RIFF", 4);
    putLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, 16, 4);  // the format chunk's length
    putLittleEndian(out, 1, 2);   // PCM
    putLittleEndian(out, 1, 2);   // mono
    putLittleEndian(out, sampleRate, 4);
    putLittleEndian(out, sampleRate * 2, 4);  // bytes a second
    putLittleEndian(out, 2, 2);               // bytes a sample
    putLittleEndian(out, 16, 2);              // bits a sample
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
}

}  // namespace

VoiceRecording::VoiceRecording(std::string path) : path_(std::move(path)) {
    // A minute of room to begin with, so that a short call grows it once or not at all.
    samples_.reserve(60 * sampleRate);
    datagrams_.reserve(3000);
}

void VoiceRecording::begin(int connection, std::chrono::steady_clock::time_point since) {
    connection_ = connection;
    since_ = since;
}

std::int64_t VoiceRecording::framePosition(std::uint16_t counter) {
    if (!anyCounter_) {
        anyCounter_ = true;
        lastCounter_ = counter;
        return lastCounter_;
    }
    // The nearest unwrapped value to the last one.
    const auto step = static_cast<std::int16_t>(counter - static_cast<std::uint16_t>(lastCounter_));
    lastCounter_ += step;
    return lastCounter_;
}

void VoiceRecording::add(const std::uint8_t* bytes, std::size_t length,
                         std::chrono::steady_clock::time_point arrived) {
    const std::size_t frames = phoneFrameCount(length);
    if (finished_ || frames == 0) {
        return;
    }
    const std::int64_t counter =
        framePosition(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    // The phone numbers its first captured frame 1.
    const std::int64_t first = counter - 1;
    if (first < 0 || first > maxCounterJump + static_cast<std::int64_t>(samples_.size() / 80)) {
        return;
    }
    const auto end =
        static_cast<std::size_t>(first + static_cast<std::int64_t>(frames)) * g729FrameSamples;
    if (samples_.size() < end) {
        samples_.resize(end, 0);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        decoder_.decode(bytes + voiceHeaderLength + i * voiceFrameLength,
                        samples_.data() + (static_cast<std::size_t>(first) + i) * g729FrameSamples);
    }
    datagrams_.push_back(
        {first, frames,
         std::chrono::duration_cast<std::chrono::milliseconds>(arrived - since_).count()});
}

bool VoiceRecording::finish(std::string& error) {
    finished_ = true;
    std::ofstream wave(path_, std::ios::binary | std::ios::trunc);
    writeWaveHeader(wave, samples_.size());
    for (std::int16_t sample : samples_) {
        putLittleEndian(wave, static_cast<std::uint16_t>(sample), 2);
    }
    std::ofstream list(path_ + ".datagrams", std::ios::trunc);
    for (const Received& datagram : datagrams_) {
        list << datagram.frame << ' ' << datagram.frames << ' ' << datagram.arrivedMs << '\n';
    }
    if (!wave || !list) {
        error = "cannot write the recording " + path_;
        return false;
    }
    return true;
}

}  // namespace zundial::operator_side
