// Sound devices without sound hardware, for tests and headless use: the input
// captures a WAV file, a generated tone or silence; the output plays into a
// WAV file. Both run on a clock that follows real time (optionally faster) or
// stands still until a test advances it, so that recording and playback logic
// can be driven deterministically.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "sound/pcm_converter.h"
#include "sound/wav_file.h"
#include "sound/wave_queue.h"

namespace quillon {

class SimulatedClock : public QObject {
    Q_OBJECT
public:
    virtual qint64 nowUs() const = 0;

signals:
    // Time has moved on; the devices catch up with it.
    void advanced();
};

// Follows the monotonic system clock, speed times as fast; ticks every 10 ms
// while a device listens.
class RealTimeClock : public SimulatedClock {
    Q_OBJECT
public:
    explicit RealTimeClock(double speed = 1.0);
    qint64 nowUs() const override;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    double m_speed;
};

// Stands still until advance(); the devices react inside advance(), their
// notifications arrive with the next round of the event loop.
class ManualClock : public SimulatedClock {
    Q_OBJECT
public:
    qint64 nowUs() const override { return m_nowUs; }
    void advanceUs(qint64 us);
    void advanceMs(qint64 ms) { advanceUs(ms * 1000); }

private:
    qint64 m_nowUs = 0;
};

struct SimulatedAudioConfig {
    // What the input hears: a WAV file, "tone:<Hz>[:<amplitude 0..1>]" or
    // "silence". A WAV file in another format is converted; after its end the
    // input hears silence.
    QString input = QStringLiteral("silence");
    // The WAV file that receives what the output plays, in the format of the
    // first open (later opens in other formats are converted); empty: none.
    QString output;
    // Standard formats the input accepts (WAVE_FORMAT_* flags); 0: every valid format.
    quint32 inputFormats = 0;
    // Anything but NoError: open() fails with it, as a missing or busy device would.
    MmResult inputError = MmResult::NoError;
    MmResult outputError = MmResult::NoError;
    // Null: a real-time clock running speed times as fast as real time.
    std::shared_ptr<SimulatedClock> clock;
    double speed = 1.0;
    // Captured audio the input keeps while no block is free, as a sound
    // server does; beyond it the oldest audio is dropped.
    qint64 inputBufferBytes = 4 * 1024 * 1024;
    // The output keeps everything it played in memory (see SimulatedWaveOut::played).
    bool keepPlayed = false;
    // The output changes its rate in place; false: it refuses, as a device
    // that must be reopened does.
    bool rateInPlace = true;

    // QUILLON_AUDIO_INPUT, QUILLON_AUDIO_OUTPUT, QUILLON_AUDIO_INPUT_FORMATS
    // (flags, 0x prefix for hexadecimal), QUILLON_AUDIO_INPUT_ERROR and
    // QUILLON_AUDIO_OUTPUT_ERROR (result codes), QUILLON_AUDIO_SPEED.
    static SimulatedAudioConfig fromEnvironment();
};

class InputSignal;

class SimulatedWaveIn : public QueuedWaveIn {
public:
    explicit SimulatedWaveIn(SimulatedAudioConfig config);
    ~SimulatedWaveIn() override;

    quint32 supportedFormats() const override;
    SimulatedClock* clock() const { return m_clock.get(); }
    // Captured bytes lost because the blocks were not given back in time.
    qint64 droppedBytes() const { return m_dropped; }

protected:
    MmResult openBackend(const WaveFormat& format) override;
    void closeBackend() override;
    qint64 readBackend(char* dst, qint64 max) override;
    void discardBackend() override;

private:
    qint64 waitingFrames() const;
    void enforceBufferLimit();

    SimulatedAudioConfig m_config;
    std::shared_ptr<SimulatedClock> m_clock;
    QMetaObject::Connection m_tick;
    std::unique_ptr<InputSignal> m_signal;
    WaveFormat m_openFormat;
    qint64 m_openedUs = 0;
    qint64 m_framesTaken = 0;  // frames generated (delivered, discarded or dropped) since open
    qint64 m_dropped = 0;
    QByteArray m_partial;  // rest of a frame split between two blocks
};

class SimulatedWaveOut : public QueuedWaveOut {
public:
    explicit SimulatedWaveOut(SimulatedAudioConfig config);
    ~SimulatedWaveOut() override;

    struct Session {
        WaveFormat format;
        QByteArray bytes;
    };
    // What each open, and each rate change in place, played, when the
    // configuration keeps it.
    const std::vector<Session>& played() const { return m_sessions; }
    SimulatedClock* clock() const { return m_clock.get(); }

protected:
    MmResult openBackend(const WaveFormat& format) override;
    void closeBackend() override;
    void dataQueued() override {}
    void pauseBackend() override;
    void restartBackend() override;
    void resetBackend() override;
    MmResult rateBackend(int rate) override;
    qint64 playedBackend() const override { return m_played; }

private:
    bool startSession(const WaveFormat& format);
    void endSession();
    void playUntilNow();
    void consume(const char* data, qint64 bytes);

    SimulatedAudioConfig m_config;
    std::shared_ptr<SimulatedClock> m_clock;
    QMetaObject::Connection m_tick;
    WavWriter m_file;
    WaveFormat m_fileFormat;  // that of the first open
    PcmConverter m_toFile;    // open while a session plays in another format
    std::vector<char> m_converted;
    std::vector<Session> m_sessions;
    WaveFormat m_openFormat;
    qint64 m_refUs = 0;        // when playing (re)started
    qint64 m_framesSince = 0;  // frames of playing time accounted since m_refUs
    qint64 m_played = 0;
};

}  // namespace quillon
