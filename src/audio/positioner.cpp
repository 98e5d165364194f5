/*
 * Turns the positioner window's mouse, held-arrow and wheel input into new gauge values and hands
 * each to the navigator, which owns the maximum, the progress and the label. Mouse input maps x to
 * the gauge through ProgressAt. Held arrows run a repeating timer whose ticks step the gauge, and
 * the wheel steps it once per turn; both sync the position first during playback and clamp to
 * 0..maximum. Every change goes through setProgress, which emits changed().
 */
#include "audio/positioner.h"

#include <algorithm>

#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/transport.h"

namespace quillon {

// Integer arithmetic: maximum 10000, x 50, width 200 gives 2500. A zero or negative width gives 0
// instead of dividing by zero.
qint64 ProgressAt(qint64 maximum, int x, int width) {
    if (width <= 0) return 0;
    return maximum * x / width;
}

ExactTimePositioner::ExactTimePositioner(Transport& transport)
    : t(transport), m_etpTimer(transport.services().timers->create(kEtpTimerMs, false)) {
    // The timer repeats every kEtpTimerMs and runs only between arrowPressed and a release.
    connect(m_etpTimer.get(), &ProgramTimer::timeout, this, &ExactTimePositioner::tick);
}

ExactTimePositioner::~ExactTimePositioner() = default;

bool ExactTimePositioner::available() const {
    return t.navigator().positionerAvailable();
}

void ExactTimePositioner::reset() {
    m_dragging = false;
    m_lastX = -1;
    m_etpTimer->stop();
}

qint64 ExactTimePositioner::maximum() const {
    return t.navigator().positionerMaximum();
}

qint64 ExactTimePositioner::progress() const {
    return t.navigator().positionerProgress();
}

QString ExactTimePositioner::label() const {
    return t.navigator().positionerLabel();
}

void ExactTimePositioner::setProgress(qint64 progress) {
    t.navigator().setPositionerProgress(progress);
    emit changed();
}

void ExactTimePositioner::mousePressed(int x, int width) {
    m_dragging = true;
    m_lastX = x;
    setProgress(ProgressAt(maximum(), x, width));
}

void ExactTimePositioner::mouseMoved(int x, int width) {
    // Moves count only while a press has started a drag. An unchanged x is skipped, so repeated
    // events do not set the same progress and emit changed again.
    if (!m_dragging || x == m_lastX) return;
    m_lastX = x;
    setProgress(ProgressAt(maximum(), x, width));
}

void ExactTimePositioner::mouseReleased() {
    m_dragging = false;
    m_etpTimer->stop();
    // A release also stops any arrow stepping before the window closes.
    emit closeRequested();
}

void ExactTimePositioner::arrowPressed(bool forward, bool fine) {
    m_forward = forward;
    m_fine = fine;
    // Only an idle timer is started, because start() restarts the interval from now and key
    // repeats would keep pushing the next tick back.
    if (!m_etpTimer->isActive()) m_etpTimer->start();
}

void ExactTimePositioner::arrowReleased() {
    m_etpTimer->stop();
}

void ExactTimePositioner::controlReleased() {
    m_etpTimer->stop();
    emit closeRequested();
}

bool ExactTimePositioner::stepping() const {
    return m_etpTimer->isActive();
}

qint64 ExactTimePositioner::percentStep(bool fine) const {
    // A non-positive MouseWheelStep falls back to 10 percent. With maximum 50000 the step is 5000,
    // or 500 when fine. Integer division makes the fine step 0 when maximum is below 100.
    const int step = t.settings.mouseWheelStep > 0 ? t.settings.mouseWheelStep : 10;
    return maximum() * (fine ? 1 : step) / 100;
}

void ExactTimePositioner::tick() {
    // During playback the position moves on between the counter's updates.
    if (t.Playing) t.player().syncPosition();
    const qint64 step = percentStep(m_fine);
    // Clamped at both ends: progress 9800 of 10000 with a step of 1000 lands on 10000, not 10800.
    setProgress(std::clamp(progress() + (m_forward ? step : -step), qint64(0), maximum()));
}

void ExactTimePositioner::wheel(int notches, bool ctrl, bool shift) {
    if (notches == 0) return;
    if (t.Playing) t.player().syncPosition();
    // Without Ctrl a notch is PlaybackRate units, and negative notches step back. With Ctrl, Shift
    // selects the 1 percent step.
    const qint64 step = ctrl ? percentStep(shift) : qint64(t.PlaybackRate);
    setProgress(std::clamp(progress() + notches * step, qint64(0), maximum()));
}

}  // namespace quillon
