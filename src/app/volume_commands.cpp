// The volume buttons, the volume gauge and the recording level on the sound
// server's mixer, and the desktop's volume control program.
#include <QProcess>
#include <algorithm>

#include "app/controller.h"
#include "app/program_launcher.h"
#include "sound/audio_mixer.h"

namespace quillon {

namespace {

// Interval of the held-button repeat: each timeout moves the volume one step, so holding a button
// for one second gives about 18 steps (1000 / 55).
constexpr int kVolumeRepeatMs = 55;  // Timer1

// The desktop's mixer program and its pages for the playback and the
// recording devices.
const QString kVolumeControlProgram = QStringLiteral("pavucontrol");
const QString kPlaybackPage = QStringLiteral("--tab=3");
const QString kRecordingPage = QStringLiteral("--tab=4");

}  // namespace

// Returns QProcess's own answer, true only when the program could be started; openVolumeControl
// shows its error prompt on false.
bool DetachedLauncher::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

void Controller::setUpVolume() {
    static RealTimerFactory realTimers;
    // A timer factory injected through the options wins; otherwise one function-static real
    // factory serves every call.
    TimerFactory* timers = m_options.timers ? m_options.timers : &realTimers;
    m_volumeTimer = timers->create(kVolumeRepeatMs, false);
    connect(m_volumeTimer.get(), &ProgramTimer::timeout, this, &Controller::volumeTimerTick);

    AudioMixer* mixer = m_options.mixer;
    // The library counts as ready only when a mixer exists and its master volume reads as zero or
    // more; a negative reading marks the mixer as unusable.
    m_volumeLibraryReady = mixer && mixer->outputVolume(VolumeTarget::Master) >= 0;
    m_core->settings().setVolumeLibraryReady(m_volumeLibraryReady);
    // Only the exact text "Master" selects the master control; any other value, empty included,
    // makes the wave control the target.
    m_masterTarget = m_options.store->ReadSetting(QStringLiteral("VolumeType")) == QLatin1String("Master");
    if (mixer) {
        // Changes of another program (or the server's answer to ours).
        for (auto signal : {&AudioMixer::waveVolumeChanged, &AudioMixer::masterVolumeChanged,
                            &AudioMixer::inputVolumeChanged})
            connect(mixer, signal, this, &Controller::MixerControlChange);
        connect(mixer, &AudioMixer::devicesChanged, this, &Controller::MixerControlChange);
    }
    // readOutputLevel gives -1 without a mixer or on a failed read, so the gauge starts at 0
    // rather than at a negative level.
    m_outputLevel = std::max(readOutputLevel(), 0);
    // -1 stands for an unknown input level, so the first real reading in MixerControlChange counts
    // as a change and is reported.
    m_inputLevel = mixer ? mixer->inputVolume() : -1;
    m_view.setVolumeGauge(m_outputLevel);
}

// Reads whichever control m_masterTarget selects; -1 without a mixer, otherwise the mixer's own
// reading, which may also be negative.
int Controller::readOutputLevel() const {
    if (!m_options.mixer) return -1;
    return m_options.mixer->outputVolume(m_masterTarget ? VolumeTarget::Master : VolumeTarget::Wave);
}

void Controller::volumeStep(bool up) {
    // The gauge is set before the mixer, so the display moves at once even though the mixer's
    // answer arrives later as a change signal.
    m_outputLevel = VolumeStep(m_outputLevel, up);
    m_view.setVolumeGauge(m_outputLevel);
    // Without a mixer the gauge alone moves.
    if (m_options.mixer)
        m_options.mixer->setOutputVolume(m_masterTarget ? VolumeTarget::Master : VolumeTarget::Wave,
                                         m_outputLevel);
}

void Controller::volumeButtonDown(bool up) {
    // A press while the document is busy is ignored whole: no pressed picture and no repeat timer.
    if (document().state.Busy) return;
    m_view.setVolumePicture(up, up ? QStringLiteral("VolPlusA.bmp") : QStringLiteral("VolMinusA.bmp"));
    // The sign carries the direction for every later tick: +1 raises and -1 lowers the volume.
    m_volumeHeld = up ? 1 : -1;
    m_volumeTimer->start();
}

// Release does not check Busy, so a press made before the document became busy still ends its
// repeat.
void Controller::volumeButtonUp(bool up) {
    m_view.setVolumePicture(up, up ? QStringLiteral("VolPlusM.bmp") : QStringLiteral("VolMinusM.bmp"));
    m_volumeHeld = 0;
    m_volumeTimer->stop();
}

void Controller::volumeTimerTick() {
    // A tick that arrives after release stops the timer instead of stepping.
    if (m_volumeHeld == 0) {
        m_volumeTimer->stop();
        return;
    }
    volumeStep(m_volumeHeld > 0);
}

// Runs after every mixer signal, including the echo of our own changes. A failed output read keeps
// the last level, though the gauge is still redrawn. The input level reaches the settings session
// only when it differs from the stored one.
void Controller::MixerControlChange() {
    const int output = readOutputLevel();
    if (output >= 0) m_outputLevel = output;
    m_view.setVolumeGauge(m_outputLevel);
    const int input = m_options.mixer ? m_options.mixer->inputVolume() : -1;
    if (input >= 0 && input != m_inputLevel) {
        m_inputLevel = input;
        if (m_settingsSession && m_settingsSession->inputLevelChanged)
            m_settingsSession->inputLevelChanged(input);
    }
}

// The choice goes into the settings values, then the gauge follows the new control; if it cannot
// be read, the previous level stays shown.
void Controller::switchVolumeTarget(bool master) {
    m_masterTarget = master;
    m_core->settings().values().masterVolume = master;
    const int level = readOutputLevel();
    if (level >= 0) m_outputLevel = level;
    m_view.setVolumeGauge(m_outputLevel);
}

void Controller::setInputLevel(int level) {
    // Storing the level before the mixer call makes the mixer's echoing inputVolumeChanged equal
    // to m_inputLevel, so MixerControlChange does not report it back to the settings session.
    m_inputLevel = level;
    if (m_options.mixer) m_options.mixer->setInputVolume(level);
}

void Controller::openVolumeControl(bool recording) {
    static DetachedLauncher detached;
    // An injected launcher wins; otherwise a function-static launcher starts the real program.
    ProgramLauncher& launcher = m_launcher ? *m_launcher : detached;
    // The one argument picks the recording or the playback page of the program; when it starts,
    // nothing else happens.
    if (launcher.startDetached(kVolumeControlProgram, {recording ? kRecordingPage : kPlaybackPage})) return;
    m_options.prompts->show({messages()[0],
                             QStringLiteral("The volume control could not be started. Install "
                                            "\"pavucontrol\" (PulseAudio Volume Control) to set the "
                                            "playback and recording volumes."),
                             MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
}

}  // namespace quillon
