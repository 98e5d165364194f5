#include "sound/pulse_wave_device.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstring>

#include "sound/pulse_connection.h"
#include "sound/pulse_mixer.h"

namespace quillon {

namespace {

// How much of the queued blocks the server holds ahead of the sink: enough
// to ride out a busy main thread.
constexpr int kServerBufferMs = 2000;
// The main thread refills the server's buffer once this much has played.
constexpr int kRefillMs = 500;
// How often the server asks for more, and so the sink's own buffer: a pause
// or a rate change is heard after about this long.
constexpr int kRequestMs = 25;
// Size of the captured fragments the server sends, and how much captured
// audio wakes the main thread (at least one of the program's blocks).
constexpr int kFragmentMs = 20;
constexpr qint64 kCaptureWakeBytes = 1024;
// Captured audio kept for a main thread that is late.
constexpr int kCaptureBufferSeconds = 60;
// Bounds of the wait for the oldest block to be played.
constexpr int kPollMinMs = 5;
constexpr int kPollMaxMs = 1000;
// Slack of the wall-clock guard: scheduling jitter of the server.
constexpr qint64 kGuardSlackMs = 5;
// Reconnecting a capture after the server went away.
constexpr int kRetryMs = 500;

qint64 alignDown(qint64 bytes, int align) {
    return bytes - bytes % align;
}

quint32 bytesFor(const WaveFormat& format, int ms) {
    return static_cast<quint32>(std::max<qint64>(
        alignDown(qint64(format.bytesPerSecond()) * ms / 1000, format.blockAlign()), format.blockAlign()));
}

MmResult resultOf(int error) {
    switch (error) {
        case PA_ERR_BUSY:
        case PA_ERR_EXIST:
            return MmResult::Allocated;
        case PA_ERR_INVALID:
        case PA_ERR_NOTSUPPORTED:
            return MmResult::BadFormat;
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_KILLED:
            return MmResult::NoDriver;
        default:
            return MmResult::BadDeviceId;
    }
}

char silenceByte(const WaveFormat& format) {
    return format.bitsPerSample == 8 ? char(0x80) : char(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// CaptureBuffer

void CaptureBuffer::reset(qint64 limit, char silence) {
    std::lock_guard guard(m_mutex);
    m_ring.assign(static_cast<size_t>(limit), 0);
    m_head = m_size = m_dropped = 0;
    m_silence = silence;
}

qint64 CaptureBuffer::append(const char* data, qint64 bytes) {
    std::lock_guard guard(m_mutex);
    const auto capacity = static_cast<qint64>(m_ring.size());
    if (capacity == 0) return 0;
    if (bytes > capacity) {
        m_dropped += bytes - capacity;
        if (data) data += bytes - capacity;
        bytes = capacity;
    }
    const qint64 overflow = m_size + bytes - capacity;
    if (overflow > 0) {
        // The program fell far behind: the oldest audio goes.
        m_head = (m_head + overflow) % capacity;
        m_size -= overflow;
        m_dropped += overflow;
    }
    qint64 at = (m_head + m_size) % capacity;
    for (qint64 left = bytes; left > 0;) {
        const qint64 n = std::min(left, capacity - at);
        if (data) {
            std::memcpy(m_ring.data() + at, data, static_cast<size_t>(n));
            data += n;
        } else {
            std::fill_n(m_ring.data() + at, n, m_silence);
        }
        at = (at + n) % capacity;
        left -= n;
    }
    m_size += bytes;
    return m_size;
}

qint64 CaptureBuffer::take(char* dst, qint64 max) {
    std::lock_guard guard(m_mutex);
    const auto capacity = static_cast<qint64>(m_ring.size());
    const qint64 total = std::min(max, m_size);
    for (qint64 got = 0; got < total;) {
        const qint64 n = std::min(total - got, capacity - m_head);
        std::memcpy(dst + got, m_ring.data() + m_head, static_cast<size_t>(n));
        m_head = (m_head + n) % capacity;
        got += n;
    }
    m_size -= total;
    return total;
}

void CaptureBuffer::clear() {
    std::lock_guard guard(m_mutex);
    m_head = m_size = 0;
}

qint64 CaptureBuffer::dropped() const {
    std::lock_guard guard(m_mutex);
    return m_dropped;
}

// ---------------------------------------------------------------------------
// PulseStream

MmResult PulseStream::open(Direction direction, const WaveFormat& format, const Options& options,
                           std::function<void(int bits)> handler) {
    close();
    m_options = options;
    std::shared_ptr<PulseConnection> connection = PulseConnection::acquire();
    if (!connection) return MmResult::NoDriver;
    pa_sample_spec spec;
    spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(format.sampleRate);
    spec.channels = static_cast<uint8_t>(format.channels);
    if (!format.isValid() || !pa_sample_spec_valid(&spec)) return MmResult::BadFormat;

    const bool playback = direction == Direction::Playback;
    m_connection = connection;
    m_link = connection->addLink(std::move(handler));
    MmResult result = MmResult::NoError;
    {
        PulseConnection::Lock lock(*connection);
        pa_context* context = connection->context();
        m_stream =
            pa_stream_new(context, playback ? "Quillon playback" : "Quillon recording", &spec, nullptr);
        if (!m_stream) {
            result = resultOf(pa_context_errno(context));
        } else {
            pa_stream_set_state_callback(m_stream, &PulseStream::onState, this);
            pa_buffer_attr attr;
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.tlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
            int connected;
            if (playback) {
                pa_stream_set_write_callback(m_stream, &PulseStream::onData, this);
                pa_stream_set_underflow_callback(m_stream, &PulseStream::onTimingNeeded, this);
                pa_stream_set_started_callback(m_stream, &PulseStream::onTimingNeeded, this);
                attr.tlength = bytesFor(format, kServerBufferMs);
                attr.minreq = bytesFor(format, kRequestMs);
                // Play as soon as there is a frame, and again after running
                // dry: a short block is never left waiting for more.
                attr.prebuf = static_cast<uint32_t>(format.blockAlign());
                // Early requests keep the sink's own buffer at one request, so
                // that a pause or a rate change is heard at once.
                auto flags = static_cast<pa_stream_flags_t>(
                    PA_STREAM_VARIABLE_RATE | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_EARLY_REQUESTS |
                    (options.corked ? PA_STREAM_START_CORKED : 0));
                pa_cvolume volume;
                const bool setVolume = connection->waveVolume() >= 0;
                if (setVolume) pa_cvolume_set(&volume, spec.channels, PulseVolume(connection->waveVolume()));
                connected = pa_stream_connect_playback(m_stream, nullptr, &attr, flags,
                                                       setVolume ? &volume : nullptr, nullptr);
            } else {
                pa_stream_set_read_callback(m_stream, &PulseStream::onData, this);
                attr.fragsize = bytesFor(format, kFragmentMs);
                auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                            (options.corked ? PA_STREAM_START_CORKED : 0));
                connected = pa_stream_connect_record(m_stream, nullptr, &attr, flags);
            }
            pa_stream_state_t state = PA_STREAM_UNCONNECTED;
            if (connected < 0) {
                result = resultOf(pa_context_errno(context));
            } else {
                connection->waitUntil([&] {
                    state = pa_stream_get_state(m_stream);
                    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                });
                if (state != PA_STREAM_READY) {
                    const int error = pa_context_errno(context);
                    result = error == PA_OK ? MmResult::BadDeviceId : resultOf(error);
                }
            }
        }
    }
    if (result != MmResult::NoError) close();
    return result;
}

void PulseStream::close() {
    if (!m_connection) return;
    m_connection->removeLink(m_link);
    if (m_stream) {
        PulseConnection::Lock lock(*m_connection);
        // With the lock held no callback is running; cleared, none can start.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_set_started_callback(m_stream, nullptr, nullptr);
        if (pa_stream_get_state(m_stream) == PA_STREAM_READY) pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_link = 0;
    m_connection.reset();
}

void PulseStream::onState(pa_stream* stream, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    s->m_connection->signal();
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
        s->m_connection->post(s->m_link, PulseConnection::kFailed);
}

void PulseStream::onData(pa_stream* stream, size_t, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    qint64 ready = 0;
    if (CaptureBuffer* capture = s->m_options.capture) {
        // Taken here, on libpulse's thread, so that the server's buffers are
        // released at once and the main thread never waits on them.
        const void* data = nullptr;
        size_t length = 0;
        while (pa_stream_peek(stream, &data, &length) == 0 && length > 0) {
            ready = capture->append(static_cast<const char*>(data), static_cast<qint64>(length));
            pa_stream_drop(stream);
        }
    } else {
        const size_t writable = pa_stream_writable_size(stream);
        ready = writable == static_cast<size_t>(-1) ? 0 : static_cast<qint64>(writable);
    }
    if (ready >= s->m_options.wakeBytes) s->m_connection->post(s->m_link, PulseConnection::kData);
}

void PulseStream::onTimingNeeded(pa_stream* stream, void*) {
    // Playback stopped for want of data, or started again: the timing
    // figures of before are stale.
    if (pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(op);
}

// ---------------------------------------------------------------------------
// PulseWaveIn

PulseWaveIn::PulseWaveIn() {
    m_retry.setInterval(kRetryMs);
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] { retryConnect(); });
}

PulseWaveIn::~PulseWaveIn() {
    closeAbandoningBlocks();
}

quint32 PulseWaveIn::supportedFormats() const {
    // The server converts any PCM format the devices use.
    return PulseConnection::acquire() ? kAllStandardFormats : 0;
}

MmResult PulseWaveIn::openBackend(const WaveFormat& format) {
    m_format = format;
    m_buffer.reset(alignDown(qint64(format.bytesPerSecond()) * kCaptureBufferSeconds, format.blockAlign()),
                   silenceByte(format));
    m_reconnects = 0;
    return connectStream();
}

MmResult PulseWaveIn::connectStream() {
    PulseStream::Options options;
    options.capture = &m_buffer;
    options.wakeBytes = std::max<qint64>(bytesFor(m_format, kFragmentMs), kCaptureWakeBytes);
    return m_stream.open(PulseStream::Direction::Record, m_format, options,
                         [this](int bits) { onEvents(bits); });
}

void PulseWaveIn::closeBackend() {
    m_retry.stop();
    m_stream.close();
    m_buffer.clear();
}

void PulseWaveIn::onEvents(int bits) {
    if (bits & (PulseConnection::kFailed | PulseConnection::kConnectionLost)) {
        // The server went away (or restarted): a take goes on, with a gap,
        // as soon as it is back.
        m_stream.close();
        m_retry.start();
        return;
    }
    if (bits & PulseConnection::kData) captureReady();
}

void PulseWaveIn::retryConnect() {
    if (!isOpen()) {
        m_retry.stop();
        return;
    }
    if (connectStream() == MmResult::NoError) {
        m_retry.stop();
        ++m_reconnects;
    }
}

qint64 PulseWaveIn::readBackend(char* dst, qint64 max) {
    return m_buffer.take(dst, max);
}

void PulseWaveIn::discardBackend() {
    m_buffer.clear();
}

// ---------------------------------------------------------------------------
// PulseWaveOut

PulseWaveOut::PulseWaveOut() {
    m_poll.setSingleShot(true);
    QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
        playedAdvanced();
        schedulePoll();
    });
}

PulseWaveOut::~PulseWaveOut() {
    closeAbandoningBlocks();
}

MmResult PulseWaveOut::openBackend(const WaveFormat& format) {
    m_format = format;
    return connectStream();
}

MmResult PulseWaveOut::connectStream() {
    m_streamBytes = 0;
    m_starved = true;
    m_silence.clear();
    m_silencePlayed = 0;
    m_played = 0;
    m_guardRunning = false;
    PulseStream::Options options;
    options.corked = isPaused();
    options.wakeBytes = bytesFor(m_format, kRefillMs);
    const MmResult r = m_stream.open(PulseStream::Direction::Playback, m_format, options,
                                     [this](int bits) { onEvents(bits); });
    m_failed = r != MmResult::NoError;
    return r;
}

void PulseWaveOut::closeBackend() {
    m_poll.stop();
    m_stream.close();
}

void PulseWaveOut::onEvents(int bits) {
    if (bits & (PulseConnection::kFailed | PulseConnection::kConnectionLost)) {
        // The server went away or dropped the stream: hand the blocks back
        // so that playback ends instead of waiting for ever.
        m_stream.close();
        m_failed = true;
        backendFailed();
        return;
    }
    if (bits & PulseConnection::kData) {
        writeAvailable();
        playedAdvanced();
        schedulePoll();
    }
}

void PulseWaveOut::dataQueued() {
    if (m_failed) {
        backendFailed();
        return;
    }
    writeAvailable();
    if (!m_poll.isActive()) schedulePoll();
}

void PulseWaveOut::schedulePoll() {
    const qint64 end = oldestBlockEnd();
    if (end < 0 || isPaused()) {
        m_poll.stop();  // nothing to hand back until the next write or restart
        return;
    }
    // Woken when the oldest block should have played, not every few ms.
    const qint64 ms = (end - position()) * 1000 / m_format.bytesPerSecond() + 1;
    m_poll.start(static_cast<int>(std::clamp<qint64>(ms, kPollMinMs, kPollMaxMs)));
}

void PulseWaveOut::writeAvailable() {
    if (!m_stream.isOpen()) return;
    PulseConnection::Lock lock(*m_stream.connection());
    pa_stream* s = m_stream.stream();
    if (pa_stream_get_state(s) != PA_STREAM_READY) return;
    const size_t writable = pa_stream_writable_size(s);
    if (writable == static_cast<size_t>(-1)) return;
    const int align = m_format.blockAlign();
    qint64 room = alignDown(static_cast<qint64>(writable), align);
    bool wrote = false;
    while (room > 0) {
        if (unpulledBytes() == 0) {
            m_starved = true;
            break;
        }
        void* buffer = nullptr;
        size_t size = static_cast<size_t>(room);
        if (pa_stream_begin_write(s, &buffer, &size) < 0 || !buffer) break;
        size = static_cast<size_t>(alignDown(std::min<qint64>(static_cast<qint64>(size), room), align));
        if (size == 0) {
            pa_stream_cancel_write(s);
            break;
        }
        char* dst = static_cast<char*>(buffer);
        qint64 n = pull(dst, static_cast<qint64>(size));
        if (n % align) {
            // A block that ends inside a frame: the next block completes it,
            // or silence when none follows, so that the stream stays aligned.
            n += pull(dst + n, align - n % align);
            if (n % align) {
                const qint64 pad = align - n % align;
                std::fill_n(dst + n, pad, silenceByte(m_format));
                m_silence.push_back({m_streamBytes + n, pad});
                n += pad;
            }
        }
        if (m_starved) {
            // After a dry spell the server's figures may be stale: bound the
            // count by the wall clock from here.
            m_starved = false;
            restartGuard(m_played);
        }
        if (pa_stream_write(s, dst, static_cast<size_t>(n), nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
        m_streamBytes += n;
        room -= n;
        wrote = true;
    }
    if (wrote && !isPaused()) requestTiming();
}

void PulseWaveOut::pauseBackend() {
    playedBackend();  // settle the count before the sink stops
    m_guardRunning = false;
    if (!m_stream.isOpen()) return;
    PulseConnection::Lock lock(*m_stream.connection());
    if (pa_operation* op = pa_stream_cork(m_stream.stream(), 1, nullptr, nullptr)) pa_operation_unref(op);
}

void PulseWaveOut::restartBackend() {
    if (!m_stream.isOpen()) return;
    {
        PulseConnection::Lock lock(*m_stream.connection());
        if (pa_operation* op = pa_stream_cork(m_stream.stream(), 0, nullptr, nullptr)) pa_operation_unref(op);
    }
    if (!m_starved) restartGuard(m_played);
    requestTiming();
    schedulePoll();
}

void PulseWaveOut::resetBackend() {
    // A new stream drops what the server still holds and counts from 0; a
    // paused device stays paused.
    m_stream.close();
    connectStream();
}

MmResult PulseWaveOut::rateBackend(int rate) {
    if (!m_stream.isOpen()) return MmResult::InvalidHandle;
    playedBackend();  // what played so far played at the old rate
    PulseConnection* connection = m_stream.connection();
    {
        PulseConnection::Lock lock(*connection);
        PulseConnection::Answer answer{connection};
        pa_operation* op = pa_stream_update_sample_rate(m_stream.stream(), static_cast<uint32_t>(rate),
                                                        &PulseConnection::onStreamSuccess, &answer);
        if (!op) return MmResult::BadFormat;
        if (!connection->wait(op) || !answer.success) return MmResult::NotSupported;
    }
    m_format.sampleRate = rate;
    // The figures of before the change run at the old rate.
    if (!m_starved && !isPaused()) restartGuard(m_played);
    requestTiming();
    return MmResult::NoError;
}

void PulseWaveOut::requestTiming() {
    if (!m_stream.isOpen()) return;
    PulseConnection::Lock lock(*m_stream.connection());
    if (pa_stream_get_state(m_stream.stream()) != PA_STREAM_READY) return;
    if (pa_operation* op = pa_stream_update_timing_info(m_stream.stream(), nullptr, nullptr))
        pa_operation_unref(op);
}

void PulseWaveOut::restartGuard(qint64 base) {
    m_guardBase = base;
    m_guardClock.start();
    m_guardRunning = true;
}

qint64 PulseWaveOut::sinkLatencyUs() const {
    if (!m_stream.isOpen()) return -1;
    PulseConnection::Lock lock(*m_stream.connection());
    if (pa_stream_get_state(m_stream.stream()) != PA_STREAM_READY) return -1;
    const pa_timing_info* t = pa_stream_get_timing_info(m_stream.stream());
    return t ? static_cast<qint64>(t->sink_usec) : -1;
}

qint64 PulseWaveOut::consumedBytes() const {
    if (!m_stream.isOpen()) return -1;
    PulseConnection::Lock lock(*m_stream.connection());
    pa_stream* s = m_stream.stream();
    if (pa_stream_get_state(s) != PA_STREAM_READY) return -1;
    const pa_timing_info* t = pa_stream_get_timing_info(s);
    if (!t || t->read_index_corrupt) return -1;
    // The sink's read index when the figures were taken, moved on by the
    // time since then while the stream plays.
    qint64 consumed = t->read_index;
    if (t->playing) {
        const qint64 us = static_cast<qint64>(pa_timeval_age(&t->timestamp));
        consumed += alignDown(us * m_format.bytesPerSecond() / 1000000, m_format.blockAlign());
    }
    return std::clamp<qint64>(consumed, 0, m_streamBytes);
}

qint64 PulseWaveOut::playedBackend() const {
    if (isPaused()) return m_played;  // a paused device holds its position
    const qint64 stream = consumedBytes();
    if (stream < 0) return m_played;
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

// ---------------------------------------------------------------------------
// Device lists

namespace {

struct DeviceQuery {
    PulseConnection* connection;
    QString defaultSink, defaultSource;
    QList<AudioDeviceInfo> sinks, sources;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* q = static_cast<DeviceQuery*>(userdata);
    if (info) {
        q->defaultSink = QString::fromUtf8(info->default_sink_name);
        q->defaultSource = QString::fromUtf8(info->default_source_name);
    }
    q->connection->signal();
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* q = static_cast<DeviceQuery*>(userdata);
    if (eol == 0 && info)
        q->sinks.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description), false});
    else
        q->connection->signal();
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* q = static_cast<DeviceQuery*>(userdata);
    if (eol == 0 && info)
        q->sources.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description), false});
    else
        q->connection->signal();
}

}  // namespace

bool PulseDeviceLists(QList<AudioDeviceInfo>* inputs, QList<AudioDeviceInfo>* outputs) {
    std::shared_ptr<PulseConnection> connection = PulseConnection::acquire();
    if (!connection) return false;
    DeviceQuery q{connection.get(), {}, {}, {}, {}};
    {
        PulseConnection::Lock lock(*connection);
        pa_context* c = connection->context();
        if (!connection->wait(pa_context_get_server_info(c, &onServerInfo, &q)) ||
            !connection->wait(pa_context_get_sink_info_list(c, &onSinkInfo, &q)) ||
            !connection->wait(pa_context_get_source_info_list(c, &onSourceInfo, &q)))
            return false;
    }
    for (AudioDeviceInfo& d : q.sinks) d.isDefault = d.id == q.defaultSink;
    for (AudioDeviceInfo& d : q.sources) d.isDefault = d.id == q.defaultSource;
    if (inputs) *inputs = q.sources;
    if (outputs) *outputs = q.sinks;
    return true;
}

}  // namespace quillon
