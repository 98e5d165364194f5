#include "audio/time_stretch.h"

#include <sonic.h>

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <utility>

// How the position mapping follows libsonic (0.2.0). It keeps its input until
// it holds m_maxRequired frames (two of the longest pitch periods), then makes
// one step at a time, each from the start of what it holds:
// - a straight copy of up to m_maxRequired frames while some of the copy its
//   last splice asked for is left (remainingInputToCopy);
// - else a splice of one pitch period p found there:
//   faster: two periods crossfaded into one (p out of 2p), then a copy of
//           p (2 - s) / (s - 1) frames;
//   slower: the period, then it crossfaded with the next (2p out of p), then
//           a copy of p (2s - 1) / (1 - s) frames.
// It repeats while it holds m_maxRequired frames after a step. Feeding it just
// enough to reach m_maxRequired makes it take exactly one step per write, and
// the step's output tells which step it was and how much input it took: a
// copy is as long as expected, a splice's length gives its period. The copy
// length after a splice is computed in float exactly as libsonic does. Output
// that does not fit (another libsonic) drops the mapping to an estimate from
// the speed until the stream is renewed at the next finish() or reset().

namespace quillon {

namespace {

// libsonic counts frames in an int.
constexpr qint64 kMaxWriteFrames = 1 << 20;

bool validSpeed(double speed) {
    return std::isfinite(speed) && speed >= TimeStretch::kMinSpeed && speed <= TimeStretch::kMaxSpeed;
}

}  // namespace

struct TimeStretch::Sonic {
    sonicStream stream = nullptr;
    ~Sonic() {
        if (stream) sonicDestroyStream(stream);
    }
};

TimeStretch::TimeStretch() = default;
TimeStretch::~TimeStretch() = default;

bool TimeStretch::open(const WaveFormat& format, double speed) {
    close();
    if (!format.isValid() || !validSpeed(speed)) return false;
    m_format = format;
    m_speed = speed;
    m_sonicSpeed = static_cast<float>(speed);
    m_minPeriod = format.sampleRate / SONIC_MAX_PITCH;
    m_maxPeriod = format.sampleRate / SONIC_MIN_PITCH;
    m_maxRequired = 2 * m_maxPeriod;
    m_open = true;
    reset();
    return m_open;
}

void TimeStretch::close() {
    m_open = false;
    m_sonic.reset();
    m_marks.clear();
    m_partial.clear();
    m_held = m_toCopy = m_inFrames = m_outFrames = 0;
}

bool TimeStretch::setSpeed(double speed) {
    if (!m_open || !validSpeed(speed)) return false;
    m_speed = speed;
    m_sonicSpeed = static_cast<float>(speed);
    sonicSetSpeed(m_sonic->stream, m_sonicSpeed);
    return true;
}

bool TimeStretch::stretching() const {
    // libsonic's own test: closer to 1 it copies its input.
    return m_sonicSpeed > 1.00001 || m_sonicSpeed < 0.99999;
}

bool TimeStretch::renew() {
    // libsonic has no reset; a new stream also clears a pending copy.
    auto fresh = std::make_unique<Sonic>();
    fresh->stream = sonicCreateStream(m_format.sampleRate, m_format.channels);
    if (!fresh->stream) return false;
    sonicSetSpeed(fresh->stream, m_sonicSpeed);
    m_sonic = std::move(fresh);
    m_held = m_toCopy = 0;
    m_exact = true;
    m_failed = false;
    return true;
}

void TimeStretch::reset() {
    if (!m_open) return;
    m_partial.clear();
    m_inFrames = m_outFrames = 0;
    m_marks.assign(1, Mark{0, 0});
    if (!renew()) close();
}

bool TimeStretch::fail() {
    // libsonic's buffers are in an unknown state; only reset() goes on.
    m_failed = true;
    return false;
}

bool TimeStretch::process(const char* data, qint64 length, QByteArray& output) {
    if (!m_open || m_failed || length < 0 || (length > 0 && !data)) return false;
    const int align = m_format.blockAlign();
    if (!m_partial.isEmpty()) {
        const qint64 take = std::min<qint64>(align - m_partial.size(), length);
        m_partial.append(data, take);
        data += take;
        length -= take;
        if (m_partial.size() < align) return true;
        const QByteArray frame = std::exchange(m_partial, {});
        if (!feed(frame.constData(), 1, output)) return false;
    }
    const qint64 frames = length / align;
    if (!feed(data, frames, output)) return false;
    m_partial.append(data + frames * align, length - frames * align);
    return true;
}

bool TimeStretch::feed(const char* data, qint64 frames, QByteArray& output) {
    const int align = m_format.blockAlign();
    if (!stretching() && m_held == 0) {
        output.append(data, frames * align);
        m_inFrames += frames;
        m_held += frames;
        advance(frames, frames);
        return true;
    }
    while (frames > 0) {
        qint64 n = std::min(frames, kMaxWriteFrames);
        if (stretching() && m_exact) n = std::clamp<qint64>(m_maxRequired - m_held, 1, n);
        if (!write(data, n)) return fail();
        data += n * align;
        frames -= n;
        m_inFrames += n;
        m_held += n;
        account(drain(output));
    }
    return true;
}

bool TimeStretch::write(const char* data, qint64 frames) {
    const int count = static_cast<int>(frames);
    if (m_format.bitsPerSample == 8) {
        // libsonic only reads the samples it is given.
        auto* samples = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
        return sonicWriteUnsignedCharToStream(m_sonic->stream, samples, count) != 0;
    }
    m_scratch.resize(static_cast<size_t>(frames * m_format.channels));
    qFromLittleEndian<qint16>(data, frames * m_format.channels, m_scratch.data());
    return sonicWriteShortToStream(m_sonic->stream, m_scratch.data(), count) != 0;
}

qint64 TimeStretch::drain(QByteArray& output) {
    const int available = sonicSamplesAvailable(m_sonic->stream);
    if (available <= 0) return 0;
    const int align = m_format.blockAlign();
    const qsizetype at = output.size();
    output.resize(at + qsizetype(available) * align);
    int got;
    if (m_format.bitsPerSample == 8) {
        got = sonicReadUnsignedCharFromStream(
            m_sonic->stream, reinterpret_cast<unsigned char*>(output.data() + at), available);
    } else {
        m_scratch.resize(static_cast<size_t>(available) * m_format.channels);
        got = sonicReadShortFromStream(m_sonic->stream, m_scratch.data(), available);
        qToLittleEndian<qint16>(m_scratch.data(), qsizetype(std::max(got, 0)) * m_format.channels,
                                output.data() + at);
    }
    if (got < 0) got = 0;
    output.resize(at + qsizetype(got) * align);
    return got;
}

void TimeStretch::account(qint64 produced) {
    const float s = m_sonicSpeed;
    if (!stretching()) {
        // Copies everything it holds.
        if (produced != m_held) m_exact = false;
        advance(produced, m_held);
        return;
    }
    if (!m_exact) return lose(produced);
    if (m_held < m_maxRequired) {
        if (produced != 0) lose(produced);
        return;
    }
    if (m_toCopy > 0) {
        const qint64 copied = std::min<qint64>(m_toCopy, m_maxRequired);
        if (produced != copied) return lose(produced);
        m_toCopy -= copied;
        advance(copied, copied);
        return;
    }
    const qint64 period = s > 1 ? produced : produced / 2;
    if (period < m_minPeriod || period > m_maxPeriod || (s < 1 && produced % 2 != 0)) return lose(produced);
    const auto p = static_cast<float>(period);
    if (s > 1) {
        // Output p, a crossfade from the period to the one after it.
        m_toCopy = s < 2.0f ? static_cast<int>(p * (2.0f - s) / (s - 1.0f)) : 0;
        advance(period, 2 * period);
    } else {
        // The period copied, then crossfaded back into itself from the one
        // after it: the blend stays at the period's end.
        m_toCopy = static_cast<int>(p * (2.0f * s - 1.0f) / (1.0f - s));
        advance(period, period);
        advance(period, 0);
    }
}

void TimeStretch::lose(qint64 produced) {
    m_exact = false;
    advance(produced, std::min(m_held, std::llround(double(produced) * m_sonicSpeed)));
}

void TimeStretch::advance(qint64 out, qint64 in) {
    m_held -= in;
    if (out == 0 && in == 0) return;
    const Mark& last = m_marks.back();
    const Mark next{last.out + out, last.in + in};
    m_outFrames = next.out;
    if (m_marks.size() >= 2) {
        // On the same line as the last segment: extend it.
        const Mark& before = m_marks[m_marks.size() - 2];
        if ((last.out - before.out) * in == (last.in - before.in) * out) {
            m_marks.back() = next;
            return;
        }
    }
    m_marks.push_back(next);
}

bool TimeStretch::finish(QByteArray& output) {
    if (!m_open || m_failed) return false;
    m_partial.clear();
    if (m_held == 0 && m_exact) return true;
    if (!sonicFlushStream(m_sonic->stream)) return fail();
    const qint64 produced = drain(output);
    advance(produced, m_held);
    return renew() || fail();
}

qint64 TimeStretch::inputForOutput(qint64 outputBytes) {
    if (!m_open) return 0;
    const int align = m_format.blockAlign();
    const qint64 frames = std::max<qint64>(0, outputBytes / align);
    const auto next = std::upper_bound(m_marks.begin(), m_marks.end(), frames,
                                       [](qint64 v, const Mark& m) { return v < m.out; });
    if (next == m_marks.begin()) return m_marks.front().in * align;
    const auto from = std::prev(next);
    qint64 in = from->in;
    if (next != m_marks.end()) {
        const double step =
            double(frames - from->out) * double(next->in - from->in) / double(next->out - from->out);
        in = std::min(next->in, from->in + static_cast<qint64>(std::floor(step)));
    }
    m_marks.erase(m_marks.begin(), from);
    return in * align;
}

}  // namespace quillon
