// The mixer on libpulse: "master" is the default sink's volume, "wave" the
// volume of the program's own playback streams (found by the program's
// application id, so that qlntool reaches those of a running Quillon), and
// the recording level is the default source's volume. 100 % on the server's
// scale is 65535 here; louder settings read as 65535.
#pragma once

#include <memory>

#include "sound/audio_mixer.h"

#include <pulse/volume.h>

namespace quillon {

class PulseConnection;

pa_volume_t PulseVolume(int level);
int LevelOfPulseVolume(pa_volume_t volume);

class PulseMixer : public AudioMixer {
    Q_OBJECT
public:
    PulseMixer();
    ~PulseMixer() override;

    int outputVolume(VolumeTarget target) override;
    bool setOutputVolume(VolumeTarget target, int level) override;
    int inputVolume() override;
    bool setInputVolume(int level) override;
    QString outputDeviceName() override;
    QString inputDeviceName() override;

private:
    bool connected();
    void onEvents(int bits);
    void refresh();
    // With a connection.
    int readMaster();
    int readWave();
    int readInput();

    std::shared_ptr<PulseConnection> m_connection;
    quint64 m_link = 0;
    // What was last reported, so that each change is reported once.
    int m_master = -1, m_wave = -1, m_input = -1;
    QString m_outputName, m_inputName;
};

}  // namespace quillon
