// The system's volume controls, as the volume buttons, the volume gauge and
// the recording-level slider use them. Levels run from 0 to 65535; -1 stands
// for a level that could not be read.
//
// Changes, the program's own or another program's, are reported once each
// through the signals, on the main thread: the program's output volume
// ("wave"), the default output's volume or the default output itself
// ("master"), and the recording level of the default input.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "sound/audio_devices.h"

namespace quillon {

enum class VolumeTarget {
    Master,  // the default output device
    Wave,    // the program's own playback
};

constexpr int kMaxVolume = 65535;
// One press of a volume button.
constexpr int kVolumeStep = 4000;

// The level after one step up or down, kept within 0..65535.
int VolumeStep(int level, bool up);
// Levels as whole percentages and back.
int VolumePercent(int level);
int VolumeFromPercent(int percent);

class AudioMixer : public QObject {
    Q_OBJECT
public:
    virtual int outputVolume(VolumeTarget target) = 0;
    virtual bool setOutputVolume(VolumeTarget target, int level) = 0;
    virtual int inputVolume() = 0;
    virtual bool setInputVolume(int level) = 0;
    // Descriptions of the default output and input, for captions.
    virtual QString outputDeviceName() = 0;
    virtual QString inputDeviceName() = 0;

signals:
    void waveVolumeChanged(int level);
    void masterVolumeChanged(int level);
    void inputVolumeChanged(int level);
    // The default output or input is another device now.
    void devicesChanged();
};

// Volumes kept in memory, for tests and the simulated devices. A change is
// reported after the caller returns to the event loop, as a sound server's
// notification would be.
class SimulatedMixer : public AudioMixer {
    Q_OBJECT
public:
    SimulatedMixer();

    int outputVolume(VolumeTarget target) override;
    bool setOutputVolume(VolumeTarget target, int level) override;
    int inputVolume() override;
    bool setInputVolume(int level) override;
    QString outputDeviceName() override { return m_outputName; }
    QString inputDeviceName() override { return m_inputName; }

    // Another program changes a level or the default devices.
    void changeExternally(VolumeTarget target, int level);
    void changeInputExternally(int level);
    void changeDevices(const QString& output, const QString& input);
    // Reads fail (-1) and writes are refused, as without a mixer line.
    void setAvailable(bool available) { m_available = available; }

private:
    void store(int& slot, int level, void (AudioMixer::*signal)(int));

    int m_master = 49151;
    int m_wave = kMaxVolume;
    int m_input = 49151;
    QString m_outputName = QStringLiteral("Simulated output");
    QString m_inputName = QStringLiteral("Simulated input");
    bool m_available = true;
};

std::unique_ptr<AudioMixer> CreateAudioMixer(AudioImplementation implementation);
std::unique_ptr<AudioMixer> CreateAudioMixer();

}  // namespace quillon
