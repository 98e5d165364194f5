// The keyboard: the in-focus keys of the main window and its minutes fields,
// and the off-focus hot keys that drive the transport while another program
// has the focus (typing a transcription in a word processor).
#include <cmath>
#include <utility>

#include "app/controller.h"
#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/transcription.h"
#include "platform/global_hot_keys.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

// Each press restarts the timer, so the button pictures return to normal this many milliseconds
// after the latest hot key that lit them.
constexpr int kHKTimerMs = 100;

// Setting names indexed by hot key group 0 and 1, matching the names LoadSettings reads.
const char* const kShiftSetting[2] = {"OFFShortcuts", "OFFShortcutsEx"};
const char* const kEnabledSetting[2] = {"OFFShortcutsEnabled", "OFFShortcutsExEnabled"};

}  // namespace

// ---------------------------------------------------------------------------
// The hot key table

int Controller::hotKeyKey(int hotKey) {
    // Indexed by hot key id with 14 entries; an id outside 0..kHotKeyCount-1 gives key 0.
    static constexpr int keys[kHotKeyCount] = {
        Qt::Key_Return, Qt::Key_Insert, Qt::Key_P, Qt::Key_Backspace, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left,
        Qt::Key_Right,  Qt::Key_4,      Qt::Key_6, Qt::Key_8,         Qt::Key_2,  Qt::Key_9,    Qt::Key_3,
    };
    return hotKey >= 0 && hotKey < kHotKeyCount ? keys[hotKey] : 0;
}

// For example, shiftState 0 gives Ctrl+Alt, 1 gives Ctrl+Shift, 2 gives Ctrl+Alt+Shift, and any
// other value gives Ctrl alone. Keys in group 1 also get the keypad flag.
int Controller::hotKeyModifiers(int hotKey, int shiftState) {
    // Ctrl always; Alt for 0 and 2, Shift for 1 and 2.
    int m = GlobalHotKeys::Ctrl;
    if (shiftState == 0 || shiftState == 2) m |= GlobalHotKeys::Alt;
    if (shiftState == 1 || shiftState == 2) m |= GlobalHotKeys::Shift;
    if (hotKeyGroup(hotKey) == 1) m |= GlobalHotKeys::Keypad;
    return m;
}

bool Controller::hotKeysPossible() const {
    // False when no hot key service is configured; hotKeyActive behaves the same way.
    return m_options.hotKeys && m_options.hotKeys->possible();
}

bool Controller::hotKeyActive(int hotKey) const {
    return m_options.hotKeys && m_options.hotKeys->isRegistered(hotKey);
}

// Lists refused combinations only for groups currently registered; a released group has shift -1
// and contributes nothing.
QStringList Controller::refusedHotKeys() const {
    QStringList out;
    for (int k = 0; k < kHotKeyCount; ++k) {
        const int group = hotKeyGroup(k);
        if (m_refused[k] && m_registeredShift[group] >= 0)
            out << GlobalHotKeys::combinationText(hotKeyKey(k), hotKeyModifiers(k, m_registeredShift[group]));
    }
    return out;
}

// Expects m_options.hotKeys to be set, which ApplyHotKeySettings checks before calling. Registers
// with the modifiers the window holds for the group and records them as the registered state.
void Controller::registerHotKeyGroup(int group) {
    GlobalHotKeys* keys = m_options.hotKeys;
    const int shift = m_window.hotKeyModifiers[group];
    for (int k = 0; k < kHotKeyCount; ++k) {
        if (hotKeyGroup(k) != group) continue;
        // A combination the system refuses is lost; the dialog names it.
        m_refused[k] = !keys->registerKey(k, hotKeyKey(k), hotKeyModifiers(k, shift));
    }
    m_registeredShift[group] = shift;
}

// Clears the refused flags along with the registration and marks the group released (-1), even
// when no hot key service exists.
void Controller::unregisterHotKeyGroup(int group) {
    for (int k = 0; k < kHotKeyCount; ++k) {
        if (hotKeyGroup(k) != group) continue;
        if (m_options.hotKeys) m_options.hotKeys->unregisterKey(k);
        m_refused[k] = false;
    }
    m_registeredShift[group] = -1;
}

