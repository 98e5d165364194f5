/*
 * Simulated sound input and output driven by a SimulatedClock: while open, each device listens to
 * the clock's advanced signal and turns the time passed since open or restart into a frame count.
 * The input makes those frames from an InputSignal (silence, a sine tone or a converted WAV file),
 * lets captureReady hand them to the queued blocks, and drops the oldest beyond its buffer limit.
 * The output pulls that many bytes from the queue and writes them to a WAV file, converted when
 * the format differs from the first open, and can keep them per session.
 */
#include "sound/simulated_wave_device.h"

#include <QMetaMethod>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillon {

// ---------------------------------------------------------------------------
// Samples as floats in [-1, 1)

namespace {

// Maps [-1, 1) to unsigned 8-bit around 128 or to signed little-endian 16-bit, rounding and
// clamping: v = -1 gives 0 or -32768, v = 0 gives 128 or 0, and values near 1 clamp to 255 or
// 32767.
void encodeSample(float v, int bits, char* p) {
    if (bits == 8) {
        *p = static_cast<char>(std::clamp(std::lround(v * 128.0f + 128.0f), 0L, 255L));
    } else {
        qToLittleEndian<qint16>(static_cast<qint16>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L)),
                                p);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// What the simulated input hears, in the device's format, frame after frame.

class InputSignal {
public:
    virtual ~InputSignal() = default;
    virtual void read(char* dst, qint64 frames) = 0;
    virtual void skip(qint64 frames) = 0;
};

namespace {

class SilenceSignal : public InputSignal {
public:
    explicit SilenceSignal(const WaveFormat& f) : m_format(f) {}
    void read(char* dst, qint64 frames) override {
        // 8-bit PCM is unsigned, so its silence is the midpoint 0x80; 16-bit silence is zero.
        std::fill_n(dst, frames * m_format.blockAlign(), m_format.bitsPerSample == 8 ? char(0x80) : char(0));
    }
    void skip(qint64) override {}

private:
    WaveFormat m_format;
};

class ToneSignal : public InputSignal {
public:
    ToneSignal(const WaveFormat& f, double hz, double amplitude)
        : m_format(f), m_hz(hz), m_amplitude(amplitude) {}
    void read(char* dst, qint64 frames) override {
        const int bytesPerSample = m_format.bitsPerSample / 8;
        for (qint64 i = 0; i < frames; ++i, ++m_index) {
            // The phase from the absolute frame index keeps long tones exact.
            const double cycles = std::fmod(double(m_index) * m_hz / m_format.sampleRate, 1.0);
            // For 440 Hz at 8000 Hz, frame 10 lies 0.55 cycles in, so v is the amplitude times
            // sin(1.1 pi); every channel gets the same value.
            const auto v = static_cast<float>(m_amplitude * std::sin(2 * std::numbers::pi * cycles));
            for (int c = 0; c < m_format.channels; ++c)
                encodeSample(v, m_format.bitsPerSample, dst + c * bytesPerSample);
            dst += m_format.blockAlign();
        }
    }
    // Skipping only moves the frame index, so the tone resumes in phase with the time skipped.
    void skip(qint64 frames) override { m_index += frames; }

private:
    WaveFormat m_format;
    double m_hz, m_amplitude;
    qint64 m_index = 0;
};

// A WAV file, converted to the device's format as one stream. The converter
// holds back its delay's worth of output, so the file is read as far ahead as
// the frames asked for need; at the file's end the held-back tail follows,
// then silence.
class WavSignal : public InputSignal {
public:
    WavSignal(const WaveFormat& f, std::unique_ptr<WavReader> file) : m_format(f), m_file(std::move(file)) {}
    bool open() { return m_converter.open(m_file->format(), m_format); }

