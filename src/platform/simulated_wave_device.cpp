/*
 * Simulates capture and playback devices against a clock, so audio timing runs without sound
 * hardware. On each advanced tick of the clock (a real-time timer or a manually advanced clock),
 * the input works out how many frames the elapsed time has produced, hands them to queued blocks
 * and drops the oldest beyond its buffer limit. The output pulls as many bytes from its queue as
 * the elapsed time has played. Input audio is silence, a sine tone or a WAV file converted to the
 * opened format. The output can write what it plays to a WAV file, converted to that file's
 * format, and can keep each session's bytes.
 */
#include "platform/simulated_wave_device.h"

#include <QMetaMethod>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillon {

// ---------------------------------------------------------------------------
// Samples as floats in [-1, 1)

namespace {

float decodeSample(const char* p, int bits) {
    // 8-bit samples are unsigned with 128 as silence, and any other size is read as 16-bit signed
    // little-endian. For example, 8-bit 0 gives -1.0, 255 gives 0.9921875, and 16-bit 16384 gives
    // 0.5.
    if (bits == 8) return (static_cast<int>(static_cast<quint8>(*p)) - 128) / 128.0f;
    return qFromLittleEndian<qint16>(p) / 32768.0f;
}

void encodeSample(float v, int bits, char* p) {
    // Rounding and clamping keep the sample in range, so 1.0 becomes 255 in 8 bits and 32767 in 16
    // bits instead of wrapping.
    if (bits == 8) {
        *p = static_cast<char>(std::clamp(std::lround(v * 128.0f + 128.0f), 0L, 255L));
    } else {
        qToLittleEndian<qint16>(static_cast<qint16>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L)),
                                p);
    }
}

}  // namespace

// Converts a stream of PCM frames to another rate (linear interpolation),
// channel count and sample size. Keeps the last frame between calls so that
// the stream is continuous across chunks.
class PcmResampler {
public:
    PcmResampler(const WaveFormat& in, const WaveFormat& out)
        : m_in(in), m_out(out), m_step(double(in.sampleRate) / out.sampleRate), m_prev(out.channels) {}

    void push(const char* data, qint64 bytes, QByteArray& out) {
        const int inAlign = m_in.blockAlign();
        // Bytes past the last whole input frame are not used.
        const qint64 frames = bytes / inAlign;
        if (frames <= 0) return;
        if (m_in == m_out) {
            out.append(data, frames * inAlign);
            return;
        }
        qint64 first = 0;
        // On the first call, the first input frame becomes m_prev and is not counted among the new
        // frames, so output starts exactly at it.
        if (!m_havePrev) {
            decodeFrame(data, m_prev.data());
            m_havePrev = true;
            first = 1;
        }
        // Positions relative to m_prev (0) and the new frames (1 .. n).
        const qint64 n = frames - first;
        std::vector<float> a(m_out.channels), b(m_out.channels);
        const int outAlign = m_out.blockAlign();
        const int bytesPerSample = m_out.bitsPerSample / 8;
        char frame[8];
        // m_pos is the output's place in input frames, with a at position i and b at i+1. With n =
        // 2 and step 0.5, m_pos takes 0, 0.5, 1 and 1.5: m_prev, halfway to frame 1, frame 1, and
        // halfway to frame 2. The loop stops at 2.
        while (m_pos < double(n)) {
            const qint64 i = static_cast<qint64>(std::floor(m_pos));
            const float frac = static_cast<float>(m_pos - double(i));
            if (i == 0)
                a = m_prev;
            else
                decodeFrame(data + (first + i - 1) * inAlign, a.data());
            decodeFrame(data + (first + i) * inAlign, b.data());
            for (int c = 0; c < m_out.channels; ++c)
                encodeSample(a[c] + (b[c] - a[c]) * frac, m_out.bitsPerSample, frame + c * bytesPerSample);
            out.append(frame, outAlign);
            m_pos += m_step;
        }
        if (n > 0) {
            // The last new frame becomes position 0 of the next call, and m_pos moves back by n (2
            // to 0 above), so the stream is continuous across chunks.
            decodeFrame(data + (first + n - 1) * inAlign, m_prev.data());
            m_pos -= double(n);
        }
    }

private:
    // One input frame in the output's channel layout.
    void decodeFrame(const char* p, float* dst) const {
        const int bytesPerSample = m_in.bitsPerSample / 8;
        // Equal counts copy channels, mono output averages all channels, and any other change puts
        // the first input channel into every output channel.
        if (m_in.channels == m_out.channels) {
            for (int c = 0; c < m_in.channels; ++c)
                dst[c] = decodeSample(p + c * bytesPerSample, m_in.bitsPerSample);
        } else if (m_out.channels == 1) {
            float sum = 0;
            for (int c = 0; c < m_in.channels; ++c)
                sum += decodeSample(p + c * bytesPerSample, m_in.bitsPerSample);
            dst[0] = sum / m_in.channels;
        } else {
            const float v = decodeSample(p, m_in.bitsPerSample);
            for (int c = 0; c < m_out.channels; ++c) dst[c] = v;
        }
    }

