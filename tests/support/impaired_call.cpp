/*
 * Runs one echoed call through the local operator with network impairment, records the phone's
 * mouth and ear, and reduces them to figures. talkThroughImpairedEcho starts the operator, places
 * the call, plays the talk into the microphone while the recording runs, and reads the phone's
 * counters before releasing the call. It then listens to the two recorded channels, and compares
 * the ear with throughCodecAlone's rendering of the mouth.
 */
#include "tests/support/impaired_call.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/support/operator_process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_phone.h"
#include "tests/support/speech.h"
#include "tests/support/temp_dir.h"
#include "voice/speech_codec.h"

namespace zundial::test {
namespace {

// Takes the upper middle for an even count: for {10, 20, 30, 40} it sorts and returns values[2],
// which is 30. An empty list gives 0.
double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

double CallFigures::delayGrowthMs() const {
    // With 12 delay points the fifth is 2, so the first two points are compared with the last two.
    // With 2 to 4 points it is 1, giving the last point less the first.
    const std::size_t fifth = std::max<std::size_t>(1, heard.delays.size() / 5);
    if (heard.delays.size() < 2) {
        return 0;
    }
    std::vector<double> first;
    std::vector<double> last;
    for (std::size_t i = 0; i < fifth; ++i) {
        first.push_back(heard.delays[i].delayMs);
        last.push_back(heard.delays[heard.delays.size() - 1 - i].delayMs);
    }
    return medianOf(last) - medianOf(first);
}

int CallFigures::holeMs() const {
    int total = 0;
    for (const Hole& hole : heard.holes) {
        total += hole.lengthMs;
    }
    return total;
}

std::vector<std::int16_t> throughCodecAlone(const std::vector<std::int16_t>& mouth) {
    voice::SpeechCodec codec;
    codec.initSpeechCodec();
    // The length is rounded down to whole frames and starts at zero, so a trailing part frame is
    // dropped and any frame not decoded stays silent.
    std::vector<std::int16_t> out(mouth.size() / voice::samplesPerFrame * voice::samplesPerFrame);
    for (std::size_t start = 0; start < out.size(); start += voice::samplesPerFrame) {
        voice::EncodedFrame frame;
        codec.encodeSpeechFrame(&mouth[start], frame);
        std::uint8_t packed[voice::packedFrameBytes] = {};
        // Only a frame whose packing returns 80 is decoded; every other frame keeps its zeros.
        if (voice::SpeechCodec::packSpeechFrame(frame, packed) == 80) {
            codec.decodeSpeechFrame(packed, &out[start]);
        }
    }
    return out;
}

CallFigures talkThroughImpairedEcho(PulseServer& server, const QStringList& impairment,
                                    const std::vector<std::int16_t>& talk, int tailMs) {
    CallFigures figures;
    OperatorProcess echo(QStringList{"--scenario", "answer", "--seed", "18"} + impairment);
    if (!echo.failure().isEmpty()) {
        figures.failure = "the operator does not run: " + echo.failure().toStdString();
        return figures;
    }
    SoundPhone phone;
    // What the network does to the speech, alone: the canceller's own 20 ms and its choices would
    // move which datagrams the seeded losses fall on (the listener and the room hear it).
    phone.core.voice.setVoiceProcessing(false);
    auto& settings = phone.core.settings.phoneSettings;
    settings.micDevice = std::int8_t(deviceIndex(phone.waveIn.deviceNames(), u"Test-Microphone"));
    settings.speakerDevice = std::int8_t(deviceIndex(phone.waveOut.deviceNames(), u"Test-Speaker"));
    if (!phone.call()) {
        figures.failure = "the echo did not answer";
        return figures;
    }
    TempDir dir;
    std::filesystem::path file = dir.path() / "talk.raw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(talk.data()), std::streamsize(talk.size() * 2));
    // The recording must run before the player starts, so that the mouth is captured from the
    // talk's first sample.
    SpeakerRecording recording = server.recordMouthAndEar();
    if (!recording.waitRunning()) {
        figures.failure = "the recorder does not run";
        return figures;
    }
    ToolProcess player = server.playIntoMicrophone(file);
    if (!player.started()) {
        figures.failure = "the player does not run";
        return figures;
    }
    // At 8 samples per millisecond, talk.size() / 8 is the talk's length in ms. For example, 40000
    // samples give 5000 ms, plus tailMs to hear the last of it come back.
    figures.gaps = spinWatchingDatagrams(phone.core.voice, int(talk.size() / 8) + tailMs);
    figures.sent = phone.core.voice.sender.sentDatagrams();
    figures.back = phone.core.voice.receive.receivedDatagrams();
    figures.droppedFrames = phone.core.voice.ring.droppedFrames();
    figures.primings = phone.core.voice.ring.primings();
    phone.core.calls.releaseCall();
    std::vector<std::int16_t> both = recording.stop();
    // Without impairment options, the summary is taken only if it is already logged. With them,
    // the operator gets up to 3 s to report it.
    if (auto summary = echo.waitForEvent("impairment", impairment.isEmpty() ? 0 : 3000)) {
        figures.impairment = *summary;
    }
    const std::vector<std::int16_t> mouth = channelOf(both, mouthChannel);
    const std::vector<std::int16_t> ear = channelOf(both, earChannel);
    // When set, the variable gives a path prefix, and the interleaved recording is written there
    // with the impairment options joined by underscores.
    if (const char* dump = std::getenv("ZUNDIAL_DUMP_LISTENING")) {
        std::ofstream(std::string(dump) + "-" + impairment.join("_").toStdString() + ".raw",
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(both.data()), std::streamsize(both.size() * 2));
    }
    figures.heard = listenTo(mouth, ear);
    // The reference is the codec's own rendering of the mouth, so codec distortion alone does not
    // lower closeness.
    figures.closeness = windowedEnvelopeCorrelation(throughCodecAlone(mouth), ear, 50, 60);
    return figures;
}

}  // namespace zundial::test
