// PCM-to-PCM conversion between two plain PCM formats: sample rate (libsoxr),
// channel count and 8/16-bit sample width. The stand-in for the operating
// system's audio compression manager on the PCM side, and the converter of
// the simulated devices.
//
// It takes wider formats than the devices do (WaveFormat::isValid): up to 255
// channels and 768 kHz, for what Ogg Vorbis streams carry.
//
// The converter is a stream: feed consecutive pieces of the source with
// convert() and call finish() after the last one, which hands out what the
// resampler still holds. Over a whole stream it produces exactly
// dstSizeFor(total source bytes) bytes, however the source was cut.
#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

#include "sound/wave_device.h"

namespace quillon {

class PcmConverter {
public:
    PcmConverter();
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // False for a format it can't handle; the converter is closed then.
    bool open(const WaveFormat& source, const WaveFormat& target);
    void close();
    bool isOpen() const { return m_open; }
    const WaveFormat& source() const { return m_src; }
    const WaveFormat& target() const { return m_dst; }

    // Target bytes produced from a whole stream of sourceBytes (partial
    // frames don't count); -1 when closed.
    qint64 dstSizeFor(qint64 sourceBytes) const;
    // Source bytes needed for at least targetBytes of output (whole frames,
    // at least one); -1 when closed.
    qint64 srcSizeFor(qint64 targetBytes) const;

    // Converts the next piece of the source and appends the output to out.
    // A trailing partial frame is kept for the next call. The output may lag
    // the input by the resampler's delay; finish() catches up.
    bool convert(const void* source, qint64 length, std::vector<char>& out);
    // Ends the stream: appends the held-back output so that the total matches
    // dstSizeFor, then starts a new stream.
    bool finish(std::vector<char>& out);
    // Drops all history (after a jump in the source) and starts a new stream.
    void reset();

private:
    qint64 expectedFrames(qint64 sourceFrames) const;
    void toFloat(const char* in, qint64 frames, std::vector<float>& out) const;
    void appendSamples(const float* in, qint64 frames, std::vector<char>& out);
    bool resample(const float* in, qint64 frames, bool last, std::vector<char>& out);

    WaveFormat m_src;
    WaveFormat m_dst;
    bool m_open = false;
    struct Resampler;
    std::unique_ptr<Resampler> m_resampler;  // only when the rates differ
    std::vector<char> m_partial;             // bytes of an incomplete source frame
    std::vector<float> m_in;                 // scratch: source as float, target channels
    std::vector<float> m_out;                // scratch: resampled
    qint64 m_framesIn = 0;                   // source frames fed since the stream began
    qint64 m_framesOut = 0;                  // target frames produced since then
};

}  // namespace quillon