    WaveFormat m_in, m_out;
    double m_step;
    double m_pos = 0;
    std::vector<float> m_prev;
    bool m_havePrev = false;
};

// ---------------------------------------------------------------------------
// What the simulated input hears, in the device's format, frame after frame.

class InputSignal {
public:
    virtual ~InputSignal() = default;
    // read fills exactly frames frames at dst. skip moves the signal on as if those frames had
    // been read, for audio that was lost or discarded.
    virtual void read(char* dst, qint64 frames) = 0;
    virtual void skip(qint64 frames) = 0;
};

namespace {

class SilenceSignal : public InputSignal {
public:
    explicit SilenceSignal(const WaveFormat& f) : m_format(f) {}
    void read(char* dst, qint64 frames) override {
        // Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit.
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
            const auto v = static_cast<float>(m_amplitude * std::sin(2 * std::numbers::pi * cycles));
            // Every channel gets the same sample.
            for (int c = 0; c < m_format.channels; ++c)
                encodeSample(v, m_format.bitsPerSample, dst + c * bytesPerSample);
            dst += m_format.blockAlign();
        }
    }
    void skip(qint64 frames) override { m_index += frames; }

private:
    WaveFormat m_format;
    double m_hz, m_amplitude;
    qint64 m_index = 0;
};

class WavSignal : public InputSignal {
public:
    WavSignal(const WaveFormat& f, std::unique_ptr<WavReader> file)
        : m_format(f), m_file(std::move(file)), m_resampler(m_file->format(), f) {}

    void read(char* dst, qint64 frames) override {
        const qint64 want = frames * m_format.blockAlign();
        while (m_ready.size() < want && !m_atEnd) {
            // The chunk is a whole number of the file's frames, 16384 rounded down: 16380 bytes
            // for 6-byte frames.
            QByteArray chunk(16384 - 16384 % m_file->format().blockAlign(), Qt::Uninitialized);
            const qint64 n = m_file->read(chunk.data(), chunk.size());
            if (n <= 0) {
                m_atEnd = true;
                break;
            }
            m_resampler.push(chunk.constData(), n, m_ready);
        }
        // Once the file has ended, the rest of the request is filled with silence, so read always
        // delivers all frames asked for.
        const qint64 have = std::min<qint64>(want, m_ready.size());
        std::copy_n(m_ready.constData(), have, dst);
        m_ready.remove(0, have);
        SilenceSignal(m_format).read(dst + have, (want - have) / m_format.blockAlign());
    }

    void skip(qint64 frames) override {
        // Close enough for skipped audio: the resampler restarts at the new place.
        const qint64 buffered = m_ready.size() / m_format.blockAlign();
        if (frames <= buffered) {
            m_ready.remove(0, frames * m_format.blockAlign());
            return;
        }
        m_ready.clear();
        m_sourcePos += frames;
        // The count is converted to the file's rate: 44100 frames at 44100 Hz out become frame
        // 22050 of a 22050 Hz file.
        const qint64 sourceFrame =
            static_cast<qint64>(double(m_sourcePos) * m_file->format().sampleRate / m_format.sampleRate);
        // Past the file's end, the signal stays at its end and reads give silence.
        m_atEnd = sourceFrame >= m_file->frames();
        m_file->seekFrame(sourceFrame);
        // A fresh resampler starts at the new place with no previous frame carried over.
        m_resampler = PcmResampler(m_file->format(), m_format);
    }

private:
    WaveFormat m_format;
    std::unique_ptr<WavReader> m_file;
    PcmResampler m_resampler;
    QByteArray m_ready;
    qint64 m_sourcePos = 0;  // output frames skipped, to place the file after a skip
    bool m_atEnd = false;
};

std::unique_ptr<InputSignal> makeSignal(const QString& input, const WaveFormat& format) {
    // Empty or "silence" gives silence. "tone:HZ" or "tone:HZ:AMPLITUDE" gives a tone whose
    // amplitude defaults to 0.5 and is clamped to [0, 1], so "tone:440:2" plays at 1. Anything
    // else is a WAV path. A bad frequency or amplitude, or a file that cannot be opened, gives
    // null.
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
    return std::make_unique<WavSignal>(format, std::move(file));
}

