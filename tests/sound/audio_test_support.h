// Helpers of the sound-device tests: an application object with its event
// loop, generating test tones and checking captured ones (where the tone is,
// its frequency, and whether it runs without gaps or jumps).
#pragma once

#include <QByteArray>
#include <functional>

#include "sound/wave_device.h"

namespace quillon::test {

// Creates the QCoreApplication the devices post their notifications to.
void ensureApp();
// Delivers every posted event, including those posted while delivering.
void deliverPosted();
// Runs the event loop until done() or timeoutMs; false on timeout.
bool runUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for ms.
void runFor(int ms);

// A sine of hz at amplitude (0..1) in format, seconds long, starting at phase 0.
QByteArray makeTone(const WaveFormat& format, double hz, double seconds, double amplitude = 0.5);

struct ToneReport {
    bool found = false;
    double startSeconds = 0;  // where the tone begins in the capture
    double seconds = 0;       // how long it lasts
    double hz = 0;            // measured frequency
    double longestGapMs = 0;  // longest stretch inside the tone where it fell silent
    // Largest departure of the tone's phase from a steady sine, in radians;
    // dropped or repeated audio shows up as a step.
    double phaseJump = 0;
};

ToneReport analyzeTone(const QByteArray& pcm, const WaveFormat& format, double expectedHz);

}  // namespace quillon::test
