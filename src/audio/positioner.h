// The exact time positioner (`TETPForm`): a gauge over the current section
// that moves the position by the mouse, by Ctrl+arrow keys held (`ETPTimer`)
// and by the wheel. Every change is aligned to a whole frame and, during
// playback, jumps the playback there (a paused one plays again). The window
// shows what this holds and forwards its input here.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "audio/program_timer.h"

namespace quillon {

class Transport;

class ExactTimePositioner : public QObject {
    Q_OBJECT
public:
    static constexpr int kEtpTimerMs = 40;  // ETPTimer

    explicit ExactTimePositioner(Transport& t);
    ~ExactTimePositioner() override;

    // Refused while Busy, during a take, at a speed other than normal and
    // while the counter reads "00:00 / 00:00".
    bool available() const;
    // Before the window shows: no drag, no stepping.
    void reset();

    // The gauge: 0..maximum() (the section's length in position units).
    qint64 maximum() const;
    qint64 progress() const;
    // "NN% (mm:ss)".
    QString label() const;

    // The mouse on a gauge `width` pixels wide: a press moves there and
    // starts a drag, a move while dragging follows x, a release ends the
    // drag and any stepping and closes the window.
    void mousePressed(int x, int width);
    void mouseMoved(int x, int width);
    void mouseReleased();
    bool dragging() const { return m_dragging; }

    // Ctrl+Right or Ctrl+Left held: a step every tick of ETPTimer, of
    // MouseWheelStep percent of the maximum, or 1 percent when fine (Shift
    // or Alt held too). Pressing again (the key's repeat) only updates the
    // direction and the fineness.
    void arrowPressed(bool forward, bool fine);
    // The arrow let go (Ctrl still held): the stepping stops.
    void arrowReleased();
    // Ctrl let go: the stepping stops and the window closes.
    void controlReleased();
    bool stepping() const;
    ProgramTimer& timer() { return *m_etpTimer; }

    // A wheel turn of `notches` (positive away from the user: forward):
    // with Ctrl MouseWheelStep percent of the maximum, with Ctrl and Shift
    // 1 percent, otherwise PlaybackRate position units a notch.
    void wheel(int notches, bool ctrl, bool shift);

    // Moves to `progress` (aligned down to a whole frame, within the gauge).
    void setProgress(qint64 progress);

signals:
    // The gauge and the label show something new.
    void changed();
    // The window closes.
    void closeRequested();

private:
    qint64 percentStep(bool fine) const;
    void tick();

    Transport& t;
    std::unique_ptr<ProgramTimer> m_etpTimer;
    bool m_dragging = false;
    int m_lastX = -1;
    bool m_forward = true;
    bool m_fine = false;
};

// The gauge position under x of a gauge `width` pixels wide: maximum × x / width.
qint64 ProgressAt(qint64 maximum, int x, int width);

}  // namespace quillon
