/*
 * Decides for each capture block whether voice-operated recording writes it: Peak samples the
 * block sparsely, and pass counts quiet blocks in a row in SilentBlocks, which carries over
 * between calls, closes the gate once the count reaches the hang length, and reopens it on the
 * first block above the threshold.
 */
#include "audio/voice_gate.h"

#include <QtEndian>
#include <cstdlib>

namespace quillon {

int VoiceGate::Peak(const char* block, qint64 bytes, int bits, int) {
    // 64 samples at byte offsets 0, 16, ... 1008: of the first channel, also
    // in stereo.
    int peak = 0;
    for (qint64 at = 0; at < bytes && at < 1024; at += 16) {
        int v = 0;
        if (bits == 8) {
            v = std::abs(static_cast<quint8>(block[at]) - 127);
        } else {
            if (at + 1 >= bytes) break;
            v = std::abs(int(qFromLittleEndian<qint16>(block + at)));
        }
        if (v > peak) peak = v;
    }
    return peak;
}

bool VoiceGate::pass(const char* block, qint64 bytes, int bits, int channels, int bytesPerSecond,
                     bool voiceOperated, int micSense) {
    if (!voiceOperated) {
        SilentBlocks = 0;
        return true;
    }
    const int hang = HangBlocks(bytesPerSecond);
    if (Peak(block, bytes, bits, channels) > Threshold(micSense, bits)) {
        SilentBlocks = 0;
    } else if (SilentBlocks < hang) {
        ++SilentBlocks;
    }
    // Quiet blocks still pass until the count reaches the hang: at 88,200 bytes per second the
    // hang is 43, so the 43rd quiet block in a row is the first one dropped, and the count stays
    // at 43 until a loud block sets it back to 0.
    return SilentBlocks != hang;
}

}  // namespace quillon
