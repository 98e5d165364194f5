/*
 * Reads and writes RIFF WAVE files. ReadWaveChunks walks the chunks for the first fmt chunk and
 * the data chunk after it; WavReader opens a file through it, accepts only PCM that the wave
 * format deems valid, and reads whole frames with a position relative to the data chunk. WavWriter
 * writes a 44-byte header with zero sizes, appends data while counting it, and rewrites the header
 * from that count in updateHeader and finish. After a failed write it refuses further work, and
 * finish or discard removes the file.
 */
#include "sound/wav_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quillon {
namespace {

// The largest size a 32-bit chunk field can hold.
constexpr qint64 kMaxChunk = 0xFFFFFFFFll;
// RIFF header, a 16-byte fmt chunk and the data chunk's header.
constexpr qint64 kHeaderBytes = 44;

quint32 le32(const unsigned char* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const unsigned char* p) {
    return quint16(p[0] | (p[1] << 8));
}
void put32(unsigned char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, quint16 v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

RiffFormat RiffFormat::pcm(int sampleRate, int channels, int bits) {
    RiffFormat f;
    f.formatTag = 1;
    f.channels = static_cast<quint16>(channels);
    f.samplesPerSec = static_cast<quint32>(sampleRate);
    // For 44100 Hz, 2 channels, 16 bits: blockAlign 4 and avgBytesPerSec 176400.
    f.blockAlign = static_cast<quint16>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    f.bitsPerSample = static_cast<quint16>(bits);
    return f;
}

bool ReadWaveChunks(ByteStream& in, WaveChunks* chunks) {
    unsigned char head[12];
    if (!in.seek(0) || in.read(head, 12) != 12) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    const qint64 fileSize = in.size();
    // The walk stops at the declared RIFF end or the file's real end, whichever comes first.
    const qint64 riffEnd = std::min<qint64>(fileSize, 8 + qint64(le32(head + 4)));
    bool haveFormat = false;
    qint64 at = 12;
    while (at + 8 <= riffEnd) {
        unsigned char ch[8];
        if (!in.seek(at) || in.read(ch, 8) != 8) return false;
        const qint64 size = le32(ch + 4);
        const qint64 body = at + 8;
        // Only the first fmt chunk counts; a data chunk before it is skipped like any other chunk.
        if (!haveFormat && std::memcmp(ch, "fmt ", 4) == 0) {
            // The whole chunk must be there; a PCM format needs 16 bytes of it.
            if (size < 16 || body + size > fileSize) return false;
            unsigned char f[26];
            // 26 bytes reach the extensible format's sub-format tag at offset 24; the read follows
            // directly on the chunk header.
            const qint64 want = size >= 26 ? 26 : 16;
            if (in.read(f, want) != want) return false;
            RiffFormat& w = chunks->format;
            w.formatTag = le16(f);
            w.channels = le16(f + 2);
            w.samplesPerSec = le32(f + 4);
            w.avgBytesPerSec = le32(f + 8);
            w.blockAlign = le16(f + 12);
            w.bitsPerSample = le16(f + 14);
            w.subFormatTag = want >= 26 && w.formatTag == 0xFFFE ? le16(f + 24) : 0;
            haveFormat = true;
        } else if (haveFormat && std::memcmp(ch, "data", 4) == 0) {
            chunks->dataOffset = body;
            // Files written by streaming recorders carry 0 or -1 here.
            chunks->dataSize = std::min<qint64>(size, fileSize - body);
            if (size == 0 || size == kMaxChunk) chunks->dataSize = fileSize - body;
            return true;
        }
        // Odd-sized chunks are followed by a pad byte: a 7-byte chunk at 12 puts the next chunk at
        // 28.
        at = body + size + (size & 1);
    }
    // No data chunk followed a fmt chunk.
    return false;
}

bool ReadWaveChunks(const QString& name, WaveChunks* chunks) {
    ByteStream in;
    return in.open(name, ByteStream::Mode::Read) && ReadWaveChunks(in, chunks);
}

QByteArray MakeWaveHeader(const RiffFormat& format, qint64 dataBytes) {
    QByteArray header(kHeaderBytes, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    const quint32 data = static_cast<quint32>(std::clamp<qint64>(dataBytes, 0, kMaxChunk - 36));
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts the pad byte of odd data: 1001 data bytes give 1038.
    put32(h + 4, 36 + data + (data & 1));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, format.formatTag);
    put16(h + 22, format.channels);
    put32(h + 24, format.samplesPerSec);
    put32(h + 28, format.avgBytesPerSec);
    put16(h + 32, format.blockAlign);
    put16(h + 34, format.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    return header;
}

// ---------------------------------------------------------------------------

bool WavReader::open(const QString& path, QString* error) {
    m_file.close();
    // Cleared first, so after a failed open reads return 0.
    m_dataOffset = m_dataBytes = m_pos = 0;
    if (!m_file.open(path, ByteStream::Mode::Read))
        return fail(error, QStringLiteral("cannot open %1").arg(path));
    WaveChunks chunks;
    if (!ReadWaveChunks(m_file, &chunks)) {
        m_file.close();
        return fail(error, QStringLiteral("%1 is not a RIFF WAVE file with format and data").arg(path));
    }
    m_format.channels = chunks.format.channels;
    m_format.sampleRate = static_cast<int>(std::min<quint32>(chunks.format.samplesPerSec, INT_MAX));
    m_format.bitsPerSample = chunks.format.bitsPerSample;
    if (!chunks.format.isPcm() || !m_format.isValid()) {
        m_file.close();
        return fail(error, QStringLiteral("%1 is not 8- or 16-bit PCM with 1 or 2 channels").arg(path));
    }
    m_dataOffset = chunks.dataOffset;
    // Rounded down to whole frames: 1001 bytes of 16-bit stereo become 1000.
    m_dataBytes = chunks.dataSize - chunks.dataSize % m_format.blockAlign();
    return m_file.seek(m_dataOffset);
}

qint64 WavReader::read(char* dst, qint64 max) {
    // Never past the data chunk, so trailing chunks are not read as audio.
    const qint64 n = std::min(max, m_dataBytes - m_pos);
    if (n <= 0 || !m_file.isOpen()) return 0;
    const qint64 got = m_file.read(dst, n);
    if (got <= 0) return 0;
    m_pos += got;
    return got;
}

bool WavReader::seekFrame(qint64 frame) {
    // Clamped into the data: a frame past the end lands there and later reads return 0.
    const qint64 pos = std::clamp<qint64>(frame * m_format.blockAlign(), 0, m_dataBytes);
    if (!m_file.seek(m_dataOffset + pos)) return false;
    m_pos = pos;
    return true;
}

QByteArray WavReader::readAll() {
    // From the current position to the end, shrunk to what was actually read.
    QByteArray all(m_dataBytes - m_pos, Qt::Uninitialized);
    all.resize(read(all.data(), all.size()));
    return all;
}

// ---------------------------------------------------------------------------

WavWriter::~WavWriter() {
    // A writer that was never finished leaves no file behind.
    if (m_file.isOpen()) discard();
}

bool WavWriter::create(const QString& path, const RiffFormat& format) {
    if (m_file.isOpen()) discard();
    m_format = format;
    m_data = 0;
    m_failed = false;
    // Any file already at the path is removed first.
    ByteStream::remove(path);
    if (!m_file.open(path, ByteStream::Mode::Create)) return false;
    // Sizes of zero until updateHeader or finish writes the real count.
    const QByteArray header = MakeWaveHeader(format, 0);
    if (!m_file.write(header.constData(), header.size())) {
        discard();
        return false;
    }
    return true;
}

bool WavWriter::write(const void* data, qint64 bytes) {
    if (m_failed || !m_file.isOpen() || bytes < 0) return false;
    // Refused rather than written under a header that lies.
    if (kHeaderBytes - 8 + m_data + bytes + 1 > kMaxChunk) return false;
    if (!m_file.write(data, bytes)) {
        // Latched: every later write, update or finish fails.
        m_failed = true;
        return false;
    }
    m_data += bytes;
    return true;
}

bool WavWriter::updateHeader() {
    if (m_failed || !m_file.isOpen()) return false;
    const qint64 end = m_file.pos();
    const QByteArray header = MakeWaveHeader(m_format, m_data);
    // Returns to the end so appending continues after the rewritten header.
    const bool ok = m_file.seek(0) && m_file.write(header.constData(), header.size()) && m_file.seek(end) &&
                    m_file.flush();
    if (!ok) m_failed = true;
    return ok;
}

bool WavWriter::finish() {
    if (m_failed || !m_file.isOpen()) {
        discard();
        return false;
    }
    bool ok = true;
    if (m_data & 1) {
        const char pad = 0;  // RIFF chunks are padded to even size
        ok = m_file.write(&pad, 1);
    }
    const QByteArray header = MakeWaveHeader(m_format, m_data);
    ok = ok && m_file.seek(0) && m_file.write(header.constData(), header.size());
    // Closed even after an earlier failure; any failure removes the file.
    ok = m_file.close() && ok;
    if (!ok) ByteStream::remove(m_file.name());
    return ok;
}

void WavWriter::discard() {
    const QString name = m_file.name();
    const bool wasOpen = m_file.isOpen();
    m_file.close();
    // Removes only a file this writer had open; m_failed stays set until the next create.
    if (wasOpen && !name.isEmpty()) ByteStream::remove(name);
    m_failed = true;
}

}  // namespace quillon
