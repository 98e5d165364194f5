/*
 * Chooses between real PulseAudio devices and simulated ones and builds the matching wave objects
 * and device lists. The QUILLON_AUDIO environment variable overrides the stored setting, and Real
 * applies when neither gives a value. The simulated configuration is the one set explicitly or,
 * when none is set, is read from the environment again on each call, so the factories and the
 * device lists follow changes made at any time.
 */
#include "sound/audio_devices.h"

#include "sound/pulse_wave_device.h"

namespace quillon {

namespace {

// An empty value means no setting was made.
std::optional<AudioImplementation> g_setting;
std::optional<SimulatedAudioConfig> g_simulated;

}  // namespace

std::optional<AudioImplementation> ParseAudioImplementation(const QString& text) {
    // Surrounding blanks and case are ignored: " Simulated " parses as Simulated, and any other
    // text gives nothing.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("real")) return AudioImplementation::Real;
    if (t == QLatin1String("simulated")) return AudioImplementation::Simulated;
    return std::nullopt;
}

QString AudioImplementationName(AudioImplementation implementation) {
    return implementation == AudioImplementation::Real ? QStringLiteral("real") : QStringLiteral("simulated");
}

void SetAudioImplementationSetting(std::optional<AudioImplementation> implementation) {
    g_setting = implementation;
}

AudioImplementation ChosenAudioImplementation() {
    // An unset or unrecognised environment value falls through to the setting.
    if (auto fromEnv = ParseAudioImplementation(qEnvironmentVariable("QUILLON_AUDIO"))) return *fromEnv;
    return g_setting.value_or(AudioImplementation::Real);
}

void SetSimulatedAudioConfig(std::optional<SimulatedAudioConfig> config) {
    g_simulated = std::move(config);
}

SimulatedAudioConfig CurrentSimulatedAudioConfig() {
    return g_simulated ? *g_simulated : SimulatedAudioConfig::fromEnvironment();
}

std::unique_ptr<WaveIn> CreateWaveIn() {
    return CreateWaveIn(ChosenAudioImplementation());
}

std::unique_ptr<WaveOut> CreateWaveOut() {
    return CreateWaveOut(ChosenAudioImplementation());
}

std::unique_ptr<WaveIn> CreateWaveIn(AudioImplementation implementation) {
    if (implementation == AudioImplementation::Simulated)
        return std::make_unique<SimulatedWaveIn>(CurrentSimulatedAudioConfig());
    return std::make_unique<PulseWaveIn>();
}

std::unique_ptr<WaveOut> CreateWaveOut(AudioImplementation implementation) {
    if (implementation == AudioImplementation::Simulated)
        return std::make_unique<SimulatedWaveOut>(CurrentSimulatedAudioConfig());
    return std::make_unique<PulseWaveOut>();
}

QList<AudioDeviceInfo> AudioInputs(AudioImplementation implementation) {
    if (implementation == AudioImplementation::Real) {
        QList<AudioDeviceInfo> inputs;
        // Passing nullptr for the output list asks PulseDeviceLists to fill only the inputs.
        PulseDeviceLists(&inputs, nullptr);
        return inputs;
    }
    const SimulatedAudioConfig c = CurrentSimulatedAudioConfig();
    // A simulated device set to fail has no entries at all, so no device can be picked.
    if (c.inputError != MmResult::NoError) return {};
    return {{QStringLiteral("simulated-input"), QStringLiteral("Simulated input (%1)").arg(c.input), true}};
}

QList<AudioDeviceInfo> AudioOutputs(AudioImplementation implementation) {
    if (implementation == AudioImplementation::Real) {
        QList<AudioDeviceInfo> outputs;
        PulseDeviceLists(nullptr, &outputs);
        return outputs;
    }
    const SimulatedAudioConfig c = CurrentSimulatedAudioConfig();
    if (c.outputError != MmResult::NoError) return {};
    // With no output path set, the listed name says the output is discarded.
    const QString target = c.output.isEmpty() ? QStringLiteral("discarded") : c.output;
    return {{QStringLiteral("simulated-output"), QStringLiteral("Simulated output (%1)").arg(target), true}};
}

}  // namespace quillon
