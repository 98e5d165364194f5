#include "platform/qt_wave_device.h"

#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>

namespace quillon {

namespace {

// The latency asked of the server for playback. PulseAudio grants a quarter
// of it as buffer here: half when the stream connects, half of that again
// when the sink lowers the stream's pre-buffering (see SinkFeed::size).
constexpr int kSinkLatencyMs = 6000;
// How often captured audio is handed over.
constexpr int kSourcePeriodMs = 20;
// How often the played count is compared with the queued blocks.
constexpr int kPollMs = 10;
// Slack of the wall-clock guard: scheduling jitter of the server.
constexpr qint64 kGuardSlackMs = 5;

qint64 alignDown(qint64 bytes, int align) {
    return bytes - bytes % align;
}

MmResult resultOf(QAudio::Error error) {
    switch (error) {
        case QAudio::NoError:
            return MmResult::NoError;
        case QAudio::FatalError:
            return MmResult::NoDriver;  // no connection to the sound server
        default:
            return MmResult::BadDeviceId;
    }
}

}  // namespace

QAudioFormat ToQtFormat(const WaveFormat& format) {
    QAudioFormat f;
    f.setSampleRate(format.sampleRate);
    f.setChannelCount(format.channels);
    f.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return f;
}

// ---------------------------------------------------------------------------

QtWaveIn::QtWaveIn() = default;

QtWaveIn::~QtWaveIn() {
    closeAbandoningBlocks();
}

quint32 QtWaveIn::supportedFormats() const {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return 0;
    quint32 flags = 0;
    for (quint32 flag = 1; flag <= WAVE_FORMAT_4S16; flag <<= 1) {
        if (device.isFormatSupported(ToQtFormat(StandardFormat(flag)))) flags |= flag;
    }
    return flags;
}

MmResult QtWaveIn::openBackend(const WaveFormat& format) {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return MmResult::NoDriver;
    const QAudioFormat qt = ToQtFormat(format);
    if (!device.isFormatSupported(qt)) return MmResult::BadFormat;
    m_source = std::make_unique<QAudioSource>(device, qt);
    m_source->setBufferSize(std::max<qint64>(
        alignDown(qint64(format.bytesPerSecond()) * kSourcePeriodMs / 1000, format.blockAlign()),
        format.blockAlign()));
    // The stream runs from open to close; until start() its audio is dropped,
    // which makes start and resume immediate.
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        const MmResult r = m_io ? resultOf(m_source->error()) : MmResult::BadDeviceId;
        m_source->stop();
        m_source.reset();
        m_io = nullptr;
        return r == MmResult::NoError ? MmResult::BadDeviceId : r;
    }
    QObject::connect(m_io, &QIODevice::readyRead, m_source.get(), [this] { captureReady(); });
    return MmResult::NoError;
}

void QtWaveIn::closeBackend() {
    if (!m_source) return;
    QObject::disconnect(m_io, nullptr, m_source.get(), nullptr);
    m_source->stop();
    m_source.reset();
    m_io = nullptr;
}

qint64 QtWaveIn::readBackend(char* dst, qint64 max) {
    if (!m_io) return 0;
    return std::max<qint64>(m_io->read(dst, max), 0);
}

void QtWaveIn::discardBackend() {
    if (!m_io) return;
    char scratch[8192];
    while (m_io->read(scratch, sizeof scratch) > 0) {
    }
}

// ---------------------------------------------------------------------------

// The sink pulls the queued blocks from here, in order.
class SinkFeed : public QIODevice {
public:
    explicit SinkFeed(QtWaveOut* out) : m_out(out) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_out->unpulledBytes() + QIODevice::bytesAvailable(); }
    // The sink takes this as the stream's length and lowers the server's
    // pre-buffering to it: one frame, so that playback starts (and restarts
    // after an underrun) with whatever is there, even a very short block.
    qint64 size() const override { return m_out->m_format.blockAlign(); }
    void announce() { emit readyRead(); }

protected:
    qint64 readData(char* data, qint64 max) override { return m_out->feed(data, max); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QtWaveOut* m_out;
};

QtWaveOut::QtWaveOut() {
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
        playedAdvanced();
        if (queuedCount() == 0) m_poll.stop();  // nothing to hand back until the next write
    });
}

QtWaveOut::~QtWaveOut() {
    closeAbandoningBlocks();
}