    void read(char* dst, qint64 frames) override {
        const int align = m_format.blockAlign();
        const qint64 want = frames * align;
        // Reads file chunks until enough converted bytes wait; the file's end or a failed
        // conversion finishes the converter, so its held-back tail joins m_ready.
        while (waiting() < want && !m_finished) {
            const int fileAlign = m_file->format().blockAlign();
            m_chunk.resize(static_cast<size_t>(16384 - 16384 % fileAlign));
            const qint64 n = m_file->read(m_chunk.data(), static_cast<qint64>(m_chunk.size()));
            if (n <= 0 || !m_converter.convert(m_chunk.data(), n, m_ready)) {
                m_converter.finish(m_ready);
                m_finished = true;
            }
        }
        // Whatever the converter could not supply is filled with silence.
        const qint64 have = std::min(want, waiting());
        std::copy_n(m_ready.data() + m_readAt, have, dst);
        m_readAt += static_cast<size_t>(have);
        SilenceSignal(m_format).read(dst + have, (want - have) / align);
        // Counts the frames asked for, silence included, so a later skip maps to the right place
        // in the file.
        m_position += frames;
        compact();
    }

    void skip(qint64 frames) override {
        const int align = m_format.blockAlign();
        m_position += frames;
        if (frames * align <= waiting()) {
            m_readAt += static_cast<size_t>(frames * align);
            compact();
            return;
        }
        // Past what is converted: a new stream starts where the skip lands.
        m_ready.clear();
        m_readAt = 0;
        m_converter.reset();
        // The device position scaled by the rate ratio: 48000 frames at a 48000 Hz device in a
        // 44100 Hz file land on source frame 44100.
        const qint64 sourceFrame = m_position * m_file->format().sampleRate / m_format.sampleRate;
        // At or past the file's end, or when the seek fails, reads give silence from here on.
        m_finished = sourceFrame >= m_file->frames() || !m_file->seekFrame(sourceFrame);
    }

private:
    qint64 waiting() const { return static_cast<qint64>(m_ready.size() - m_readAt); }
    // Erases the taken prefix only once it is at least half of m_ready, so a read does not shift
    // the buffer each time.
    void compact() {
        if (m_readAt < m_ready.size() / 2) return;
        m_ready.erase(m_ready.begin(), m_ready.begin() + static_cast<std::ptrdiff_t>(m_readAt));
        m_readAt = 0;
    }

    WaveFormat m_format;
    std::unique_ptr<WavReader> m_file;
    PcmConverter m_converter;
    std::vector<char> m_chunk;  // scratch: bytes read from the file
    std::vector<char> m_ready;  // converted, from m_readAt on not yet taken
    size_t m_readAt = 0;
    qint64 m_position = 0;    // frames taken or skipped since the start
    bool m_finished = false;  // the file is read to its end and the converter emptied
};

// Empty or "silence" selects silence, "tone:<Hz>[:<amplitude>]" a tone (amplitude clamped to [0,
// 1], default 0.5, so "tone:440:2" plays at 1.0), anything else a WAV path; null for a bad tone
// spec or an unreadable or unconvertible file.
std::unique_ptr<InputSignal> makeSignal(const QString& input, const WaveFormat& format) {
    if (input.isEmpty() || input == QLatin1String("silence")) return std::make_unique<SilenceSignal>(format);
    if (input.startsWith(QLatin1String("tone:"))) {
        const QStringList parts = input.mid(5).split(QLatin1Char(':'));
        bool ok = false;
        const double hz = parts.value(0).toDouble(&ok);
        if (!ok || hz <= 0) return nullptr;
        double amplitude = 0.5;
        if (parts.size() > 1) amplitude = std::clamp(parts[1].toDouble(&ok), 0.0, 1.0);
        if (!ok) return nullptr;
        return std::make_unique<ToneSignal>(format, hz, amplitude);
    }
    auto file = std::make_unique<WavReader>();
    if (!file->open(input)) return nullptr;
    auto signal = std::make_unique<WavSignal>(format, std::move(file));
    if (!signal->open()) return nullptr;
    return signal;
}

// Truncates: 15000 us at 44100 Hz is 661 frames, not 661.5.
qint64 framesAt(qint64 us, int rate) {
    return us * rate / 1000000;
}

MmResult resultFromEnv(const char* name) {
    // An unset or non-numeric variable reads as 0; the integer is taken as the result code as is.
    const int code = qEnvironmentVariableIntValue(name);
    return static_cast<MmResult>(code);
}

}  // namespace

// ---------------------------------------------------------------------------

RealTimeClock::RealTimeClock(double speed) : m_speed(speed > 0 ? speed : 1.0) {
    m_elapsed.start();
    // The tick runs only while advanced has a receiver (see connectNotify and disconnectNotify).
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SimulatedClock::advanced);
}

