/*
 * Provides the level arithmetic the volume controls share, the in-memory SimulatedMixer, and the
 * factory that picks it or PulseMixer. SimulatedMixer's setters check availability and range, then
 * go through the same change functions used to simulate another program. Every accepted change
 * therefore passes through store(), which reports it only when the level really differs, and only
 * after control returns to the event loop.
 */
#include "sound/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "sound/pulse_mixer.h"

namespace quillon {

int VolumeStep(int level, bool up) {
    // Example: 63000 up gives 67000, clamped to 65535; 3000 down gives -1000, clamped to 0.
    return std::clamp(level + (up ? kVolumeStep : -kVolumeStep), 0, kMaxVolume);
}

int VolumePercent(int level) {
    if (level < 0) return -1;
    // Example: 32768 gives 50 (50.0008 rounded), 65535 gives 100; an unreadable -1 stays -1.
    return static_cast<int>(std::lround(level * 100.0 / kMaxVolume));
}

int VolumeFromPercent(int percent) {
    // Out-of-range percentages are clamped first, so 150 gives 65535 and -5 gives 0.
    return static_cast<int>(std::lround(std::clamp(percent, 0, 100) * kMaxVolume / 100.0));
}

// ---------------------------------------------------------------------------

SimulatedMixer::SimulatedMixer() = default;

int SimulatedMixer::outputVolume(VolumeTarget target) {
    if (!m_available) return -1;
    return target == VolumeTarget::Master ? m_master : m_wave;
}

bool SimulatedMixer::setOutputVolume(VolumeTarget target, int level) {
    if (!m_available || level < 0 || level > kMaxVolume) return false;
    changeExternally(target, level);
    return true;
}

int SimulatedMixer::inputVolume() {
    return m_available ? m_input : -1;
}

bool SimulatedMixer::setInputVolume(int level) {
    if (!m_available || level < 0 || level > kMaxVolume) return false;
    changeInputExternally(level);
    return true;
}

void SimulatedMixer::changeExternally(VolumeTarget target, int level) {
    if (target == VolumeTarget::Master)
        store(m_master, level, &AudioMixer::masterVolumeChanged);
    else
        store(m_wave, level, &AudioMixer::waveVolumeChanged);
}

void SimulatedMixer::changeInputExternally(int level) {
    store(m_input, level, &AudioMixer::inputVolumeChanged);
}

void SimulatedMixer::changeDevices(const QString& output, const QString& input) {
    m_outputName = output;
    m_inputName = input;
    // Queued like the level signals, so the names are already updated when listeners run.
    QMetaObject::invokeMethod(this, &AudioMixer::devicesChanged, Qt::QueuedConnection);
}

void SimulatedMixer::store(int& slot, int level, void (AudioMixer::*signal)(int)) {
    // An unchanged level reports nothing, so repeated writes of the same value stay silent.
    if (slot == level) return;
    slot = level;
    // The lambda captures level by value, so a later change cannot alter what this queued report
    // carries.
    QMetaObject::invokeMethod(
        this, [this, signal, level] { emit(this->*signal)(level); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------

std::unique_ptr<AudioMixer> CreateAudioMixer(AudioImplementation implementation) {
    // Any value other than Simulated gets the sound-server mixer.
    if (implementation == AudioImplementation::Simulated) return std::make_unique<SimulatedMixer>();
    return std::make_unique<PulseMixer>();
}

std::unique_ptr<AudioMixer> CreateAudioMixer() {
    return CreateAudioMixer(ChosenAudioImplementation());
}

}  // namespace quillon
