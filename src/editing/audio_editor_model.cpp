/*
 * Holds the audio editor's time line state (cursor, begin and end markers, and a mouse or Shift
 * selection being made) and turns mouse, key and timer events into changes of it, emitting
 * changed() after each. Seconds and pixels are kept side by side: pixelOf and timeOf convert
 * through the length set by setTotalTime. mainPositionFor and tick convert to and from the host's
 * byte positions, which count from 0 for a compressed section and from messageStart otherwise.
 * Playback, cuts and undo go through AudioEditorHost; an edit asked for while the host decodes is
 * stored and run by tick once decoding ends. Because moving the cursor unselects the markers,
 * marker moves remember the selection first and mark again afterwards.
 */
#include "editing/audio_editor_model.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// The last pixel the cursor may stand on; markers may also take kWidth, one past it, as the open
// end.
constexpr int kLastPixel = AudioEditorModel::kWidth - 1;
// Times that are a whole pixel or tenth apart in decimal must not fall one
// short of it in binary floating point.
constexpr double kEpsilon = 1e-7;

// Reads the digits of part as one number, skipping any other character, so "0a7" gives 7 and an
// empty part gives 0; digits after the ninth are ignored.
qint64 digitsOf(const QString& part) {
    qint64 value = 0;
    int digits = 0;
    for (const QChar c : part) {
        if (!c.isDigit()) continue;
        if (++digits > 9) break;  // keeps the sum far from overflowing
        value = value * 10 + c.digitValue();
    }
    return value;
}

}  // namespace

// --- Pure helpers ------------------------------------------------------------

AudioEditorModel::DoubleClickMode AudioEditorModel::ParseDoubleClickAction(const QString& value) {
    // Any other value, an empty one included, means clearing the markers; DoubleClickActionText
    // gives back the same three strings.
    if (value == QLatin1String("None")) return DoubleClickMode::None;
    if (value == QLatin1String("Play")) return DoubleClickMode::PlaySelection;
    return DoubleClickMode::ClearMarkers;
}

QString AudioEditorModel::DoubleClickActionText(DoubleClickMode mode) {
    switch (mode) {
        case DoubleClickMode::None:
            return QStringLiteral("None");
        case DoubleClickMode::PlaySelection:
            return QStringLiteral("Play");
        case DoubleClickMode::ClearMarkers:
            break;
    }
    return QStringLiteral("Clear");
}