qint64 RealTimeClock::nowUs() const {
    // Nanoseconds to microseconds, scaled by speed: at speed 2 one real second reads as 2000000
    // us.
    return static_cast<qint64>(m_elapsed.nsecsElapsed() / 1000 * m_speed);
}

void RealTimeClock::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&SimulatedClock::advanced) && !m_timer.isActive()) m_timer.start();
}

void RealTimeClock::disconnectNotify(const QMetaMethod& signal) {
    // An invalid signal means a disconnect from every signal; either way the timer stops only once
    // advanced has no receivers left.
    if ((!signal.isValid() || signal == QMetaMethod::fromSignal(&SimulatedClock::advanced)) &&
        receivers(SIGNAL(advanced())) == 0)
        m_timer.stop();
}

void ManualClock::advanceUs(qint64 us) {
    // Negative steps count as zero, so time never runs backward; advanced is emitted even for a
    // zero step.
    m_nowUs += std::max<qint64>(us, 0);
    emit advanced();
}

SimulatedAudioConfig SimulatedAudioConfig::fromEnvironment() {
    SimulatedAudioConfig c;
    // Only a set variable replaces the default, so an unset one keeps silence.
    if (qEnvironmentVariableIsSet("QUILLON_AUDIO_INPUT"))
        c.input = qEnvironmentVariable("QUILLON_AUDIO_INPUT");
    c.output = qEnvironmentVariable("QUILLON_AUDIO_OUTPUT");
    // Base 0 takes a 0x prefix as hexadecimal; an unparsable value gives 0, which means every
    // format.
    c.inputFormats = qEnvironmentVariable("QUILLON_AUDIO_INPUT_FORMATS").toUInt(nullptr, 0);
    c.inputError = resultFromEnv("QUILLON_AUDIO_INPUT_ERROR");
    c.outputError = resultFromEnv("QUILLON_AUDIO_OUTPUT_ERROR");
    bool ok = false;
    const double speed = qEnvironmentVariable("QUILLON_AUDIO_SPEED").toDouble(&ok);
    if (ok && speed > 0) c.speed = speed;
    return c;
}

namespace {

std::shared_ptr<SimulatedClock> clockOf(const SimulatedAudioConfig& c) {
    // A configured clock is shared by every device made from the configuration; otherwise each
    // device gets its own real-time clock.
    if (c.clock) return c.clock;
    return std::make_shared<RealTimeClock>(c.speed);
}

}  // namespace

// ---------------------------------------------------------------------------

SimulatedWaveIn::SimulatedWaveIn(SimulatedAudioConfig config)
    : m_config(std::move(config)), m_clock(clockOf(m_config)) {}

SimulatedWaveIn::~SimulatedWaveIn() {
    closeAbandoningBlocks();
}

quint32 SimulatedWaveIn::supportedFormats() const {
    return m_config.inputFormats ? m_config.inputFormats & kAllStandardFormats : kAllStandardFormats;
}

