/*
 * Moves the current section's position in the cassette. Held transport buttons repeat through
 * Timer1 every kTimer1Ms, stepping the position while stopped or jumping the running playback
 * through the Player. Selecting a section reads the section table and sets start, end and ticker,
 * while the wheel and the positioner set a position directly. Every move ends in showPosition,
 * which writes the counter; while playing it also calls reArmDecoder and then jump or RestartAt,
 * so the player reopens the device at the new place.
 */
#include "audio/navigation.h"

#include <cmath>

#include "audio/playback.h"
#include "audio/transcription.h"
#include "audio/transport.h"
#include "document/section_table.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

QString TwoDigits(int value) {
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

QString MinutesSeconds(int seconds) {
    // Negative seconds show as "00:00"; 125 gives "02:05", and 6,000 gives "100:00".
    seconds = std::max(seconds, 0);
    return TwoDigits(seconds / 60) + QLatin1Char(':') + TwoDigits(seconds % 60);
}

Navigator::Navigator(Transport& transport)
    : t(transport),
      Timer1(transport.services().timers->create(kTimer1Ms, false)),
      Timer3(transport.services().timers->create(kTimer3Ms, true)) {
    QObject::connect(Timer1.get(), &ProgramTimer::timeout, Timer1.get(), [this] { Timer1Timer(); });
    QObject::connect(Timer3.get(), &ProgramTimer::timeout, Timer3.get(),
                     [this] { t.view().setTicker(SectionTickerText, false); });
}

Navigator::~Navigator() = default;

qint64 Navigator::step() const {
    // One second of 8-bit mono audio; raw bytes of a compressed section.
    return t.cassette().SampleRate;
}

// ---------------------------------------------------------------------------
// Held buttons

void Navigator::pressHeld(bool& flag) {
    // The flag is set before the timer starts, so the first tick already sees which button is
    // held. A sleeping cassette is opened here and stays open until releaseHeld.
    flag = true;
    if (t.cassette().Sleep()) t.cassette().openStream(fmOpenReadWrite | fmShareDenyWrite);
    Timer1->start();
}

void Navigator::releaseHeld(bool& flag) {
    flag = false;
    // The transport sleeps only when nothing else needs the cassette: not playing and no other
    // button held. Timer1 likewise runs on while any button is held.
    if (!t.Playing && !RewindHeld && !ForwardHeld && !SlowHeld && !FastHeld) t.sleep();
    if (!RewindHeld && !ForwardHeld && !SlowHeld && !FastHeld) Timer1->stop();
}

void Navigator::rewButtonMouseDown() {
    // No tape movement while recording, paused or busy; the matching release still restores the
    // picture and clears the flag.
    if (t.Recording || t.PlaybackPaused || t.RecordingPaused || t.Busy()) return;
    if (t.view().status(TransportButton::Rewind) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Rewind, QStringLiteral("BackwardA.bmp"));
    pressHeld(RewindHeld);
}

void Navigator::rewButtonMouseUp() {
    if (t.view().status(TransportButton::Rewind) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Rewind, QStringLiteral("BackwardM.bmp"));
    releaseHeld(RewindHeld);
}

void Navigator::forwButtonMouseDown() {
    if (t.Recording || t.PlaybackPaused || t.RecordingPaused || t.Busy()) return;
    if (t.view().status(TransportButton::Forward) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Forward, QStringLiteral("ForwardA.bmp"));
    pressHeld(ForwardHeld);
}

void Navigator::forwButtonMouseUp() {
    if (t.view().status(TransportButton::Forward) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Forward, QStringLiteral("ForwardM.bmp"));
    releaseHeld(ForwardHeld);
}

void Navigator::rewSButtonMouseDown() {
    if (t.Recording || t.PlaybackPaused || t.RecordingPaused || t.Busy()) return;
    if (t.view().status(TransportButton::Slow) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Slow, QStringLiteral("FastBackwardA.bmp"));
    // During playback a usable Slow button lowers the speed once here and holds nothing, so Timer1
    // does not repeat it.
    if (t.Playing && t.view().status(TransportButton::Slow) == ButtonStatus::UnpressedOK) {
        t.player().SlowDown();
        return;
    }
    pressHeld(SlowHeld);
}

void Navigator::rewSButtonMouseUp() {
    if (t.view().status(TransportButton::Slow) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Slow, QStringLiteral("FastBackwardM.bmp"));
    releaseHeld(SlowHeld);
}

void Navigator::forwEButtonMouseDown() {
    if (t.Recording || t.PlaybackPaused || t.RecordingPaused || t.Busy()) return;
    if (t.view().status(TransportButton::Fast) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Fast, QStringLiteral("FastForwardA.bmp"));
    if (t.Playing && t.view().status(TransportButton::Fast) == ButtonStatus::UnpressedOK) {
        t.player().SpeedUp();
        return;
    }
    pressHeld(FastHeld);
}

void Navigator::forwEButtonMouseUp() {
    if (t.view().status(TransportButton::Fast) != ButtonStatus::Pressed)
        t.view().setPicture(TransportButton::Fast, QStringLiteral("FastForwardM.bmp"));
    releaseHeld(FastHeld);
}

void Navigator::Timer1Timer() {
    // Runs while the cassette is open (a held transport button).
    if (t.cassette().Sleep() && !t.Playing) return;
    // Each held flag is acted on at every tick. Forward and rewind jump the playback, or step the
    // stopped position by step(). Slow and fast change the speed, or move one section.
    if (ForwardHeld) {
        if (t.Playing)
            jumpForward();
        else if (t.view().status(TransportButton::Forward) == ButtonStatus::UnpressedOK)
            forwardStep();
    }
    if (RewindHeld) {
        if (t.Playing)
            jumpRewind();
        else if (t.view().status(TransportButton::Rewind) == ButtonStatus::UnpressedOK)
            rewindStep();
    }
    if (SlowHeld && t.view().status(TransportButton::Slow) == ButtonStatus::UnpressedOK) {
        if (t.Playing)
            t.player().SlowDown();
        else if (t.view().status(TransportButton::PreviousSection) == ButtonStatus::UnpressedOK)
            PreviousSection();
    }
    if (FastHeld && t.view().status(TransportButton::Fast) == ButtonStatus::UnpressedOK) {
        if (t.Playing)
            t.player().SpeedUp();
        else if (t.view().status(TransportButton::NextSection) == ButtonStatus::UnpressedOK)
            NextSection();
    }
}

void Navigator::forwardStep() {
    Cassette& c = t.cassette();
    const qint64 pos = c.CurrentPos();
    // The step is clamped at the section end: with step() 11,025 and 5,000 bytes left, the
    // position lands on MessageEnd.
    c.setCurrentPos(pos + step() > c.MessageEnd() ? c.MessageEnd() : pos + step());
    showPosition();
}

void Navigator::rewindStep() {
    Cassette& c = t.cassette();
    const qint64 pos = c.CurrentPos();
    c.setCurrentPos(pos - step() < c.MessageStart() ? c.MessageStart() : pos - step());
    showPosition();
}

void Navigator::jumpForward() {
    Cassette& c = t.cassette();
    // The position is first brought to where the device stands, so the jump counts from what was
    // heard, and the rate goes back to normal.
    t.player().syncPosition();
    t.PlaybackRate = c.SampleRate;
    // Near the end the position stays: playback starts again where it is.
    if (c.CurrentPos() <= c.MessageEnd() - step()) c.setCurrentPos(c.CurrentPos() + step());
    showPosition();
    // A compressed section decoded to its end is restarted before jump() marks the position
    // changed and resets the device; the player then reopens at the new position.
    t.player().reArmDecoder();
    t.player().jump();
}

void Navigator::jumpRewind() {
    Cassette& c = t.cassette();
    t.player().syncPosition();
    t.PlaybackRate = c.SampleRate;
    const qint64 pos = c.CurrentPos();
    c.setCurrentPos(pos < c.MessageStart() + step() ? c.MessageStart() : pos - step());
    showPosition();
    t.player().reArmDecoder();
    t.player().jump();
}

// ---------------------------------------------------------------------------
// Sections

void Navigator::NextSection() {
    SelectSection(t.cassette().MessageNumber() + 1);
}

void Navigator::PreviousSection() {
    SelectSection(t.cassette().MessageNumber() - 1);
}

void Navigator::SelectSection(int n) {
    Cassette& c = t.cassette();
    // Reading the table opens the cassette: asleep before, asleep after.
    const bool wasAsleep = c.Sleep();
    // An absent section changes nothing, except that a cassette that was asleep goes back to
    // sleep.
    const std::optional<SectionRecord> r = c.LookUp(n);
    if (!r) {
        if (wasAsleep) t.sleep();
        return;
    }
    c.setMessageNumber(n);
    c.setRawMessageNumber(n);
    // A compressed section spans the whole temporary cassette file, from 0 to its size; a raw one
    // takes its start and end from the section record.
    if (c.isVorbis()) {
        c.setMessageStart(0);
        c.setMessageEnd(FileSize(t.document().files.FTmpCassetteFileName()));
    } else {
        c.setMessageStart(r->start);
        c.setMessageEnd(r->end);
    }
    c.setCurrentPos(c.MessageStart());
    showSectionName(*r);
    ShowCounter(c.MessageDuration(), 0, true);
    t.showSectionLabel();
    t.updateSectionButtons();
    // The cassette sleeps only if it was asleep before and neither playback nor a held button
    // keeps it open.
    if (wasAsleep && !t.Playing && !Timer1->isActive()) t.sleep();
}

void Navigator::showSectionName(const SectionRecord& r) {
    Cassette& c = t.cassette();
    // The ticker first shows the user name part, or message 49 when that is empty;
    // SectionTickerText keeps the full text, with section number and whole decoded name, for
    // Timer3.
    const QString name = DecodeNameText(r.nameText());
    c.CurrentSectionName = UserNameOf(name);
    SectionTickerText = t.document().TickerFileName() + t.state().mnameTextColor3 +
                        t.messages()[47].arg(r.number) + QStringLiteral("|") + name;
    t.view().setTicker(t.state().mnameTextColor1 +
                           (c.CurrentSectionName.isEmpty() ? t.messages()[49] : c.CurrentSectionName),
                       true);
    Timer3->start();
}

// ---------------------------------------------------------------------------
// Wheel and positioner

void Navigator::wheel(int notches, bool fine) {
    Cassette& c = t.cassette();
    if (t.Recording || notches == 0) return;
    if (t.Playing && t.PlaybackPaused) {
        // An automatic pause ends here too: Play must resume it, not turn it
        // into an ordinary pause.
        if (t.TranscriptionPausing) {
            t.transcriber().timer().stop();
            t.TranscriptionPausing = false;
        }
        t.player().playButtonClick();
    }
    t.player().syncPosition();
    const qint64 length = c.MessageEnd() - c.MessageStart();
    // The step is a percentage of the section's length: 1 % when fine, otherwise the set wheel
    // step, or 10 % if that setting is zero or less.
    const int percent = fine ? 1 : (t.settings.mouseWheelStep > 0 ? t.settings.mouseWheelStep : 10);
    const qint64 stepSize = length * percent / 100;
    // Example: a 200,000-byte section at 10 % gives 20,000 bytes per notch, so 3 notches move
    // 60,000 forward and −3 move back; the result is clamped to the section.
    qint64 pos = c.CurrentPos() + notches * stepSize;
    pos = std::clamp(pos, c.MessageStart(), c.MessageEnd());
    c.setCurrentPos(pos);
    showPosition();
    if (t.Playing) {
        t.player().reArmDecoder();
        t.player().RestartAt();
    }
}

bool Navigator::positionerAvailable() const {
    // The positioner is offered only while stopped or playing at normal speed, never while
    // recording or busy, and not when the counter reads zero for both duration and position.
    if (t.Busy() || t.Recording) return false;
    if (t.Playing && t.PlaybackRate != t.cassette().SampleRate) return false;
    return t.view().counter() != QStringLiteral("00:00 / 00:00");
}

qint64 Navigator::positionerMaximum() const {
    return t.cassette().MessageEnd() - t.cassette().MessageStart();
}

qint64 Navigator::positionerProgress() const {
    return t.cassette().CurrentPos() - t.cassette().MessageStart();
}

void Navigator::setPositionerProgress(qint64 progress) {
    Cassette& c = t.cassette();
    // Example: with 2 channels of 16 bits align is 4, so a progress of 1,003 becomes 1,000 and the
    // position stays on a whole frame.
    progress = std::clamp<qint64>(progress, 0, positionerMaximum());
    const int align = c.Channels * c.BitsPerSample / 8;
    if (align > 0) progress -= progress % align;
    c.setCurrentPos(c.MessageStart() + progress);
    showPosition();
    if (t.Playing) {
        t.player().reArmDecoder();
        t.player().RestartAt();
        // The device opens again at the new place and plays: a paused
        // playback (an automatic pause too) goes on.
        t.PlaybackPaused = false;
        t.TranscriptionPausing = false;
        t.setTrayLook(Transport::TrayLook::Playing);
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    }
}

QString Navigator::positionerLabel() const {
    const qint64 max = positionerMaximum(), progress = positionerProgress();
    // Example: progress 421 of 1,000 gives 42; an empty section or zero progress gives 0 without
    // dividing.
    const int percent = progress == 0 || max == 0 ? 0 : static_cast<int>(std::lround(100.0 * progress / max));
    const QString counter = t.view().counter();
    // The part after the slash is the position, as ShowCounter writes it; a counter without a
    // slash is shown whole.
    const int slash = counter.indexOf(QLatin1Char('/'));
    return QStringLiteral("%1% (%2)")
        .arg(percent)
        .arg(slash < 0 ? counter : counter.mid(slash + 1).trimmed());
}

// ---------------------------------------------------------------------------
// Counter

void Navigator::ShowCounter(int duration, int position, bool full) {
    // A rounded position past the duration is shown as the duration, and a stopped transport also
    // moves the cassette to the section end.
    if (full && position > duration) {
        position = duration;
        // While playing the position is the device's: rounding near the end
        // must not move it.
        if (!t.Recording && !t.InsertRecording && !t.Playing)
            t.cassette().setCurrentPos(t.cassette().MessageEnd());
    }
    // Example: duration 330 and position 62 give "05:30 / 01:02"; not full, only "01:02".
    if (full)
        t.view().setCounter(MinutesSeconds(duration) + QStringLiteral(" / ") + MinutesSeconds(position));
    else
        t.view().setCounter(MinutesSeconds(position));
}

void Navigator::showPosition() {
    Cassette& c = t.cassette();
    ShowCounter(c.MessageDuration(), c.MessagePosition(), true);
}

}  // namespace quillon