QString AudioEditorModel::FormatPosition(double seconds) {
    // Zero, negative and NaN times show as 00:00:00.0; tenths are cut, not rounded, and hours do
    // not wrap: 3725.4 s gives 37254 tenths and "01:02:05.4".
    const qint64 tenths = seconds > 0 ? qint64(std::floor(seconds * 10 + kEpsilon)) : 0;
    return QString::asprintf("%02lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                             tenths % 10);
}

double AudioEditorModel::ParsePosition(const QString& text) {
    // Fields count from the left as hours, minutes, then seconds with a part after the dot counted
    // in tenths; missing fields count as 0, so "0:1:30.5" gives 90.5 s.
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString hours = parts.value(0);
    const QString minutes = parts.value(1);
    const QStringList secondParts = parts.value(2).split(QLatin1Char('.'));
    return digitsOf(hours) * 3600.0 + digitsOf(minutes) * 60.0 + double(digitsOf(secondParts.value(0))) +
           digitsOf(secondParts.value(1)) * 0.1;
}

QString AudioEditorModel::RulerLabelText(qint64 tenths, double totalTime) {
    if (tenths <= 0) return QStringLiteral("0");
    // tenths is the mark's time; below an hour minutes are not wrapped, so 755 tenths gives all
    // 75, minutes 1 and the label "1:15.5".
    const qint64 all = tenths / 10;
    const qint64 hours = all / 3600;
    const qint64 minutes = hours > 0 ? all / 60 % 60 : all / 60;
    const qint64 seconds = all % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text;
    // In sections of 4500.5 s or more a mark on a whole minute drops its seconds: 9000 tenths
    // reads "15" rather than "15:00".
    if (totalTime >= 4500.5 && seconds == 0)
        text = hours > 0 ? QString::number(hours) + ':' + two(minutes) : QString::number(minutes);
    else if (all < 60)
        text = QString::number(seconds);
    else if (hours == 0)
        text = QString::number(minutes) + ':' + two(seconds);
    else
        text = QString::number(hours) + ':' + two(minutes) + ':' + two(seconds);
    if (tenths % 10 != 0) text += '.' + QString::number(tenths % 10);
    return text;
}

Ruler AudioEditorModel::ComputeRuler(double totalTime) {
    Ruler r;
    // a is a fifth of the length in tenths of a second (2 × seconds); rounded up to a multiple of
    // the step v, also in tenths, it gives the major interval of a / 10 seconds.
    const double pps = totalTime > 0 ? kWidth / totalTime : 0;
    qint64 a = totalTime > 0 ? qint64(2 * totalTime) : 0;
    qint64 v = 5;
    // About five major marks at a round interval: the step grows 2, 5, 6 fold
    // (1, 2, 5, 10, 30, 60 ... seconds) until a fifth of the length fits.
    [&] {
        for (int round = 0; round < 3; ++round) {
            if (6 * v >= a) return;
            v *= 2;
            if (15 * v >= a) return;
            v *= 5;
            if (18 * v >= a) return;
            v *= 6;
        }
    }();
    // E.g. 130 s: a = 260, v stops at 50 because 18 × 50 ≥ 260, a rounds up to 300, and marks fall
    // every 30 s at 0, 30 … 120, since 150 lies past the end.
    if (a % v != 0) a = (a / v + 1) * v;
    r.interval = a * 0.1;
    // A quarter of the interval in pixels: the gap between the three minor ticks that follow each
    // major mark.
    r.spacing = int(0.25 * r.interval * pps);
    const int end = kRulerOrigin + kWidth;
    // A length under half a second (a truncates to 0) or an interval under four pixels gets only
    // the two end lines and their labels.
    if (a == 0 || r.spacing == 0) {
        r.lines = {{kRulerOrigin, 1, 10}, {end, 1, 10}};
        r.labels = {{kRulerOrigin - 2, QStringLiteral("0")}, {end - 2, QStringLiteral("00:00")}};
        return r;
    }
    for (qint64 k = 0;; ++k) {
        // The loop ends at the first mark past the end; spacing of at least one pixel makes each
        // step at least four pixels, so it always ends.
        const int x = kRulerOrigin + int(std::floor(double(k) * r.interval * pps + kEpsilon));
        if (x > end) break;
        // A mark exactly at the end gets its label but not a second line, since the end line is
        // added once after the loop.
        if (x < end) r.lines.append({x, 1, 10});
        // Labels stand two pixels left of their mark; k × a tenths is the mark's time.
        r.labels.append({x - 2, RulerLabelText(k * a, totalTime)});
        for (int i = 1; i <= 3; ++i) {
            const int minor = x + i * r.spacing;
            if (minor >= end) break;
            // The middle minor tick gets 10 in the last field instead of 7; no minor tick is
            // placed at or past the end.
            r.lines.append({minor, 4, i == 2 ? 10 : 7});
        }
    }
    r.lines.append({end, 1, 10});
    return r;
}

double AudioEditorModel::SectionSeconds(const AudioEditorHost& host) {
    const double bps = host.bytesPerSecond();
    if (bps <= 0) return 0;
    // A compressed section's byte positions start at 0, so its length is messageEnd alone; a PCM
    // section spans messageStart to messageEnd.
    if (host.compressed()) return double(host.messageEnd()) / bps;
    return double(host.messageEnd() - host.messageStart()) / bps;
}

// --- State -------------------------------------------------------------------

AudioEditorModel::AudioEditorModel(AudioEditorHost& host, QObject* parent) : QObject(parent), m_host(host) {
    // A zero length (no byte rate) is ignored by setTotalTime, leaving the earlier values.
    setTotalTime(SectionSeconds(host));
}

void AudioEditorModel::setTotalTime(double seconds) {
    // Rejecting zero, negative, NaN and infinite lengths keeps m_pixelsPerSecond positive and
    // finite. An unmarked end follows the new length, and a cursor past the new end is pulled
    // back.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    m_totalTime = seconds;
    m_pixelsPerSecond = kWidth / seconds;
    if (!m_outIsMarked) m_endTime = seconds;
    m_curTime = std::min(m_curTime, seconds);
    m_curPos = std::clamp(pixelOf(m_curTime), 0, kLastPixel);
    emit changed();
}

int AudioEditorModel::pixelOf(double seconds) const {
    // With no length set, every time maps to pixel 0.
    if (m_pixelsPerSecond <= 0) return 0;
    return int(std::floor(seconds * m_pixelsPerSecond + kEpsilon));
}

double AudioEditorModel::timeOf(int pixel) const {
    return m_pixelsPerSecond > 0 ? pixel / m_pixelsPerSecond : 0;
}

void AudioEditorModel::setCurTime(double seconds) {
    m_curTime = std::clamp(seconds, 0.0, m_totalTime);
    m_curPos = std::clamp(pixelOf(m_curTime), 0, kLastPixel);
    // Moving the cursor unselects both markers, except during a marker drag, so the dragged marker
    // stays selected.
    if (m_dragged == Marker::None) m_inIsSelected = m_outIsSelected = false;
    emit changed();
}

void AudioEditorModel::setCurPos(int pixel) {
    m_curPos = std::clamp(pixel, 0, kLastPixel);
    // The time comes from the pixel, so it snaps to the pixel's left edge: at 100 pixels per
    // second, pixel 250 is 2.5 s.
    m_curTime = std::min(timeOf(m_curPos), m_totalTime);
    if (m_dragged == Marker::None) m_inIsSelected = m_outIsSelected = false;
    emit changed();
}

bool AudioEditorModel::playbackRuns() const {
    // Paused playback does not count as running, so keys and mouse act while paused.
    return m_host.playing() && !m_host.paused();
}

// --- Markers -----------------------------------------------------------------

void AudioEditorModel::markBegin(int pixel, double seconds) {
    pixel = std::clamp(pixel, 0, kWidth);
    // Placing the begin right of the end marker removes the end marker, so a begin never lies
    // after an end.
    if (m_outIsMarked && m_endPixel < pixel) removeEnd();
    m_beginPixel = pixel;
    m_beginTime = seconds;
    m_inIsMarked = true;
    m_inIsSelected = true;
    m_outIsSelected = false;
    emit changed();
}

void AudioEditorModel::markEnd(int pixel, double seconds) {
    pixel = std::clamp(pixel, 0, kWidth);
    // Likewise an end placed left of the begin removes the begin marker.
    if (m_inIsMarked && pixel < m_beginPixel) removeBegin();
    m_endPixel = pixel;
    m_endTime = seconds;
    m_outIsMarked = true;
    m_outIsSelected = true;
    m_inIsSelected = false;
    emit changed();
}

void AudioEditorModel::removeBegin() {
    m_inIsSelected = false;
    m_inIsMarked = false;
    m_beginPixel = 0;
    m_beginTime = 0;
    emit changed();
}

void AudioEditorModel::removeEnd() {
    m_outIsSelected = false;
    m_outIsMarked = false;
    // An unmarked end stands at the full width and length, so it still bounds playSelection and
    // runCut.
    m_endPixel = kWidth;
    m_endTime = m_totalTime;
    emit changed();
}

void AudioEditorModel::clearMarkers() {
    removeBegin();
    removeEnd();
}

void AudioEditorModel::selectBegin() {
    if (!m_inIsMarked) return;
    setCurTime(m_beginTime);
    m_inIsSelected = true;
    m_outIsSelected = false;
    emit changed();
}

void AudioEditorModel::selectEnd() {
    if (!m_outIsMarked) return;
    setCurTime(m_endTime);
    m_outIsSelected = true;
    m_inIsSelected = false;
    emit changed();
}

void AudioEditorModel::deselect() {
    m_inIsSelected = m_outIsSelected = false;
    emit changed();
}

void AudioEditorModel::markBeginHere() {
    // Toggles: a selected begin marker is removed, otherwise the begin is placed at the cursor,
    // replacing any earlier one.
    if (m_inIsSelected)
        removeBegin();
    else
        markBegin(m_curPos, m_curTime);
}

void AudioEditorModel::markEndHere() {
    if (m_outIsSelected)
        removeEnd();
    else
        markEnd(m_curPos, m_curTime);
}

template <typename Move>
void AudioEditorModel::moveWithMarker(Move move) {
    // Read before the move, because setCurPos and setCurTime unselect the markers; marking again
    // at the new cursor makes a selected marker travel with it, e.g. a selected end marker moves
    // one pixel right on Down.
    const Marker selected = m_inIsSelected ? Marker::Begin : m_outIsSelected ? Marker::End : Marker::None;
    move();
    if (selected == Marker::Begin) markBegin(m_curPos, m_curTime);
    if (selected == Marker::End) markEnd(m_curPos, m_curTime);
}

void AudioEditorModel::stepPixels(int pixels) {
    if (playbackRuns()) return;
    moveWithMarker([&] { setCurPos(m_curPos + pixels); });
}

void AudioEditorModel::stepSeconds(double seconds) {
    if (playbackRuns()) return;
    moveWithMarker([&] { setCurTime(m_curTime + seconds); });
}

void AudioEditorModel::goToStart() {
    if (playbackRuns()) return;
    moveWithMarker([&] { setCurTime(0); });
}

void AudioEditorModel::goToEnd() {
    if (playbackRuns()) return;
    moveWithMarker([&] { setCurTime(m_totalTime); });
}

void AudioEditorModel::commitSelection() {
    // The drag may run either way, so its ends are ordered and the cursor goes to the left one; a
    // span of two pixels or less only moves the cursor.
    const int lo = std::min(m_userStartPos, m_userEndPos);
    const int hi = std::max(m_userStartPos, m_userEndPos);
    m_selecting = false;
    m_shiftSelecting = false;
    setCurPos(lo);
    if (hi - lo > 2) {
        // The end first, so that the begin marker ends up selected.
        markEnd(hi, timeOf(hi));
        markBegin(lo, timeOf(lo));
    }
    m_lineVisible = true;
    emit changed();
}

// --- Mouse -------------------------------------------------------------------

void AudioEditorModel::timeLinePressed(int pixel) {
    // A press stops running playback and starts a drag selection; timeLineMoved tracks its far end
    // and timeLineReleased commits it.
    if (playbackRuns()) stop();
    pixel = std::clamp(pixel, 0, kLastPixel);
    m_userStartPos = m_userEndPos = pixel;
    setCurPos(pixel);
    m_selecting = true;
    m_lineVisible = true;
    emit changed();
}

void AudioEditorModel::timeLineMoved(int pixel) {
    if (!m_selecting) return;
    m_userEndPos = std::clamp(pixel, 0, kLastPixel);
    emit changed();
}

void AudioEditorModel::timeLineReleased(int pixel) {
    if (!m_selecting) return;
    m_userEndPos = std::clamp(pixel, 0, kLastPixel);
    commitSelection();
    if (m_playSelectionMode) playSelection();
}

void AudioEditorModel::timeLineDoubleClicked() {
    switch (m_doubleClickMode) {
        case DoubleClickMode::None:
            break;
        case DoubleClickMode::PlaySelection:
            m_playSelectionMode = true;  // the mouse-up that follows plays
            break;
        case DoubleClickMode::ClearMarkers:
            clearMarkers();
            break;
    }
}

void AudioEditorModel::markerPressed(Marker marker) {
    // Pressing an unset marker, or Marker::None, does nothing.
    if (marker == Marker::Begin ? !m_inIsMarked : marker == Marker::End ? !m_outIsMarked : true) return;
    if (playbackRuns()) stop();
    m_dragged = Marker::None;
    if (marker == Marker::Begin)
        selectBegin();
    else
        selectEnd();
    // Set only after the select, so markerMoved knows which marker to move and its cursor moves
    // keep that marker selected.
    m_dragged = marker;
}

void AudioEditorModel::markerMoved(int pixel) {
    if (m_dragged == Marker::None) return;
    // The begin marker's point may reach the pixel after the last; the end
    // marker's stays on the time line.
    pixel = std::clamp(pixel, 0, m_dragged == Marker::Begin ? kWidth : kLastPixel);
    setCurPos(pixel);
    // Crossing the other marker is not checked during the drag; markerReleased does it through
    // markBegin or markEnd.
    if (m_dragged == Marker::Begin) {
        m_beginPixel = pixel;
        m_beginTime = timeOf(pixel);
    } else {
        m_endPixel = pixel;
        m_endTime = timeOf(pixel);
    }
    emit changed();
}

void AudioEditorModel::markerReleased() {
    const Marker marker = m_dragged;
    m_dragged = Marker::None;
    // Marking again at the dragged place removes the other marker if the drag crossed it, and
    // leaves the dragged one selected.
    if (marker == Marker::Begin) markBegin(m_beginPixel, m_beginTime);
    if (marker == Marker::End) markEnd(m_endPixel, m_endTime);
}

QString AudioEditorModel::positionTyped(const QString& text) {
    if (playbackRuns()) return {};
    double seconds = ParsePosition(text);
    QString replacement;
    // Returns the text to show instead of the typed one: empty when the time fits or playback
    // runs, the formatted length when the typed time lies past the end.
    if (seconds > m_totalTime) {
        seconds = m_totalTime;
        replacement = FormatPosition(m_totalTime);
    }
    moveWithMarker([&] { setCurTime(seconds); });
    return replacement;
}

// --- Transport ---------------------------------------------------------------

qint64 AudioEditorModel::mainPositionFor(double seconds) const {
    // Seconds become a host byte position, clamped to the section; a negative rate counts as 0.
    // E.g. 2 s at 176400 bytes per second in a PCM section starting at 1000 gives 353800.
    const double bps = std::max(m_host.bytesPerSecond(), 0.0);
    const qint64 offset = qint64(seconds * bps);
    if (m_host.compressed()) return std::clamp<qint64>(offset, 0, m_host.messageEnd());
    return std::clamp<qint64>(m_host.messageStart() + offset, m_host.messageStart(), m_host.messageEnd());
}

void AudioEditorModel::startPlayback() {
    // Where Backspace returns to; the user selection is reset to the cursor.
    m_playStartTime = m_curTime;
    m_host.setCurrentPos(mainPositionFor(m_curTime));
    m_userStartPos = m_userEndPos = m_curPos;
    setInterval(kPlayInterval);
    m_lineVisible = true;
    m_host.play();
    emit changed();
}

void AudioEditorModel::play() {
    // An emptied section (everything cut) has nothing to play.
    if (m_host.messageEnd() <= m_host.messageStart()) return;
    // At or past the end, playback starts over from 0.
    if (m_host.currentPos() >= m_host.messageEnd() || m_curTime >= m_totalTime) setCurTime(0);
    startPlayback();
}

void AudioEditorModel::playSelection() {
    if (!anyMarker() || playbackRuns() || m_host.messageEnd() <= m_host.messageStart()) {
        m_playSelectionMode = false;
        return;
    }
    // A missing marker stands in as the section's start or end; tick stops playback when the
    // cursor reaches m_endTime.
    if (!m_inIsMarked) m_beginTime = 0;
    if (!m_outIsMarked) m_endTime = m_totalTime;
    m_playSelectionMode = true;
    setCurTime(m_beginTime);
    startPlayback();
}

void AudioEditorModel::stop() {
    // Only a transport that ran knows a newer position than the editor's own.
    const bool wasPlaying = m_host.playing();
    setInterval(kIdleInterval);
    m_playSelectionMode = false;
    m_host.stop();
    const double bps = m_host.bytesPerSecond();
    if (wasPlaying && bps > 0) {
        // The byte position goes back to seconds the way mainPositionFor made it.
        const qint64 pos = m_host.currentPos();
        setCurTime(m_host.compressed() ? pos / bps : (pos - m_host.messageStart()) / bps);
    }
    emit changed();
}

void AudioEditorModel::playOrStop() {
    if (playbackRuns())
        stop();
    else
        play();
}

void AudioEditorModel::backToPlayStart() {
    // Paused playback is not stopped here, only moved back.
    if (playbackRuns()) stop();
    setCurTime(m_playStartTime);
}

// --- Cut and undo ------------------------------------------------------------

bool AudioEditorModel::deferWhileDecoding(PendingEdit edit) {
    if (m_host.playing()) stop();  // paused: stopped first
    // While the host decodes, the edit is stored for tick to run once decoding ends; a second
    // request replaces the first.
    if (!m_host.decoding()) return false;
    m_pendingEdit = edit;
    emit changed();
    return true;
}

void AudioEditorModel::cut() {
    if (!anyMarker() || playbackRuns()) return;
    if (deferWhileDecoding(PendingEdit::Cut)) return;
    runCut();
}

void AudioEditorModel::undoCut() {
    if (playbackRuns()) return;
    if (deferWhileDecoding(PendingEdit::Undo)) return;
    runUndo();
}

void AudioEditorModel::runCut() {
    if (!anyMarker()) return;  // the markers may have gone while the cut waited
    if (!m_inIsMarked) m_beginTime = 0;
    if (!m_outIsMarked) m_endTime = m_totalTime;
    // Taken after the missing markers are filled in, so the record holds the exact span cut.
    const UndoRecord record{m_beginTime, m_endTime, m_beginPixel, m_endPixel};
    // The last two arguments tell the host whether the cut reaches the section's start and its
    // end.
    if (!m_host.cut(m_beginTime, m_endTime, m_beginTime <= 0, m_endTime >= m_totalTime)) {
        emit changed();
        return;
    }
    m_cutDone = true;
    m_undo = record;
    clearMarkers();
    setTotalTime(SectionSeconds(m_host));
    m_endTime = m_totalTime;
    // The cursor goes to where the cut began.
    setCurTime(record.beginTime);
    emit sectionChanged();
    emit changed();
}

void AudioEditorModel::runUndo() {
    // Only a cut made in this editor can be undone, and only while the host can still undo it.
    if (!m_cutDone || !m_host.canUndo()) return;
    if (!m_host.undoCut()) {
        emit changed();
        return;
    }
    clearMarkers();
    setTotalTime(SectionSeconds(m_host));
    m_endTime = m_totalTime;
    m_userStartPos = m_undo.beginPixel;
    m_userEndPos = m_undo.endPixel;
    // Rebuilds the markers from the cut span's pixels (only when more than two pixels wide); the
    // exact times then replace the pixel-derived ones.
    commitSelection();
    if (m_inIsMarked) m_beginTime = m_undo.beginTime;
    if (m_outIsMarked) m_endTime = m_undo.endTime;
    setCurTime(m_undo.beginTime);
    emit sectionChanged();
    emit changed();
}

// --- Keys and timer ----------------------------------------------------------

bool AudioEditorModel::keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool runs = playbackRuns();
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key does not repeat the toggle but is still consumed.
            if (!autoRepeat) playOrStop();
            return true;
        case Qt::Key_Escape:
            // With nothing to deselect, Escape closes the editor as any dialog.
            if (runs || !(m_inIsSelected || m_outIsSelected)) return false;
            deselect();
            return true;
        case Qt::Key_Shift:
            // Holding Shift starts a keyboard selection at the cursor; Shift with Up, Down, PageUp
            // or PageDown moves its far end, and the Shift release commits it.
            if (!autoRepeat && !runs) {
                m_userStartPos = m_userEndPos = m_curPos;
                m_shiftSelecting = m_selecting = true;
                emit changed();
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (runs) return true;
            // Up goes back and Down forward: plain by one pixel, Ctrl by one second, Alt by five,
            // Alt+Ctrl by ten.
            const int sign = key == Qt::Key_Up ? -1 : 1;
            if (shift) {
                if (m_shiftSelecting) {
                    m_userEndPos = std::clamp(m_userEndPos + sign, 0, kWidth);
                    emit changed();
                }
            } else if (alt && ctrl) {
                stepSeconds(sign * 10);
            } else if (alt) {
                stepSeconds(sign * 5);
            } else if (ctrl) {
                stepSeconds(sign);
            } else {
                stepPixels(sign);
            }
            return true;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (runs) return true;
            if (shift) {
                if (m_shiftSelecting) {
                    m_userEndPos = key == Qt::Key_PageUp ? 0 : kWidth;
                    emit changed();
                }
            } else if (key == Qt::Key_PageUp) {
                goToStart();
            } else {
                goToEnd();
            }
            return true;
        case Qt::Key_B:
        case Qt::Key_E:
            // Ctrl+B or E toggle a marker at the cursor even during playback; Alt+B or E jump to
            // the marker only when playback does not run.
            if (ctrl) {
                key == Qt::Key_B ? markBeginHere() : markEndHere();
                return true;
            }
            if (alt) {
                if (!runs) key == Qt::Key_B ? selectBegin() : selectEnd();
                return true;
            }
            return false;
        case Qt::Key_X:
            if (!ctrl) return false;
            cut();
            return true;
        case Qt::Key_Z:
            if (!ctrl) return false;
            undoCut();
            return true;
        case Qt::Key_Backspace:
            backToPlayStart();
            return true;
        default:
            return false;
    }
}

