// Moving through the meeting: tape-style rewind and forward while a button
// is held, previous and next section, going to a section, the mouse wheel,
// the exact time positioner's arithmetic, and the counter and section
// displays that show where the transport stands. While stopped these only
// change the position; while playing they jump the playback.
#pragma once

#include <QString>
#include <memory>

#include "audio/program_timer.h"
#include "document/section_table.h"

namespace quillon {

class Transport;

class Navigator {
public:
    static constexpr int kTimer1Ms = 55;
    static constexpr int kTimer3Ms = 1000;

    explicit Navigator(Transport& t);
    ~Navigator();

    // --- state
    bool RewindHeld = false;
    bool ForwardHeld = false;
    bool SlowHeld = false;
    bool FastHeld = false;
    QString SectionTickerText;

    // --- buttons (and their keys): press and release
    void rewButtonMouseDown();
    void rewButtonMouseUp();
    void forwButtonMouseDown();
    void forwButtonMouseUp();
    void rewSButtonMouseDown();  // previous section / slow play
    void rewSButtonMouseUp();
    void forwEButtonMouseDown();  // next section / fast play
    void forwEButtonMouseUp();
    void Timer1Timer();

    void NextSection();
    void PreviousSection();
    // Makes section n current; the caller makes sure it exists.
    void SelectSection(int n);

    // The mouse wheel over the cassette area: notches away from the user
    // (positive) move forward; fine steps with Ctrl or Shift.
    void wheel(int notches, bool fine);
    // The exact time positioner: where the current section's gauge stands
    // (0..maximum, maximum = MessageEnd - MessageStart), and a new progress.
    bool positionerAvailable() const;
    qint64 positionerMaximum() const;
    qint64 positionerProgress() const;
    void setPositionerProgress(qint64 progress);
    // "42% (01:02)" for the positioner's label.
    QString positionerLabel() const;

    // The counter: duration first, then the position ("05:30 / 01:02");
    // not full: the position of a take alone.
    void ShowCounter(int duration, int position, bool full = true);
    // The counter of the current section where the position stands.
    void showPosition();

    // The ticker's section name stands for a second, then the section text scrolls.
    ProgramTimer& timer3() { return *Timer3; }
    // Shows r as the current section's name: its user name now, the whole
    // ticker text once Timer3 runs out.
    void showSectionName(const SectionRecord& r);
    ProgramTimer& timer1() { return *Timer1; }

private:
    qint64 step() const;
    void forwardStep();
    void rewindStep();
    void jumpForward();
    void jumpRewind();
    void pressHeld(bool& flag);
    void releaseHeld(bool& flag);

    Transport& t;
    std::unique_ptr<ProgramTimer> Timer1;
    std::unique_ptr<ProgramTimer> Timer3;
};

// Two digits with a leading zero below 10; 100 minutes and more take as many
// digits as they need.
QString TwoDigits(int value);
// "mm:ss" of seconds.
QString MinutesSeconds(int seconds);

}  // namespace quillon
