/*
 * Checks a WAV file's RIFF chunk layout by hand, then opens it with libsndfile and reads it as
 * interleaved 16-bit frames. InspectWavFile walks the chunks from offset 12 and fills a WavLayout
 * with the fmt fields and with the data chunk's offset and size. WavSource::open runs that check
 * first and hands the file to libsndfile only when it reports None; it then compares libsndfile's
 * frame count with the data size. read hands out frames until m_read reaches m_frames. close
 * resets the counters, so open can be called again on the same object.
 */
#include "exchange/wav_source.h"

#include <sndfile.h>

#include <QFile>

namespace quillon {

namespace {

// Reads a little-endian 32-bit value; each byte is widened through quint8 so that high bytes do
// not sign-extend. Example: bytes 10 27 00 00 give 0x2710 = 10000.
quint32 le32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}
// The 16-bit counterpart of le32, built the same way.
quint16 le16(const char* p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// Bytes per frame of the codings whose size is known, 0 for the others.
int frameBytes(int format, int channels) {
    // Only the sub-format bits are looked at. Example: 24-bit PCM with 2 channels gives 6 bytes
    // per frame, while the ADPCM kinds give 0, which open takes as a count it cannot check.
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
            return channels;
        case SF_FORMAT_PCM_16:
            return 2 * channels;
        case SF_FORMAT_PCM_24:
            return 3 * channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4 * channels;
        case SF_FORMAT_DOUBLE:
            return 8 * channels;
        default:
            return 0;
    }
}

}  // namespace

WavProblem InspectWavFile(const QString& path, WavLayout* layout) {
    WavLayout l;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return WavProblem::CannotOpen;
    const qint64 size = f.size();
    const QByteArray head = f.read(12);
    // A file shorter than 12 bytes (an empty one included) or with the wrong RIFF or WAVE tag is
    // NotRiff.
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return WavProblem::NotRiff;

    bool haveFormat = false;
    qint64 at = 12;
    // Each chunk header is 8 bytes, a 4-byte id and a little-endian length; the loop stops once no
    // full header fits before the end of the file.
    while (at + 8 <= size) {
        if (!f.seek(at)) return WavProblem::CannotOpen;
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8) break;
        const QByteArray id = chunk.left(4);
        const quint32 length = le32(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            // The fmt body needs 16 bytes both as declared and as present in the file; at most 40
            // bytes of it are read, which is enough to reach the sub-format at offset 24.
            if (length < 16 || body + 16 > size) return WavProblem::BadFormatChunk;
            const QByteArray fmt = f.read(qMin<qint64>(length, 40));
            if (fmt.size() < 16) return WavProblem::BadFormatChunk;
            l.formatTag = le16(fmt.constData());
            l.channels = le16(fmt.constData() + 2);
            l.sampleRate = int(le32(fmt.constData() + 4));
            l.bitsPerSample = le16(fmt.constData() + 14);
            // For the tag 0xFFFE the sub-format is taken from offset 24, but only when at least 26
            // bytes were read; otherwise it stays 0.
            if (l.formatTag == 0xFFFE && fmt.size() >= 26) l.subFormatTag = le16(fmt.constData() + 24);
            haveFormat = true;
        } else if (id == "data") {
            // A data chunk that comes before any fmt chunk is refused, not skipped.
            if (!haveFormat) return WavProblem::NoFormatChunk;
            l.dataOffset = body;
            // Streaming recorders leave 0 or -1 for "up to the end".
            if (length == 0 || length == 0xFFFFFFFFu) {
                l.dataSize = size - body;
            } else if (body + qint64(length) > size) {
                return WavProblem::DataTruncated;
            } else {
                l.dataSize = length;
            }
            // The caller's layout is written only on success.
            if (layout) *layout = l;
            return WavProblem::None;
        }
        // Chunk bodies are padded to an even length. Example: a 3-byte chunk at 12 puts the next
        // header at 12 + 8 + 3 + 1 = 24.
        at = body + qint64(length) + (length & 1);
    }
    // Reached when the file ends with no data chunk; the outcome tells whether a fmt chunk was
    // seen.
    return haveFormat ? WavProblem::NoDataChunk : WavProblem::NoFormatChunk;
}

WavSource::~WavSource() {
    close();
}

void WavSource::close() {
    if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
    m_file = nullptr;
    m_rate = m_channels = 0;
    m_frames = m_read = 0;
}

WavProblem WavSource::open(const QString& path) {
    close();
    const WavProblem problem = InspectWavFile(path, &m_layout);
    if (problem != WavProblem::None) return problem;

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return WavProblem::Unsupported;
    // Frames must fit in what the header and the file say; libsndfile would
    // otherwise quietly read less than it announced.
    const int bytes = frameBytes(info.format, info.channels);
    // Example: 16-bit stereo is 4 bytes per frame, so a dataSize of 4000 allows at most 1000
    // frames. When bytes is 0 the count is taken as libsndfile gives it.
    const bool consistent = info.channels > 0 && info.samplerate > 0 && info.frames >= 0 &&
                            (bytes == 0 || info.frames <= m_layout.dataSize / bytes);
    if (!consistent) {
        sf_close(file);
        return WavProblem::Unsupported;
    }
    // Float samples beyond full scale are clipped, not wrapped round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The members are set only here, so a failed open leaves the object closed by the close at its
    // start.
    m_file = file;
    m_rate = info.samplerate;
    m_channels = info.channels;
    m_frames = info.frames;
    return WavProblem::None;
}

qint64 WavSource::read(qint16* frames, qint64 maxFrames) {
    if (!m_file) return -1;
    // Requests are capped at the frames not yet read, so reading never asks beyond the announced
    // count.
    const qint64 want = qMin(maxFrames, m_frames - m_read);
    if (want <= 0) return 0;
    const sf_count_t got = sf_readf_short(static_cast<SNDFILE*>(m_file), frames, want);
    // A short read before the announced end is reported as an error, not as the end.
    if (got != want) return -1;
    m_read += got;
    return got;
}

}  // namespace quillon