MmResult SimulatedWaveIn::openBackend(const WaveFormat& format) {
    // The configured error comes before any format check.
    if (m_config.inputError != MmResult::NoError) return m_config.inputError;
    if (m_config.inputFormats && !(StandardFormatFlag(format) & m_config.inputFormats))
        return MmResult::BadFormat;
    m_signal = makeSignal(m_config.input, format);
    if (!m_signal) return MmResult::BadDeviceId;
    m_openFormat = format;
    // waitingFrames measures capture time from here.
    m_openedUs = m_clock->nowUs();
    m_framesTaken = 0;
    m_partial.clear();
    // The clock is the connection's context and closeBackend disconnects it, so ticks stop
    // reaching the device after close.
    m_tick = QObject::connect(m_clock.get(), &SimulatedClock::advanced, m_clock.get(), [this] {
        captureReady();        // the queued blocks take the oldest audio first
        enforceBufferLimit();  // the rest waits in a buffer of limited size
    });
    return MmResult::NoError;
}

void SimulatedWaveIn::closeBackend() {
    QObject::disconnect(m_tick);
    m_signal.reset();
}

qint64 SimulatedWaveIn::waitingFrames() const {
    if (!m_signal) return 0;
    // Frames captured since open by the clock minus those already produced: 0.5 s after open at
    // 8000 Hz with 1000 taken, 3000 wait.
    return framesAt(m_clock->nowUs() - m_openedUs, m_openFormat.sampleRate) - m_framesTaken;
}

void SimulatedWaveIn::enforceBufferLimit() {
    const qint64 waiting = waitingFrames();
    // The byte limit in whole frames, at least one: the default 4 MiB with 4-byte frames holds
    // 1048576 frames, about 23.8 s at 44100 Hz.
    const qint64 limit = std::max<qint64>(m_config.inputBufferBytes / m_openFormat.blockAlign(), 1);
    if (waiting <= limit) return;
    // The buffer overflowed while nobody took the audio: the oldest is lost.
    m_signal->skip(waiting - limit);
    m_dropped += (waiting - limit) * m_openFormat.blockAlign();
    // Counting the dropped frames as taken leaves exactly the limit waiting.
    m_framesTaken += waiting - limit;
}

qint64 SimulatedWaveIn::readBackend(char* dst, qint64 max) {
    qint64 got = std::min<qint64>(max, m_partial.size());
    std::copy_n(m_partial.constData(), got, dst);
    m_partial.remove(0, got);
    const int align = m_openFormat.blockAlign();
    // Enough whole frames to cover the rest of max, rounded up, but no more than are waiting: max
    // 10 with 4-byte frames asks for 3 frames, 12 bytes.
    const qint64 frames = std::min(waitingFrames(), (max - got + align - 1) / align);
    if (frames <= 0) return got;
    QByteArray buffer(frames * align, Qt::Uninitialized);
    m_signal->read(buffer.data(), frames);
    m_framesTaken += frames;
    const qint64 n = std::min<qint64>(max - got, buffer.size());
    std::copy_n(buffer.constData(), n, dst + got);
    // The bytes past max, 2 in that example, go out first at the next call.
    m_partial.append(buffer.constData() + n, buffer.size() - n);
    return got + n;
}

void SimulatedWaveIn::discardBackend() {
    m_partial.clear();
    const qint64 frames = waitingFrames();
    // The signal skips ahead with the count, so capture continues from the present moment.
    m_signal->skip(frames);
    m_framesTaken += frames;
}

// ---------------------------------------------------------------------------

SimulatedWaveOut::SimulatedWaveOut(SimulatedAudioConfig config)
    : m_config(std::move(config)), m_clock(clockOf(m_config)) {}

SimulatedWaveOut::~SimulatedWaveOut() {
    closeAbandoningBlocks();
    // What was played is kept: the file ends here.
    if (m_file.isOpen()) m_file.finish();
}

MmResult SimulatedWaveOut::openBackend(const WaveFormat& format) {
    if (m_config.outputError != MmResult::NoError) return m_config.outputError;
    // The file is made only on the first open; later opens keep writing to it in the first open's
    // format.
    if (!m_config.output.isEmpty() && !m_file.isOpen()) {
        if (!m_file.create(m_config.output, format)) return MmResult::BadDeviceId;
        m_fileFormat = format;
    }
    // Fails when a format other than the file's gets no converter.
    if (!startSession(format)) return MmResult::BadFormat;
    m_played = 0;
    m_tick = QObject::connect(m_clock.get(), &SimulatedClock::advanced, m_clock.get(), [this] {
        // While paused the tick plays nothing; restartBackend then moves the reference so the
        // paused time is not played.
        if (!isPaused()) playUntilNow();
    });
    return MmResult::NoError;
}

