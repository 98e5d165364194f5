/*
 * Converts interleaved little-endian PCM between sample widths, channel counts and rates. Each
 * convert() call first joins a partial frame left from the last call, then turns whole frames into
 * floats already in the target channel layout. Those floats are written straight out or passed
 * through a soxr resampler; identical formats are copied byte for byte. m_framesIn and m_framesOut
 * count the stream, so that resampled output is capped at, and finish() pads up to, the rounded
 * count from expectedFrames. open() must succeed before convert() or finish() do anything.
 */
#include "sound/pcm_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillon {

namespace {

constexpr int kMaxRate = 768000;
constexpr int kMaxChannels = 255;
// Sizes are computed for at most 2^44 bytes (16 TiB), far from overflow.
constexpr qint64 kMaxBytes = qint64(1) << 44;

inline float sampleToFloat(const char* p, int bits) {
    // 8-bit samples are unsigned with 128 as silence: 0x00 gives -1.0 and 0xFF gives 0.9921875.
    if (bits == 8) return (static_cast<float>(static_cast<unsigned char>(*p)) - 128.0f) / 128.0f;
    const auto lo = static_cast<unsigned char>(p[0]);
    const auto hi = static_cast<unsigned char>(p[1]);
    // 16-bit samples are signed, low byte first: 0x8000 gives -1.0 and 0x7FFF gives about 0.99997.
    return static_cast<float>(static_cast<qint16>(static_cast<quint16>(lo | (hi << 8)))) / 32768.0f;
}

bool convertible(const WaveFormat& f) {
    // Only 8 and 16 bits are decoded by sampleToFloat and encoded by appendSamples; the rate and
    // channel bounds keep the size arithmetic small.
    return f.sampleRate > 0 && f.sampleRate <= kMaxRate && f.channels > 0 && f.channels <= kMaxChannels &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

}  // namespace

struct PcmConverter::Resampler {
    soxr_t handle = nullptr;
    ~Resampler() {
        if (handle) soxr_delete(handle);
    }
};

PcmConverter::PcmConverter() = default;
PcmConverter::~PcmConverter() = default;

bool PcmConverter::open(const WaveFormat& source, const WaveFormat& target) {
    // Closing first means any failure below leaves the converter closed, with m_open false.
    close();
    if (!convertible(source) || !convertible(target)) return false;
    m_src = source;
    m_dst = target;
    // Channels are converted before resampling, so soxr always works with the target's channel
    // count.
    if (source.sampleRate != target.sampleRate) {
        auto r = std::make_unique<Resampler>();
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        r->handle = soxr_create(source.sampleRate, target.sampleRate, static_cast<unsigned>(target.channels),
                                &err, &io, &q, nullptr);
        // On failure r goes out of scope here and its destructor deletes any handle soxr did
        // return.
        if (err || !r->handle) return false;
        m_resampler = std::move(r);
    }
    m_open = true;
    reset();
    return true;
}

void PcmConverter::close() {
    m_open = false;
    m_resampler.reset();
    m_partial.clear();
    m_framesIn = m_framesOut = 0;
}

void PcmConverter::reset() {
    m_partial.clear();
    m_framesIn = m_framesOut = 0;
    if (m_resampler) soxr_clear(m_resampler->handle);
}

qint64 PcmConverter::expectedFrames(qint64 sourceFrames) const {
    if (m_src.sampleRate == m_dst.sampleRate) return sourceFrames;
    // Rounded to the nearest frame; 128-bit free because rates stay below 2^20.
    const qint64 whole = sourceFrames / m_src.sampleRate;
    const qint64 rest = sourceFrames % m_src.sampleRate;
    // Example, 44100 to 48000 Hz for 44101 frames: whole 1, rest 1, giving 48000 + (48000 + 22050)
    // / 44100 = 48001 frames.
    return whole * m_dst.sampleRate + (rest * m_dst.sampleRate + m_src.sampleRate / 2) / m_src.sampleRate;
}

qint64 PcmConverter::dstSizeFor(qint64 sourceBytes) const {
    if (!m_open) return -1;
    if (sourceBytes <= 0) return 0;
    sourceBytes = std::min(sourceBytes, kMaxBytes);
    // Integer division drops any trailing partial frame of the source.
    return expectedFrames(sourceBytes / m_src.blockAlign()) * m_dst.blockAlign();
}

qint64 PcmConverter::srcSizeFor(qint64 targetBytes) const {
    if (!m_open) return -1;
    targetBytes = std::clamp<qint64>(targetBytes, 0, kMaxBytes);
    // Rounded up to whole target frames, with at least one, so asking for 0 bytes still asks for
    // one frame.
    const qint64 dstFrames = std::max<qint64>(1, (targetBytes + m_dst.blockAlign() - 1) / m_dst.blockAlign());
    qint64 srcFrames = dstFrames;
    if (m_src.sampleRate != m_dst.sampleRate) {
        const qint64 whole = dstFrames / m_dst.sampleRate;
        const qint64 rest = dstFrames % m_dst.sampleRate;
        srcFrames =
            whole * m_src.sampleRate + (rest * m_src.sampleRate + m_dst.sampleRate - 1) / m_dst.sampleRate;
    }
    return std::max<qint64>(1, srcFrames) * m_src.blockAlign();
}

// Source frames to float samples in the target's channel layout: mono is
// spread to every channel, many channels are averaged into mono, otherwise the
// first channels are taken and missing ones stay silent.
void PcmConverter::toFloat(const char* in, qint64 frames, std::vector<float>& out) const {
    const int sc = m_src.channels;
    const int dc = m_dst.channels;
    const int sb = m_src.bitsPerSample / 8;
    // out is the m_in scratch buffer, resized on every call to frames times target channels.
    out.resize(static_cast<size_t>(frames * dc));
    float* o = out.data();
    for (qint64 f = 0; f < frames; ++f) {
        const char* frame = in + f * sc * sb;
        if (sc == dc) {
            for (int c = 0; c < dc; ++c) o[c] = sampleToFloat(frame + c * sb, m_src.bitsPerSample);
        } else if (sc == 1) {
            const float v = sampleToFloat(frame, m_src.bitsPerSample);
            for (int c = 0; c < dc; ++c) o[c] = v;
        } else if (dc == 1) {
            float sum = 0.0f;
            for (int c = 0; c < sc; ++c) sum += sampleToFloat(frame + c * sb, m_src.bitsPerSample);
            // Example: a stereo frame of 0.5 and -0.5 becomes mono 0.0.
            o[0] = sum / static_cast<float>(sc);
        } else {
            for (int c = 0; c < dc; ++c)
                o[c] = c < sc ? sampleToFloat(frame + c * sb, m_src.bitsPerSample) : 0.0f;
        }
        o += dc;
    }
}

void PcmConverter::appendSamples(const float* in, qint64 frames, std::vector<char>& out) {
    const qint64 count = frames * m_dst.channels;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(count * (m_dst.bitsPerSample / 8)));
    char* o = out.data() + at;
    if (m_dst.bitsPerSample == 8) {
        for (qint64 i = 0; i < count; ++i) {
            const long v = std::lrint(in[i] * 128.0f) + 128;
            // Example: 1.0 gives 256, clamped to 255; -1.0 gives 0.
            o[i] = static_cast<char>(std::clamp<long>(v, 0, 255));
        }
    } else {
        for (qint64 i = 0; i < count; ++i) {
            // 1.0 gives 32768, clamped to 32767; the value is then written low byte first.
            const long v = std::clamp<long>(std::lrint(in[i] * 32768.0f), -32768, 32767);
            o[2 * i] = static_cast<char>(v & 0xff);
            o[2 * i + 1] = static_cast<char>((v >> 8) & 0xff);
        }
    }
    // Every appended frame counts, including finish()'s silent padding, so the cap in resample()
    // sees all of it.
    m_framesOut += frames;
}

