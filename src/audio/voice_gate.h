// The voice-operated gate: after about half a second of quiet the take stops
// being written, and the first loud block opens the gate again. The decision
// is a peak test of each 1,024-byte capture block against a threshold from
// the microphone-noise setting.
#pragma once

#include <QtGlobal>

namespace quillon {

class VoiceGate {
public:
    // Quiet blocks before the gate closes: bytes per second / 2,048.
    static int HangBlocks(int bytesPerSecond) { return bytesPerSecond / (2 * 1024); }
    // MicSense for 8-bit audio, 50 times as much for 16-bit.
    static int Threshold(int micSense, int bits) { return bits == 16 ? micSense * 50 : micSense; }
    // The peak of 64 samples of the first channel, as its distance from the centre.
    static int Peak(const char* block, qint64 bytes, int bits, int channels);

    // True when the block is written. Normal mode writes everything.
    bool pass(const char* block, qint64 bytes, int bits, int channels, int bytesPerSecond, bool voiceOperated,
              int micSense);
    void reset() { SilentBlocks = 0; }

    int SilentBlocks = 0;
};

}  // namespace quillon