void SimulatedWaveOut::closeBackend() {
    // Plays what was due before the tick is cut; the header is rewritten so the file is readable
    // before the destructor finishes it.
    if (!isPaused()) playUntilNow();
    QObject::disconnect(m_tick);
    endSession();
    m_file.updateHeader();
}

bool SimulatedWaveOut::startSession(const WaveFormat& format) {
    // A converter is needed only when a file is open and this format differs from the file's.
    if (m_file.isOpen() && !(m_fileFormat == format) && !m_toFile.open(format, m_fileFormat)) return false;
    if (m_config.keepPlayed) m_sessions.push_back({format, {}});
    m_openFormat = format;
    m_refUs = m_clock->nowUs();
    m_framesSince = 0;
    return true;
}

void SimulatedWaveOut::endSession() {
    // The converter's held-back tail belongs to the session that ends.
    if (m_toFile.isOpen()) {
        m_converted.clear();
        m_toFile.finish(m_converted);
        m_file.write(m_converted.data(), static_cast<qint64>(m_converted.size()));
        // Closed, so the next startSession decides afresh whether one is needed.
        m_toFile.close();
    }
}

MmResult SimulatedWaveOut::rateBackend(int rate) {
    if (!m_config.rateInPlace) return MmResult::NotSupported;
    if (!isPaused()) playUntilNow();  // what played so far played at the old rate
    endSession();
    WaveFormat format = m_openFormat;
    // Only the rate changes; channels and bits stay, and m_played carries on across the change.
    format.sampleRate = rate;
    return startSession(format) ? MmResult::NoError : MmResult::BadFormat;
}

void SimulatedWaveOut::pauseBackend() {
    playUntilNow();
}

void SimulatedWaveOut::restartBackend() {
    // Measuring from now leaves the paused time out.
    m_refUs = m_clock->nowUs();
    m_framesSince = 0;
}

void SimulatedWaveOut::resetBackend() {
    if (!isPaused()) playUntilNow();
    m_refUs = m_clock->nowUs();
    m_framesSince = 0;
    // The played count starts over after a reset, after what was due has played.
    m_played = 0;
}

void SimulatedWaveOut::playUntilNow() {
    // Time without queued audio passes unplayed, as on a real device.
    const qint64 due = framesAt(m_clock->nowUs() - m_refUs, m_openFormat.sampleRate);
    // Bytes of time newly due: 20 ms at 8000 Hz mono 8-bit is 160 bytes.
    qint64 bytes = (due - m_framesSince) * m_openFormat.blockAlign();
    // Advanced before pulling, so time the queue cannot fill is not owed later: with only 100 of
    // those 160 bytes queued, the other 60 pass unplayed.
    m_framesSince = due;
    char buffer[16384];
    while (bytes > 0) {
        const qint64 n = pull(buffer, std::min<qint64>(bytes, sizeof buffer));
        if (n <= 0) break;
        consume(buffer, n);
        m_played += n;
        bytes -= n;
    }
    // Reported on every call, even when nothing played.
    playedAdvanced();
}

void SimulatedWaveOut::consume(const char* data, qint64 bytes) {
    // Kept in the session's own format, before any conversion for the file.
    if (m_config.keepPlayed && !m_sessions.empty()) m_sessions.back().bytes.append(data, bytes);
    if (!m_file.isOpen()) return;
    if (!m_toFile.isOpen()) {
        m_file.write(data, bytes);
        return;
    }
    m_converted.clear();
    m_toFile.convert(data, bytes, m_converted);
    m_file.write(m_converted.data(), static_cast<qint64>(m_converted.size()));
}

}  // namespace quillon