bool PcmConverter::resample(const float* in, qint64 frames, bool last, std::vector<char>& out) {
    // Fixed for the whole call; convert() has already added this piece to m_framesIn, so it is the
    // exact total for all input so far.
    const qint64 limit = expectedFrames(m_framesIn);
    const int dc = m_dst.channels;
    qint64 offered = 0;
    for (;;) {
        // Room for the output of the remaining input plus 256 frames of margin for what soxr held
        // back; still 256 on the flush call, where frames is 0.
        const qint64 room = std::max<qint64>(256, expectedFrames(frames - offered) + 256);
        m_out.resize(static_cast<size_t>(room * dc));
        size_t idone = 0, odone = 0;
        // A null input tells soxr that the stream ended.
        const float* src = last ? nullptr : in + offered * dc;
        const size_t ilen = last ? 0 : static_cast<size_t>(frames - offered);
        soxr_error_t err = soxr_process(m_resampler->handle, src, ilen, &idone, m_out.data(),
                                        static_cast<size_t>(room), &odone);
        if (err) return false;
        offered += static_cast<qint64>(idone);
        // Never run ahead of the exact count for the input seen so far.
        const qint64 take = std::min<qint64>(static_cast<qint64>(odone), limit - m_framesOut);
        if (take > 0) appendSamples(m_out.data(), take, out);
        if (last) {
            // While flushing, the loop ends once soxr gives nothing more or the exact count is
            // reached.
            if (odone == 0 || m_framesOut >= limit) break;
        } else if ((offered >= frames && odone < static_cast<size_t>(room)) || (idone == 0 && odone == 0)) {
            break;
        }
    }
    return true;
}

