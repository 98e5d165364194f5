/*
 * Runs transcription playback for a Transport. check() pauses playback once a segment has played
 * longer than the transcription length, and the one timer ends that pause after the set pause.
 * Back and Forward step between segment starts counted from SegmentStart in steps of
 * segmentAdvance(). Apart from SegmentStart, the state (Transcription, TranscriptionPausing) lives
 * on the Transport, so these methods and the Player's pause toggle must keep it in step. apply()
 * is where each step moves the cassette, and it clears any pause before it jumps.
 */
#include "audio/transcription.h"

#include <cmath>

#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/transport.h"

namespace quillon {

Transcriber::Transcriber(Transport& transport)
    : t(transport), TranscriptionTimer(transport.services().timers->create(20000, true)) {
    // The timer itself is the context object, so the connection ends when the timer is destroyed
    // along with this Transcriber.
    QObject::connect(TranscriptionTimer.get(), &ProgramTimer::timeout, TranscriptionTimer.get(),
                     [this] { TranscriptionTimerTimer(); });
}

Transcriber::~Transcriber() = default;

// L is one second of position units times (length − rewind). With the defaults 5 and 1.0 at 176400
// bytes a second, L is 4 × 176400 = 705600. For Vorbis the raw bytes per second are rounded first.
qint64 Transcriber::segmentAdvance() const {
    Cassette& c = t.cassette();
    const double second = c.isVorbis() ? std::round(c.VorbisOneSecondRawBytes()) : c.OneSecondBytes();
    return std::llround(second * (t.settings.transcriptionLength - t.settings.transcriptionRewind));
}

void Transcriber::SetTranscription(bool on) {
    // Turning transcription off during an automatic pause also ends the pause, so playback is not
    // left paused with no timer to resume it.
    if (!on && t.Transcription && t.TranscriptionPausing) {
        TranscriptionTimer->stop();
        t.player().TogglePause();
    }
    t.Transcription = on;
    t.view().setMenuChecked(MenuItem::Transcription, on);
    t.view().setTranscriptionMark(on && !t.Recording);
}

void Transcriber::segmentStarts() {
    SegmentStart = t.cassette().CurrentPos();
}

void Transcriber::check(double seconds) {
    // Pauses only once more than transcriptionLength seconds have played, e.g. 5.02 against 5; a
    // playback that is already paused is left alone.
    if (!t.Transcription || t.PlaybackPaused || seconds <= t.settings.transcriptionLength) return;
    t.TranscriptionPausing = true;
    // Seconds to milliseconds: a 12 s pause starts the timer at 12000.
    TranscriptionTimer->start(t.settings.transcriptionPause * 1000);
    t.player().TogglePause();
    // During the automatic pause the tray keeps the playing look.
    t.setTrayLook(Transport::TrayLook::Playing);
}

void Transcriber::TranscriptionTimerTimer() {
    // Stopping first makes each start fire once. A pause the user already ended
    // (TranscriptionPausing false) gets no second toggle.
    TranscriptionTimer->stop();
    if (!t.TranscriptionPausing) return;
    // The resume rewinds by the transcription rewind and starts the next segment.
    t.player().TogglePause();
    t.TranscriptionPausing = false;
}

void Transcriber::TranscriptionBack() {
    if (!t.Transcription) return;
    Cassette& c = t.cassette();
    const qint64 L = segmentAdvance();
    if (L <= 0) return;
    t.player().syncPosition();
    const qint64 pos = c.CurrentPos();
    const qint64 second = c.isVorbis() ? std::llround(c.VorbisOneSecondRawBytes()) : c.OneSecondBytes();
    qint64 target;
    // More than a second into the segment goes back to its start; within the first second it goes
    // one segment further back. E.g. with SegmentStart 1000, L 400 and second 100, pos 1200 gives
    // 1000 and pos 1050 gives 600.
    if (pos > SegmentStart) {
        target = pos - SegmentStart > second ? SegmentStart : SegmentStart - L;
    } else {
        // Behind SegmentStart it also steps back past the whole segments in between: pos 500 gives
        // k = 1 and target 200.
        const qint64 k = (SegmentStart - pos) / L;
        target = SegmentStart - L * (k + 1);
    }
    apply(std::max(target, c.MessageStart()));
}

void Transcriber::TranscriptionForward() {
    if (!t.Transcription) return;
    Cassette& c = t.cassette();
    // During an automatic pause, Forward only ends the pause early and does not move.
    if (t.TranscriptionPausing) {
        TranscriptionTimer->stop();
        t.player().TogglePause();
        t.TranscriptionPausing = false;
        return;
    }
    const qint64 L = segmentAdvance();
    if (L <= 0) return;
    t.player().syncPosition();
    const qint64 pos = c.CurrentPos();
    qint64 target;
    if (pos < SegmentStart) {
        target = SegmentStart;
    } else {
        // The next segment boundary after pos: SegmentStart 1000, L 400 and pos 1500 give k = 1
        // and target 1800.
        const qint64 k = (pos - SegmentStart) / L;
        target = SegmentStart + L * (k + 1);
    }
    while (target >= c.MessageEnd()) target -= L;
    apply(std::max(target, c.MessageStart()));
}

void Transcriber::apply(qint64 target) {
    Cassette& c = t.cassette();
    // The target becomes the new segment start, so the next Back or Forward counts from it.
    SegmentStart = target;
    c.setCurrentPos(target);
    t.navigator().showPosition();
    t.player().reArmDecoder();
    // When stopped, only the cassette position moves; a running or paused playback also jumps.
    if (!t.Playing) return;
    if (t.PlaybackPaused) {
        // The jump opens the device again and it plays: whatever paused the
        // playback, it goes on from the target.
        t.TranscriptionPausing = false;
        t.PlaybackPaused = false;
        t.setTrayLook(Transport::TrayLook::Playing);
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    }
    // A jump at the speed playback has.
    t.player().jump();
}

}  // namespace quillon