void Controller::ApplyHotKeySettings() {
    GlobalHotKeys* keys = m_options.hotKeys;
    // Does nothing without a hot key service or transport, and does nothing at all once
    // disableHotKeys has run.
    if (!keys || !m_transport || m_disabledForGood) return;
    // The activation signal is connected only once, however often the settings are applied.
    if (!m_hotKeyReceiverConnected) {
        m_hotKeyReceiverConnected = true;
        connect(keys, &GlobalHotKeys::activated, this, &Controller::hotKeyActivated);
    }
    for (int group = 0; group < 2; ++group) {
        // A disabled group wants -1. For example, an enabled group with modifiers 1 that is
        // registered with 0 is released and registered again with Ctrl+Shift; unchanged values
        // skip both steps.
        const int wanted = m_window.hotKeyGroupEnabled[group] ? m_window.hotKeyModifiers[group] : -1;
        if (wanted == m_registeredShift[group]) continue;
        // The modifiers change only while the group is released.
        unregisterHotKeyGroup(group);
        if (wanted >= 0) registerHotKeyGroup(group);
    }
}

void Controller::setHotKeyShiftState(int group, int shiftState) {
    // Out-of-range groups or states are ignored without writing anything.
    if (group < 0 || group > 1 || shiftState < 0 || shiftState > 2) return;
    // The store is written first, before the in-memory value and the window are updated.
    m_options.store->WriteSetting(QLatin1String(kShiftSetting[group]), QString::number(shiftState));
    ProgramSettings& v = m_core->settings().values();
    (group == 0 ? v.offShortcuts : v.offShortcutsEx) = shiftState;
    setHotKeyModifiers(group, shiftState);
}

