// Transcription playback: segments of a few seconds, an automatic pause,
// then a little rewind and the next segment, so that the user can type
// along without touching the transport; and the steps by whole segments.
#pragma once

#include <QtGlobal>
#include <memory>

#include "audio/program_timer.h"

namespace quillon {

class Transport;

class Transcriber {
public:
    explicit Transcriber(Transport& t);
    ~Transcriber();

    qint64 SegmentStart = 0;

    void SetTranscription(bool on);
    // After each position update while playing: s seconds played since the
    // device was last opened.
    void check(double seconds);
    void TranscriptionTimerTimer();
    void TranscriptionBack();
    void TranscriptionForward();
    // Where a playback starts or resumes.
    void segmentStarts();

    ProgramTimer& timer() { return *TranscriptionTimer; }
    // The segment advance L, in position units; 0 or less when the settings
    // leave no room for a step.
    qint64 segmentAdvance() const;

private:
    void apply(qint64 target);

    Transport& t;
    std::unique_ptr<ProgramTimer> TranscriptionTimer;
};

}  // namespace quillon
