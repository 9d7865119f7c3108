// What the echo canceller leaves of the far end's voice is faint, but the encoder's voice
// detector still hears speech in a residue 50 dB down and sends it. While the far end has talked
// lately and the canceller took away most of what the microphone heard, what is left is taken
// for that residue and held down; as soon as the microphone hears more than the echo (the near
// talker), the sound passes whole again. Capture thread only.
#pragma once

#include <cstdint>

namespace zundial::voice {

class ResidualEchoGate {
public:
    // The far end's voice counts as heard for a second after its last loud buffer: what the
    // speaker still holds, the room's tail, the microphone's own buffering, and the canceller's
    // comfort noise after it.
    static constexpr int farEndHoldFrames = 100;
    // A far end buffer at least this loud is voice.
    static constexpr double farEndVoiceDb = -50;
    // The canceller took at least this much away, and left no more than the ceiling: what it
    // left is echo. A near talker in double talk stays above the ceiling even when the canceller
    // lowers them; whatever it lowered by the second figure was echo whatever its level.
    static constexpr double echoOnlyRemovedDb = 12;
    static constexpr double echoAllRemovedDb = 20;
    // The canceller made it this much louder than the microphone heard it: its comfort noise.
    static constexpr double addedNoiseDb = 6;
    static constexpr double residueCeilingDb = -45;
    // Whatever is left this far below the far end's loudest of late, while it talks, is no one's
    // voice worth sending: the remains of its echo where the canceller took little, in its
    // quiet sounds and after its pauses.
    static constexpr double belowFarEndDb = 35;
    // And where the canceller took most of what the microphone heard, what is left this far below
    // the far end is echo too: a room that changed leaves such remains for a few seconds while
    // the canceller learns it again. A near talker it lowered that much is cut already.
    static constexpr double echoMostlyRemovedDb = 15;
    static constexpr double belowFarEndWhenRemovedDb = 20;
    // What is left that follows the far end's waveform this well is its echo, however loud: the
    // canceller lost its hold of it for a moment (the echo moved). Following it less well, it is
    // echo only far below the far end: the tail the canceller misses as the far end stops
    // (matching at 0.35 to 0.45), where a near talker that happens to match as well is louder.
    static constexpr double echoMatch = 0.5;
    static constexpr double quietEchoMatch = 0.35;
    static constexpr double quietEchoBelowFarEndDb = 25;
    // And what the canceller took this much of, and left still following the far end this well,
    // is echo it only half caught: on devices that resample, a pause in the far end's words can
    // leave a few buffers of its echo 12-17 dB down. A near talker the canceller lowered that
    // much has lost their word already, and their voice does not follow the far end's.
    static constexpr double partlyRemovedEchoMatch = 0.3;
    static constexpr double echoPartlyRemovedDb = 10;
    // The far end's loudest of late falls this much for each of its buffers (10 dB a second).
    static constexpr double farPeakFallDb = 0.1;
    static constexpr double closedGainDb = -40;
    // How fast the gain moves each 10 ms: it closes over 20 ms and opens within 20, so that a
    // word's first syllable is hardly lowered.
    static constexpr double closingStepDb = 20;
    static constexpr double openingStepDb = 30;

    void reset();
    // A buffer the speaker was given, with its level.
    void farEndBuffer(double levelDb);
    // One cleaned buffer: its level before and after the canceller, and how well what is left
    // still follows the far end's waveform (normalized correlation, 0 to 1); lowers it in place
    // while it is taken for residue.
    void apply(std::int16_t* samples, int count, double beforeDb, double afterDb,
               double farEndMatch = 0);

    // The far end has talked lately: what is left may be its echo.
    bool farEndTalks() const { return farEndFramesLeft_ > 0; }
    // Whether apply() would take this buffer for echo only if it followed the far end's
    // waveform: the far end talks and no rule of levels takes it already. The match costs, and
    // is computed only then.
    bool decidedByMatch(double beforeDb, double afterDb) const {
        return farEndTalks() && !residueByLevels(beforeDb, afterDb);
    }
    double gainDb() const { return gainDb_; }
    // Held fully down: the buffer is the echo's residue and nothing else, not worth sending.
    bool closed() const { return gainDb_ <= closedGainDb; }

private:
    bool residueByLevels(double beforeDb, double afterDb) const;

    int farEndFramesLeft_ = 0;
    double farPeakDb_ = -120;
    double gainDb_ = 0;
};

// The level of `count` samples in dB against full scale; silence is -120.
double levelDb(const std::int16_t* samples, int count);

}  // namespace zundial::voice