MmResult QtWaveOut::openBackend(const WaveFormat& format) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return MmResult::NoDriver;
    const QAudioFormat qt = ToQtFormat(format);
    if (!device.isFormatSupported(qt)) return MmResult::BadFormat;
    m_format = format;
    m_sink = std::make_unique<QAudioSink>(device, qt);
    m_sink->setBufferSize(
        alignDown(qint64(format.bytesPerSecond()) * kSinkLatencyMs / 1000, format.blockAlign()));
    m_feed = std::make_unique<SinkFeed>(this);
    if (!startSink()) {
        const MmResult r = resultOf(m_sink->error());
        stopSink();
        m_sink.reset();
        m_feed.reset();
        return r == MmResult::NoError ? MmResult::BadDeviceId : r;
    }
    QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(), [this](QAudio::State state) {
        // The server went away or refused the stream: hand the blocks back so
        // that playback ends instead of waiting for ever.
        if (state == QAudio::StoppedState && !m_stopping && m_sink->error() != QAudio::NoError)
            backendFailed();
    });
    return MmResult::NoError;
}

bool QtWaveOut::startSink() {
    m_streamBytes = 0;
    m_starved = true;
    m_silence.clear();
    m_silencePlayed = 0;
    m_played = 0;
    m_guardRunning = false;
    m_sink->start(m_feed.get());
    return m_sink->error() == QAudio::NoError && m_sink->state() != QAudio::StoppedState;
}

void QtWaveOut::stopSink() {
    m_stopping = true;
    m_sink->stop();
    m_stopping = false;
}

void QtWaveOut::closeBackend() {
    m_poll.stop();
    if (!m_sink) return;
    QObject::disconnect(m_sink.get(), nullptr, m_sink.get(), nullptr);
    stopSink();
    m_sink.reset();
    m_feed.reset();
}

void QtWaveOut::dataQueued() {
    if (!m_feed) return;
    m_feed->announce();
    if (!m_poll.isActive()) m_poll.start();
}

void QtWaveOut::pauseBackend() {
    playedBackend();  // settle the count before the clock stops
    if (m_sink) m_sink->suspend();
    m_guardRunning = false;
}

void QtWaveOut::restartBackend() {
    if (!m_sink) return;
    m_sink->resume();
    if (!m_starved) restartGuard(m_played);
}

void QtWaveOut::resetBackend() {
    if (!m_sink) return;
    // A new stream drops what the server still buffers.
    stopSink();
    if (startSink() && isPaused()) m_sink->suspend();
}

void QtWaveOut::restartGuard(qint64 base) {
    m_guardBase = base;
    m_guardClock.start();
    m_guardRunning = true;
}

qint64 QtWaveOut::feed(char* dst, qint64 max) {
    const int align = m_format.blockAlign();
    max = alignDown(max, align);
    if (max <= 0 || isPaused()) return 0;
    qint64 n = pull(dst, max);
    if (n <= 0) {
        // The sink idles until dataQueued() announces more; the server plays
        // what it holds meanwhile.
        m_starved = true;
        return 0;
    }
    if (m_starved) {
        // After a dry spell the server's time may be stale: bound the count
        // by the wall clock from here.
        m_starved = false;
        restartGuard(m_played);
    }
    m_streamBytes += n;
    // A block that ends inside a frame is completed with silence so that the
    // stream stays frame-aligned.
    if (n % align && unpulledBytes() == 0) {
        const qint64 pad = align - n % align;
        std::fill_n(dst + n, pad, m_format.bitsPerSample == 8 ? char(0x80) : char(0));
        m_silence.push_back({m_streamBytes, pad});
        m_streamBytes += pad;
        n += pad;
    }
    return n;
}

qint64 QtWaveOut::streamPlayed() const {
    if (!m_sink) return 0;
    const qint64 us = m_sink->processedUSecs();
    const qint64 bps = m_format.bytesPerSecond();
    // The server's time is the written byte count in whole microseconds,
    // rounded down: reaching that means everything was played.
    if (us >= m_streamBytes * 1000000 / bps) return m_streamBytes;
    return alignDown((us * bps + 500000) / 1000000, m_format.blockAlign());
}

qint64 QtWaveOut::playedBackend() const {
    if (!m_sink) return m_played;
    const qint64 stream = streamPlayed();
    while (!m_silence.empty() && m_silence.front().start + m_silence.front().length <= stream) {
        m_silencePlayed += m_silence.front().length;
        m_silence.pop_front();
    }
    qint64 silence = m_silencePlayed;
    if (!m_silence.empty() && m_silence.front().start < stream) silence += stream - m_silence.front().start;
    qint64 real = stream - silence;
    if (m_guardRunning) {
        const qint64 ms = m_guardClock.elapsed() + kGuardSlackMs;
        // 1 % of headroom for a sound card whose clock runs fast.
        real = std::min(real,
                        m_guardBase + alignDown(ms * m_format.bytesPerSecond() / 990, m_format.blockAlign()));
    }
    m_played = std::max(m_played, real);
    return m_played;
}

}  // namespace quillon