bool AudioEditorModel::keyReleased(int key, Qt::KeyboardModifiers, bool autoRepeat) {
    // Every Shift release that is not a repeat is consumed, even with no selection to commit.
    if (key != Qt::Key_Shift || autoRepeat) return false;
    if (m_shiftSelecting) commitSelection();
    return true;
}

void AudioEditorModel::tick() {
    // A deferred cut or undo runs on the first tick after decoding ends, before the transport is
    // read.
    if (m_pendingEdit != PendingEdit::None && !m_host.decoding()) {
        const PendingEdit edit = m_pendingEdit;
        m_pendingEdit = PendingEdit::None;
        if (edit == PendingEdit::Cut)
            runCut();
        else
            runUndo();
    }
    if (!playbackRuns()) {
        setInterval(kIdleInterval);
        if (!m_host.playing()) m_playSelectionMode = false;  // it ran out by itself
        // Idle ticks blink the cursor line, which stays shown while a selection is being made.
        m_lineVisible = m_selecting || !m_lineVisible;
        emit changed();
        return;
    }
    const qint64 start = m_host.messageStart();
    const qint64 end = m_host.messageEnd();
    // A section emptied while it plays asks for the editor to close.
    if (end <= start) {
        emit closeRequested();
        return;
    }
    const double bps = m_host.bytesPerSecond();
    const qint64 pos = m_host.currentPos();
    // Without a byte rate the cursor is placed by the share of the section's bytes played.
    if (bps > 0)
        setCurTime(m_host.compressed() ? pos / bps : (pos - start) / bps);
    else
        setCurPos(int(double(pos - start) * kWidth / double(end - start)));
    setInterval(kPlayInterval);
    // stop() sets the cursor from the transport, which may already lie past the end, so the cursor
    // is put back on the end time and a set end marker is selected again.
    if (m_playSelectionMode && m_curTime >= m_endTime) {
        const double endTime = m_endTime;
        stop();
        setCurTime(endTime);
        if (m_outIsMarked) {
            m_outIsSelected = true;
            m_inIsSelected = false;
        }
    }
    m_lineVisible = true;
    emit changed();
}

}  // namespace quillon