void Controller::setHotKeyGroupOn(int group, bool on) {
    if (group < 0 || group > 1) return;
    m_options.store->WriteSetting(QLatin1String(kEnabledSetting[group]),
                                  on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    ProgramSettings& v = m_core->settings().values();
    (group == 0 ? v.offShortcutsEnabled : v.offShortcutsExEnabled) = on;
    enableHotKeyGroup(group, on);
}

void Controller::disableHotKeys() {
    // Once this flag is set, ApplyHotKeySettings no longer registers anything.
    m_disabledForGood = true;
    unregisterHotKeyGroup(0);
    unregisterHotKeyGroup(1);
}

void Controller::hotKeyActivated(int id, bool autoRepeat) {
    // A held combination repeats only what steps.
    const bool steps = id == HKRewind || id == HKForward || id == HKVolUp || id == HKVolDown ||
                       id == HKFast || id == HKSlow || id == HKTransRew || id == HKTransFwd;
    // An auto-repeated activation reaches only the stepping actions; record, stop, pause and the
    // others act once per press.
    if (autoRepeat && !steps) return;
    switch (id) {
        case HKEnter:
            return HKEnterHotKey();
        case HKRec:
            return HKRecHotKey();
        case HKPause:
            return HKPauseHotKey();
        case HKStop:
            return HKStopHotKey();
        case HKShow:
            return HKShowHotKey();
        case HKPreRew:
            return HKPreRewHotKey();
        case HKTransRew:
            return HKTransRewHotKey();
        case HKTransFwd:
            return HKTransFwdHotKey();
        case HKRewind:
            return HKRewindHotKey();
        case HKForward:
            return HKForwardHotKey();
        case HKVolUp:
            return HKVolUpHotKey();
        case HKVolDown:
            return HKVolDownHotKey();
        case HKFast:
            return HKFastHotKey();
        case HKSlow:
            return HKSlowHotKey();
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// The global table

void Controller::HKEnterHotKey() {
    m_transport->playButtonClick();
}

void Controller::HKRecHotKey() {
    // Recording starts only while nothing is playing.
    if (!m_transport->Playing) m_transport->recButtonClick();
}

void Controller::HKPauseHotKey() {
    m_transport->pauseButtonClick();
}

void Controller::HKStopHotKey() {
    if (m_transport->Playing || m_transport->Recording) m_transport->stopButtonClick();
}

void Controller::HKPreRewHotKey() {
    Transport& t = *m_transport;
    // Ignored while busy and during recording, paused or not.
    if (t.Busy() || t.Recording || t.RecordingPaused) return;
    Cassette& c = t.cassette();
    // A sleeping cassette is opened for this action and put back to sleep at the end, unless
    // playback is running.
    const bool opened = c.Sleep();
    if (opened) c.openStream(fmOpenReadWrite | fmShareDenyWrite);
    if (t.Playing) {
        Player& p = t.player();
        if (t.PlaybackPaused) {
            // Resuming rewinds by itself.
            p.TogglePause();
            t.setTrayLook(Transport::TrayLook::Playing);
            t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
        } else {
            // While playing, the position is synced, moved back and playback restarted from there,
            // with the rate reset to the cassette's sample rate. The interval is in tenths: 3
            // gives 0.3 s, and 0.3 × 88200 bytes per second moves back 26460 bytes.
            p.syncPosition();
            t.PlaybackRate = c.SampleRate;
            const double seconds = t.settings.instantRewindInterval * 0.1;
            const qint64 d =
                std::llround(seconds * (c.isVorbis() ? c.VorbisOneSecondRawBytes() : c.OneSecondBytes()));
            const qint64 pos = c.CurrentPos();
            // The position never goes before the message start.
            c.setCurrentPos(pos - d < c.MessageStart() ? c.MessageStart() : pos - d);
            t.navigator().showPosition();
            p.reArmDecoder();
            p.RestartAt();
        }
    } else if (c.SectionCount > 0) {
        // Stopped: the position alone goes back, at the playback speed.
        const double perSecond =
            c.isVorbis() ? c.VorbisOneSecondRawBytes()
                         : double(c.OneSecondBytes()) * t.PlaybackRate / std::max(1, c.SampleRate);
        // For uncompressed data, bytes per second are scaled by playback rate over sample rate.
        // For example, 16000 bytes at 8000 Hz with rate 12000 gives 24000 per second, so 0.3 s
        // moves back 7200 bytes. std::max keeps the divisor at least 1.
        const qint64 d = std::llround(t.settings.instantRewindInterval * 0.1 * perSecond);
        const qint64 pos = c.CurrentPos();
        c.setCurrentPos(pos - d < c.MessageStart() ? c.MessageStart() : pos - d);
        t.navigator().showPosition();
    }
    if (opened && !t.Playing) t.sleep();
}

void Controller::HKTransRewHotKey() {
    m_transport->transcriber().TranscriptionBack();
}

void Controller::HKTransFwdHotKey() {
    m_transport->transcriber().TranscriptionForward();
}

void Controller::HKRewindHotKey() {
    hotKeyStep(false);
}

void Controller::HKForwardHotKey() {
    hotKeyStep(true);
}

void Controller::HKVolUpHotKey() {
    startHKTimer();
    volumeStep(true);
}

void Controller::HKVolDownHotKey() {
    startHKTimer();
    volumeStep(false);
}

void Controller::HKFastHotKey() {
    hotKeySpeed(true);
}

void Controller::HKSlowHotKey() {
    hotKeySpeed(false);
}

void Controller::hotKeyStep(bool forward) {
    Transport& t = *m_transport;
    // No step while busy, recording or paused.
    if (t.Busy() || t.Recording || t.PlaybackPaused || t.RecordingPaused) return;
    const TransportButton b = forward ? TransportButton::Forward : TransportButton::Rewind;
    // The active picture is shown unless the button is already pressed.
    if (t.view().status(b) != ButtonStatus::Pressed)
        t.view().setPicture(b, forward ? QStringLiteral("ForwardA.bmp") : QStringLiteral("BackwardA.bmp"));
    startHKTimer();
    Cassette& c = t.cassette();
    if (c.Sleep()) c.openStream(fmOpenReadWrite | fmShareDenyWrite);
    // One tick of the held button: a jump while playing, a step while not.
    Navigator& n = t.navigator();
    // The four held flags are saved, replaced by the one for this direction, used for one
    // Timer1Timer tick and then restored, so a button held by the mouse keeps its state.
    const bool held[4] = {n.RewindHeld, n.ForwardHeld, n.SlowHeld, n.FastHeld};
    n.RewindHeld = !forward;
    n.ForwardHeld = forward;
    n.SlowHeld = n.FastHeld = false;
    n.Timer1Timer();
    n.RewindHeld = held[0];
    n.ForwardHeld = held[1];
    n.SlowHeld = held[2];
    n.FastHeld = held[3];
    // The cassette goes back to sleep only when nothing is playing and no button remains held.
    if (!t.Playing && !n.RewindHeld && !n.ForwardHeld && !n.SlowHeld && !n.FastHeld) t.sleep();
}

void Controller::hotKeySpeed(bool faster) {
    Transport& t = *m_transport;
    // A speed change needs playback that is running, unpaused and not busy, with the cassette
    // awake.
    if (!t.Playing || t.PlaybackPaused || t.RecordingPaused || t.Busy() || t.cassette().Sleep()) return;
    const TransportButton b = faster ? TransportButton::Fast : TransportButton::Slow;
    if (t.view().status(b) != ButtonStatus::Pressed)
        t.view().setPicture(
            b, faster ? QStringLiteral("FastForwardA.bmp") : QStringLiteral("FastBackwardA.bmp"));
    startHKTimer();
    // The speed changes only when the button's status is UnpressedOK.
    if (t.view().status(b) != ButtonStatus::UnpressedOK) return;
    if (faster)
        t.player().SpeedUp();
    else
        t.player().SlowDown();
}

void Controller::startHKTimer() {
    // Created on first use and reused afterwards; stop followed by start restarts the countdown.
    if (!m_hkTimer) {
        m_hkTimer = m_transport->services().timers->create(kHKTimerMs, true);
        connect(m_hkTimer.get(), &ProgramTimer::timeout, this, &Controller::HKTimerTimer);
    }
    m_hkTimer->stop();
    m_hkTimer->start();
}

// Returns each of the four buttons to its normal picture unless it is pressed.
void Controller::HKTimerTimer() {
    TransportView& v = m_view;
    const struct {
        TransportButton button;
        const char* picture;
    } normal[] = {
        {TransportButton::Rewind, "BackwardM.bmp"},
        {TransportButton::Forward, "ForwardM.bmp"},
        {TransportButton::Slow, "FastBackwardM.bmp"},
        {TransportButton::Fast, "FastForwardM.bmp"},
    };
    for (const auto& n : normal)
        if (v.status(n.button) != ButtonStatus::Pressed) v.setPicture(n.button, QLatin1String(n.picture));
}

// ---------------------------------------------------------------------------
// The in-focus table

Controller::KeyAction Controller::FormKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    // std::exchange clears IgnoreNextKey while reading it, so exactly one key event is swallowed.
    if (std::exchange(IgnoreNextKey, false)) return KeyAction::None;
    // A held key repeats; the held buttons run on their own timer.
    if (autoRepeat) return KeyAction::None;
    // Alt+Left/Right presses a rewind or forward button whose release comes in FormKeyUp; Ctrl
    // alone asks the caller for the positioner.
    const bool alt = modifiers.testFlag(Qt::AltModifier), ctrl = modifiers.testFlag(Qt::ControlModifier);
    Navigator& n = m_transport->navigator();
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (alt && !ctrl) {
                key == Qt::Key_Left ? n.rewButtonMouseDown() : n.forwButtonMouseDown();
            } else if (ctrl && !alt) {
                return KeyAction::Positioner;
            }
            break;
        case Qt::Key_PageDown:
            if (alt) n.rewSButtonMouseDown();
            break;
        case Qt::Key_PageUp:
            if (alt) n.forwEButtonMouseDown();
            break;
        case Qt::Key_Up:
            // Volume keys return press actions for the caller; the matching release actions come
            // from FormKeyUp.
            if (alt) return KeyAction::VolumeUpPress;
            break;
        case Qt::Key_Down:
            if (alt) return KeyAction::VolumeDownPress;
            break;
        default:
            break;
    }
    return KeyAction::None;
}

Controller::KeyAction Controller::FormKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    // As in FormKeyDown, one flagged event is dropped, so a press and its release each clear the
    // flag separately.
    if (std::exchange(IgnoreNextKey, false)) return KeyAction::None;
    // X11 repeats a held key as release and press pairs: only the last release counts.
    if (autoRepeat) return KeyAction::None;
    Transport& t = *m_transport;
    Navigator& n = t.navigator();
    const bool alt = modifiers.testFlag(Qt::AltModifier), ctrl = modifiers.testFlag(Qt::ControlModifier),
               shift = modifiers.testFlag(Qt::ShiftModifier);
    // Most transport keys need Alt with neither Ctrl nor Shift.
    const bool altOnly = alt && !ctrl && !shift;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (altOnly) t.playButtonClick();
            break;
        case Qt::Key_Insert:
            if (altOnly && !t.Playing) {
                t.recButtonClick();
            } else if (alt && ctrl && !shift) {
                // Ctrl+Alt+Insert marks the recording as an insertion when sections exist and
                // nothing is recording, then presses record either way.
                if (!t.Recording && t.cassette().SectionCount > 0) t.InsertRecording = true;
                t.recButtonClick();
            }
            break;
        case Qt::Key_Backspace:
            if (altOnly && (t.Playing || t.Recording)) t.stopButtonClick();
            break;
        case Qt::Key_P:
            if (altOnly) t.pauseButtonClick();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool left = key == Qt::Key_Left;
            if (alt && !ctrl) {
                left ? n.rewButtonMouseUp() : n.forwButtonMouseUp();
            } else if (alt && ctrl) {
                // The same combination as a registered hot key already acted.
                const int hotKey = left ? HKTransRew : HKTransFwd;
                // Group 0 registered with shift state 0 means Ctrl+Alt, the same combination, so
                // the registered hot key has already moved the transcription.
                if (m_registeredShift[0] == 0 && hotKeyActive(hotKey)) break;
                left ? t.transcriber().TranscriptionBack() : t.transcriber().TranscriptionForward();
            }
            break;
        }
        case Qt::Key_PageDown:
            if (alt) n.rewSButtonMouseUp();
            break;
        case Qt::Key_PageUp:
            if (alt) n.forwEButtonMouseUp();
            break;
        case Qt::Key_T:
            if (alt) setTranscription(!t.Transcription);
            break;
        case Qt::Key_E:
            if (alt) return KeyAction::Positioner;
            break;
        case Qt::Key_M:
            if (alt) goToSection();
            break;
        case Qt::Key_S:
            // The settings menu is offered only when the transport is not busy.
            if (alt && !t.Busy()) return KeyAction::SettingsMenu;
            break;
        case Qt::Key_Delete:
            // Alt+Delete removes the current section when its menu item is enabled and otherwise
            // all sections, but never during playback or recording.
            if (alt && !t.Playing && !t.Recording) {
                if (m_view.menu(MenuItem::DeleteSection).enabled)
                    deleteSection();
                else
                    deleteAllSections();
            }
            break;
        case Qt::Key_Up:
            if (alt) return KeyAction::VolumeUpRelease;
            break;
        case Qt::Key_Down:
            if (alt) return KeyAction::VolumeDownRelease;
            break;
        case Qt::Key_V:
            if (alt) openVolumeControl(false);
            break;
        case Qt::Key_F12:
            // F12, F1, F11 and Escape act regardless of modifiers.
            return KeyAction::ShortcutDialog;
        case Qt::Key_F1:
        case Qt::Key_F11:
            return KeyAction::Help;
        case Qt::Key_H:
            if (alt) return KeyAction::Help;
            break;
        case Qt::Key_X:
            if (alt) return KeyAction::Exit;
            break;
        case Qt::Key_Escape:
            return KeyAction::MinimizeToTray;
        default:
            break;
    }
    return KeyAction::None;
}

}  // namespace quillon
