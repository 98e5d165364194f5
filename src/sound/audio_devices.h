// Which sound devices the program uses: the real ones (libpulse) unless
// the environment variable QUILLON_AUDIO or the program's setting asks for the
// simulated ones.
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "sound/simulated_wave_device.h"
#include "sound/wave_device.h"

namespace quillon {

enum class AudioImplementation { Real, Simulated };

// "real" or "simulated" (case-insensitive); nothing for anything else.
std::optional<AudioImplementation> ParseAudioImplementation(const QString& text);
QString AudioImplementationName(AudioImplementation implementation);

// The program's setting; nothing leaves the choice to the environment and the default.
void SetAudioImplementationSetting(std::optional<AudioImplementation> implementation);

// QUILLON_AUDIO ("real" or "simulated") when it is set, else the setting, else Real.
AudioImplementation ChosenAudioImplementation();

// What the simulated devices play and hear; nothing goes back to the
// environment (SimulatedAudioConfig::fromEnvironment).
void SetSimulatedAudioConfig(std::optional<SimulatedAudioConfig> config);
SimulatedAudioConfig CurrentSimulatedAudioConfig();

std::unique_ptr<WaveIn> CreateWaveIn();
std::unique_ptr<WaveOut> CreateWaveOut();
std::unique_ptr<WaveIn> CreateWaveIn(AudioImplementation implementation);
std::unique_ptr<WaveOut> CreateWaveOut(AudioImplementation implementation);

struct AudioDeviceInfo {
    QString id;
    QString description;
    bool isDefault = false;
};

QList<AudioDeviceInfo> AudioInputs(AudioImplementation implementation);
QList<AudioDeviceInfo> AudioOutputs(AudioImplementation implementation);

}  // namespace quillon