qint64 framesAt(qint64 us, int rate) {
    // Whole frames produced in us microseconds, rounded down by multiplying before dividing: 1500
    // us at 44100 Hz give 66.
    return us * rate / 1000000;
}

MmResult resultFromEnv(const char* name) {
    // A variable that is unset or not a number reads as 0.
    const int code = qEnvironmentVariableIntValue(name);
    return static_cast<MmResult>(code);
}

}  // namespace

// ---------------------------------------------------------------------------

RealTimeClock::RealTimeClock(double speed) : m_speed(speed > 0 ? speed : 1.0) {
    m_elapsed.start();
    // m_speed falls back to 1 unless it is positive. The 10 ms timer runs only while something is
    // connected to advanced.
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SimulatedClock::advanced);
}

qint64 RealTimeClock::nowUs() const {
    // Real time scaled by the speed: at speed 2, one real second reads as 2000000 us.
    return static_cast<qint64>(m_elapsed.nsecsElapsed() / 1000 * m_speed);
}

void RealTimeClock::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&SimulatedClock::advanced) && !m_timer.isActive()) m_timer.start();
}

void RealTimeClock::disconnectNotify(const QMetaMethod& signal) {
    // An invalid signal stands for a disconnect from every signal, so it is checked too. The timer
    // stops only once advanced has no receivers left.
    if ((!signal.isValid() || signal == QMetaMethod::fromSignal(&SimulatedClock::advanced)) &&
        receivers(SIGNAL(advanced())) == 0)
        m_timer.stop();
}

void ManualClock::advanceUs(qint64 us) {
    // Negative steps are ignored, so the manual clock never goes back, but advanced is emitted
    // either way.
    m_nowUs += std::max<qint64>(us, 0);
    emit advanced();
}

SimulatedAudioConfig SimulatedAudioConfig::fromEnvironment() {
    SimulatedAudioConfig c;
    // The default input stays unless the variable is set, even when it is set to an empty value.
    if (qEnvironmentVariableIsSet("QUILLON_AUDIO_INPUT"))
        c.input = qEnvironmentVariable("QUILLON_AUDIO_INPUT");
    c.output = qEnvironmentVariable("QUILLON_AUDIO_OUTPUT");
    // Base 0 accepts decimal, 0x hex or leading-0 octal. An unset or invalid value gives 0, which
    // supportedFormats treats as no restriction.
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
    // Input and output given the same clock share it; otherwise each makes its own real-time clock
    // at the configured speed.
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
    // A nonzero mask is limited to the standard formats; zero offers all of them.
    return m_config.inputFormats ? m_config.inputFormats & kAllStandardFormats : kAllStandardFormats;
}

MmResult SimulatedWaveIn::openBackend(const WaveFormat& format) {
    if (m_config.inputError != MmResult::NoError) return m_config.inputError;
    if (m_config.inputFormats && !(StandardFormatFlag(format) & m_config.inputFormats))
        return MmResult::BadFormat;
    m_signal = makeSignal(m_config.input, format);
    if (!m_signal) return MmResult::BadDeviceId;
    m_openFormat = format;
    // Time counts from open: waitingFrames is the frames produced since m_openedUs minus those
    // already taken or dropped.
    m_openedUs = m_clock->nowUs();
    m_framesTaken = 0;
    m_partial.clear();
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
    return framesAt(m_clock->nowUs() - m_openedUs, m_openFormat.sampleRate) - m_framesTaken;
}

void SimulatedWaveIn::enforceBufferLimit() {
    const qint64 waiting = waitingFrames();
    // The limit is at least one frame. With 8192 bytes and 4-byte frames it is 2048 frames, so
    // 3000 waiting frames lose 952, which are counted as dropped bytes.
    const qint64 limit = std::max<qint64>(m_config.inputBufferBytes / m_openFormat.blockAlign(), 1);
    if (waiting <= limit) return;
    // The buffer overflowed while nobody took the audio: the oldest is lost.
    m_signal->skip(waiting - limit);
    m_dropped += (waiting - limit) * m_openFormat.blockAlign();
    m_framesTaken += waiting - limit;
}

