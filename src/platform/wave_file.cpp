/*
 * Works with RIFF WAVE files one chunk at a time through ByteStream. ReadWaveChunks walks the
 * chunk headers from byte 12 and records the first "fmt " body and the place and size of a "data"
 * chunk that comes after it. MakeWaveHeader builds the fixed 44-byte PCM header. WaveWriter writes
 * that header with zero sizes, appends audio, and in finish() pads to an even length and patches
 * the two size fields at offsets 4 and 40. A writer that fails, or is destroyed before finish(),
 * deletes its file.
 */
#include "platform/wave_file.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace quillon {
namespace {

// The largest size a 32-bit RIFF field can hold, which is also the all-ones value that streaming
// recorders leave in place of a size.
constexpr qint64 kMaxChunk = 0xFFFFFFFFll;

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

}  // namespace

RiffFormat RiffFormat::pcm(int sampleRate, int channels, int bits) {
    RiffFormat f;
    f.formatTag = 1;
    f.channels = static_cast<quint16>(channels);
    f.samplesPerSec = static_cast<quint32>(sampleRate);
    // For 2 channels of 16 bits, blockAlign is 4, and at 44100 Hz avgBytesPerSec comes to 176400.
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
    // A RIFF size larger than the file is cut to the file, so the walk never goes past the real
    // bytes.
    const qint64 riffEnd = std::min<qint64>(fileSize, 8 + qint64(le32(head + 4)));
    bool haveFormat = false;
    qint64 at = 12;
    while (at + 8 <= riffEnd) {
        unsigned char ch[8];
        if (!in.seek(at) || in.read(ch, 8) != 8) return false;
        const qint64 size = le32(ch + 4);
        const qint64 body = at + 8;
        // Only the first "fmt " chunk counts, and a later one is stepped over like any other
        // chunk.
        if (!haveFormat && std::memcmp(ch, "fmt ", 4) == 0) {
            // The whole chunk must be there; a PCM format needs 16 bytes of it.
            if (size < 16 || body + size > fileSize) return false;
            unsigned char f[26];
            // The first 26 bytes are read when the chunk has them, because in an extensible format
            // the PCM sub-format tag sits at offset 24.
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
            // A size of 0 or all ones means "up to the end of the file".
            if (size == 0 || size == kMaxChunk) chunks->dataSize = fileSize - body;
            return true;
        }
        // Odd-sized chunks are followed by one pad byte. A chunk of size 5 at offset 12 puts the
        // next one at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    // Running out of chunks without finding format and data fails.
    return false;
}

bool ReadWaveChunks(const QString& name, WaveChunks* chunks) {
    ByteStream in;
    return in.open(name, ByteStream::Mode::Read) && ReadWaveChunks(in, chunks);
}

QByteArray MakeWaveHeader(const RiffFormat& format, qint64 dataBytes) {
    QByteArray header(44, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    // The data size is clamped so that 36 + data still fits in 32 bits.
    const quint32 data = static_cast<quint32>(std::min<qint64>(dataBytes, kMaxChunk - 36));
    std::memcpy(h, "RIFF", 4);
    // The 36 covers "WAVE", the 24-byte "fmt " chunk and the "data" chunk header. 1001 data bytes
    // plus the pad byte give a RIFF size of 1038.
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

WaveWriter::~WaveWriter() {
    // A writer that was never finished removes its partial file.
    if (m_file.isOpen()) discard();
}

bool WaveWriter::create(const QString& name, const RiffFormat& format) {
    m_data = 0;
    m_failed = false;
    // Any old file is removed first, so the new one is created fresh.
    ByteStream::remove(name);
    if (!m_file.open(name, ByteStream::Mode::Create)) return false;
    const QByteArray h = MakeWaveHeader(format, 0);
    if (!m_file.write(h.constData(), 44)) {
        discard();
        return false;
    }
    return true;
}

bool WaveWriter::write(const void* data, qint64 length) {
    if (m_failed || !m_file.isOpen()) return false;
    // RIFF sizes are 32-bit; refuse rather than write a header that lies.
    if (length < 0 || 36 + m_data + length + 1 > kMaxChunk || !m_file.write(data, length)) {
        // m_failed is sticky: after one failed write every later write is refused, and finish()
        // discards the file.
        m_failed = true;
        return false;
    }
    m_data += length;
    return true;
}

bool WaveWriter::finish() {
    if (m_failed || !m_file.isOpen()) {
        discard();
        return false;
    }
    bool ok = true;
    // An odd data length gets one zero byte, which the data chunk size does not count.
    if (m_data & 1) {
        const char pad = 0;
        ok = m_file.write(&pad, 1);
    }
    unsigned char n[4];
    // Offset 4 holds the RIFF size and offset 40 the data size, both in the 44-byte header written
    // by create().
    put32(n, static_cast<quint32>(36 + m_data + (m_data & 1)));
    ok = ok && m_file.seek(4) && m_file.write(n, 4);
    put32(n, static_cast<quint32>(m_data));
    ok = ok && m_file.seek(40) && m_file.write(n, 4);
    // A failed close also counts as failure, and the incomplete file is then deleted.
    ok = m_file.close() && ok;
    if (!ok) ByteStream::remove(m_file.name());
    return ok;
}

void WaveWriter::discard() {
    const QString name = m_file.name();
    m_file.close();
    // An empty name means nothing was ever opened, so nothing is removed.
    if (!name.isEmpty()) ByteStream::remove(name);
    m_failed = true;
}

}  // namespace quillon