bool PcmConverter::convert(const void* source, qint64 length, std::vector<char>& out) {
    if (!m_open || length < 0) return false;
    if (length == 0) return true;
    const int fb = m_src.blockAlign();
    const char* in = static_cast<const char*>(source);
    // Complete a frame left over from the previous call first.
    std::vector<char> joined;
    if (!m_partial.empty()) {
        // The copy joins the saved bytes with this call's data, so a frame split across calls is
        // decoded whole.
        joined = m_partial;
        joined.insert(joined.end(), in, in + length);
        in = joined.data();
        length = static_cast<qint64>(joined.size());
    }
    const qint64 frames = length / fb;
    // The new tail is saved before any early return, so it carries over even when no whole frame
    // is present.
    m_partial.assign(in + frames * fb, in + length);
    if (frames == 0) return true;

    if (m_src == m_dst) {
        out.insert(out.end(), in, in + frames * fb);
        m_framesIn += frames;
        m_framesOut += frames;
        return true;
    }
    toFloat(in, frames, m_in);
    m_framesIn += frames;
    // Equal rates need no history, so output keeps exact pace with input here.
    if (!m_resampler) {
        appendSamples(m_in.data(), frames, out);
        return true;
    }
    return resample(m_in.data(), frames, false, out);
}

bool PcmConverter::finish(std::vector<char>& out) {
    if (!m_open) return false;
    bool ok = true;
    if (m_resampler) {
        // A null input with last set makes soxr hand out everything it still holds.
        ok = resample(nullptr, 0, true, out);
        // The resampler may give a frame less than the rounded count.
        const qint64 missing = expectedFrames(m_framesIn) - m_framesOut;
        if (ok && missing > 0) {
            m_out.assign(static_cast<size_t>(missing * m_dst.channels), 0.0f);
            appendSamples(m_out.data(), missing, out);
        }
    }
    // Zeroes the counters, clears the soxr state and drops any partial frame, so the same formats
    // can start a new stream.
    reset();
    return ok;
}

}  // namespace quillon
