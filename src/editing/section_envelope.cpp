/*
 * Builds the editor's envelope by sampling a short block at each pixel's place: raw PCM read from
 * the working cassette between MessageStart and MessageEnd, or audio decoded after a seek in the
 * temporary Ogg file; Peak turns each block into one level.
 */
#include "editing/section_envelope.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codec/ogg_vorbis.h"
#include "document/meeting_document.h"

namespace quillon {

namespace {

// Samples read at each pixel's place.
constexpr qint64 kProbeBytes = 8192;

// Samples are read as little-endian; 8-bit ones are unsigned around 128 and shifted to the 16-bit
// scale, so every width peaks at 32768, which gives 1.0.
float Peak(const QByteArray& bytes, int bits) {
    int peak = 0;
    if (bits == 8) {
        for (const char c : bytes) peak = std::max(peak, std::abs(int(quint8(c)) - 128) << 8);
    } else if (bits == 16) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            peak = std::max(peak, std::abs(int(qint16(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8))));
    } else {
        // Wider samples: their top two bytes.
        const int width = bits / 8;
        for (qsizetype i = 0; i + width <= bytes.size(); i += width)
            peak = std::max(
                peak,
                std::abs(int(qint16(quint8(bytes[i + width - 2]) | quint8(bytes[i + width - 1]) << 8))));
    }
    return std::min(1.0f, float(peak) / 32768.0f);
}

std::vector<float> PcmEnvelope(MeetingDocument& doc, int pixels) {
    Cassette& c = doc.cassette;
    const qint64 start = c.MessageStart(), length = c.MessageEnd() - c.MessageStart();
    const int frame = std::max(1, c.Channels * c.BitsPerSample / 8);
    QFile f(doc.files.TempFolder() + WorkingFiles::kCassette);
    if (length <= 0 || !f.open(QIODevice::ReadOnly)) return {};
    std::vector<float> peaks;
    peaks.reserve(std::size_t(pixels));
    for (int p = 0; p < pixels; ++p) {
        qint64 at = length * p / pixels;
        // Offsets are rounded down to a whole frame counted from MessageStart. Example: a length
        // of 1000000 at 100 pixels with a 4-byte frame puts pixel 1 at 10000 and reads min(8192,
        // 20000 − 10000) = 8192 bytes.
        at -= at % frame;
        const qint64 span = std::min(kProbeBytes, length * (p + 1) / pixels - at);
        // A pixel whose share is empty or cannot be reached gets level 0, so the vector keeps one
        // entry per pixel.
        if (span <= 0 || !f.seek(start + at)) {
            peaks.push_back(0);
            continue;
        }
        peaks.push_back(Peak(f.read(span - span % frame), c.BitsPerSample));
    }
    return peaks;
}

std::vector<float> OggEnvelope(MeetingDocument& doc, int pixels) {
    TOvOggVorbis codec;
    const QString file = doc.files.FTmpCassetteFileName();
    try {
        // A file the codec refuses, by its result or by throwing EInvalidFile, yields no envelope.
        if (!codec.PrepareDecode(file)) return {};
    } catch (const EInvalidFile&) {
        return {};
    }
    const double total = codec.TotalInSeconds();
    std::vector<float> peaks;
    QByteArray block(kProbeBytes, Qt::Uninitialized);
    // A stream without length gives an empty vector, since the loop never runs.
    for (int p = 0; p < pixels && total > 0; ++p) {
        if (!codec.JumpInSeconds(total * p / pixels)) {
            peaks.push_back(0);
            continue;
        }
        const qint64 got = codec.Decode(block.data(), block.size());
        peaks.push_back(got > 0 ? Peak(block.left(got), codec.Bits()) : 0.0f);
    }
    codec.FinishDecode();
    return peaks;
}

}  // namespace

std::vector<float> SectionEnvelope(MeetingDocument& doc, int pixels) {
    if (pixels <= 0 || doc.cassette.SectionCount <= 0) return {};
    return doc.cassette.isVorbis() ? OggEnvelope(doc, pixels) : PcmEnvelope(doc, pixels);
}

}  // namespace quillon