qint64 SimulatedWaveIn::readBackend(char* dst, qint64 max) {
    // Bytes left over from a frame split by the previous call come first.
    qint64 got = std::min<qint64>(max, m_partial.size());
    std::copy_n(m_partial.constData(), got, dst);
    m_partial.remove(0, got);
    const int align = m_openFormat.blockAlign();
    // Frames are rounded up so a max ending inside a frame still gets its bytes. For max 10 with
    // 4-byte frames and nothing pending, 3 frames are read, 10 bytes returned and 2 kept in
    // m_partial.
    const qint64 frames = std::min(waitingFrames(), (max - got + align - 1) / align);
    if (frames <= 0) return got;
    QByteArray buffer(frames * align, Qt::Uninitialized);
    m_signal->read(buffer.data(), frames);
    m_framesTaken += frames;
    const qint64 n = std::min<qint64>(max - got, buffer.size());
    std::copy_n(buffer.constData(), n, dst + got);
    m_partial.append(buffer.constData() + n, buffer.size() - n);
    return got + n;
}

void SimulatedWaveIn::discardBackend() {
    // Afterwards waitingFrames is 0, and the next read starts with audio produced from now on.
    m_partial.clear();
    const qint64 frames = waitingFrames();
    m_signal->skip(frames);
    m_framesTaken += frames;
}

// ---------------------------------------------------------------------------

SimulatedWaveOut::SimulatedWaveOut(SimulatedAudioConfig config)
    : m_config(std::move(config)), m_clock(clockOf(m_config)) {}

SimulatedWaveOut::~SimulatedWaveOut() {
    closeAbandoningBlocks();
    m_file.close();
}

MmResult SimulatedWaveOut::openBackend(const WaveFormat& format) {
    if (m_config.outputError != MmResult::NoError) return m_config.outputError;
    // The output file opens once, with the first open's format, and stays open across later opens
    // until the destructor. If it cannot be opened, the result is BadDeviceId.
    if (!m_config.output.isEmpty() && !m_file.isOpen() && !m_file.open(m_config.output, format))
        return MmResult::BadDeviceId;
    m_toFile.reset();
    if (m_file.isOpen() && !(m_file.format() == format))
        m_toFile = std::make_unique<PcmResampler>(format, m_file.format());
    // Each open starts a new session for the kept bytes, in that open's format.
    if (m_config.keepPlayed) m_sessions.push_back({format, {}});
    m_openFormat = format;
    m_refUs = m_clock->nowUs();
    m_framesSince = 0;
    m_played = 0;
    m_tick = QObject::connect(m_clock.get(), &SimulatedClock::advanced, m_clock.get(), [this] {
        if (!isPaused()) playUntilNow();
    });
    return MmResult::NoError;
}

void SimulatedWaveOut::closeBackend() {
    // Audio that became due is played before the tick is disconnected.
    if (!isPaused()) playUntilNow();
    QObject::disconnect(m_tick);
    m_file.updateHeader();
}

void SimulatedWaveOut::pauseBackend() {
    playUntilNow();
}

void SimulatedWaveOut::restartBackend() {
    // Time spent paused is not owed: counting restarts from now.
    m_refUs = m_clock->nowUs();
    m_framesSince = 0;
}

void SimulatedWaveOut::resetBackend() {
    if (!isPaused()) playUntilNow();
    m_refUs = m_clock->nowUs();
    m_framesSince = 0;
    m_played = 0;
}

void SimulatedWaveOut::playUntilNow() {
    // Time without queued audio passes unplayed, as on a real device.
    const qint64 due = framesAt(m_clock->nowUs() - m_refUs, m_openFormat.sampleRate);
    // Only frames due since the last call are pulled. At 44100 Hz with 4-byte frames, 10 ms after
    // the reference with 400 frames counted gives 41 frames, 164 bytes.
    qint64 bytes = (due - m_framesSince) * m_openFormat.blockAlign();
    m_framesSince = due;
    char buffer[16384];
    while (bytes > 0) {
        const qint64 n = pull(buffer, std::min<qint64>(bytes, sizeof buffer));
        // When pull gives nothing, the rest of the due time is lost and not carried over, because
        // m_framesSince has already moved on.
        if (n <= 0) break;
        consume(buffer, n);
        m_played += n;
        bytes -= n;
    }
    playedAdvanced();
}

void SimulatedWaveOut::consume(const char* data, qint64 bytes) {
    // Kept bytes are stored in the opened format, before any conversion for the file.
    if (m_config.keepPlayed && !m_sessions.empty()) m_sessions.back().bytes.append(data, bytes);
    if (!m_file.isOpen()) return;
    if (!m_toFile) {
        m_file.write(data, bytes);
        return;
    }
    QByteArray converted;
    m_toFile->push(data, bytes, converted);
    m_file.write(converted.constData(), converted.size());
}

}  // namespace quillon
