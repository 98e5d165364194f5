/*
 * Reads and writes plain PCM WAV audio through QFile. WavReader takes the format and the data
 * chunk's place from ReadWaveChunks, which opens the path a second time on its own, then reads
 * forward from the first audio byte while m_pos counts the bytes consumed against m_dataBytes.
 * WavWriter puts down a 44-byte header that claims no data, appends audio and counts it, and
 * rewrites the header with the real sizes on updateHeader() and again on close().
 */
#include "platform/wav_file.h"

#include "platform/wave_file.h"

#include <QtEndian>
#include <algorithm>

namespace quillon {

namespace {

QByteArray header(const WaveFormat& f, qint64 dataBytes) {
    return MakeWaveHeader(RiffFormat::pcm(f.sampleRate, f.channels, f.bitsPerSample), dataBytes);
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool WavReader::open(const QString& path, QString* error) {
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("cannot open %1").arg(path));
    WaveChunks chunks;
    if (!ReadWaveChunks(path, &chunks))
        return fail(error, QStringLiteral("%1 is not a RIFF WAVE file with format and data").arg(path));
    m_format.channels = chunks.format.channels;
    m_format.sampleRate = static_cast<int>(chunks.format.samplesPerSec);
    m_format.bitsPerSample = chunks.format.bitsPerSample;
    if (!chunks.format.isPcm() || !m_format.isValid())
        return fail(error, QStringLiteral("%1 is not 8- or 16-bit PCM with 1 or 2 channels").arg(path));
    m_dataOffset = chunks.dataOffset;
    // The length is cut down to whole frames: with 16-bit stereo (blockAlign 4), a data chunk of
    // 1003 bytes gives 1000.
    m_dataBytes = chunks.dataSize - chunks.dataSize % m_format.blockAlign();
    m_pos = 0;
    // The result depends on this seek, which leaves the file at the first audio byte.
    return m_file.seek(m_dataOffset);
}

qint64 WavReader::read(char* dst, qint64 max) {
    // The read is capped at the audio that remains, so any chunks after the data never come back
    // as samples. With 1000 bytes, m_pos 900 and max 4096, n is 100.
    const qint64 n = std::min(max, m_dataBytes - m_pos);
    if (n <= 0) return 0;
    const qint64 got = m_file.read(dst, n);
    if (got > 0) m_pos += got;
    // A failed QFile read returns -1, and that is reported as 0 with m_pos left unchanged.
    return std::max<qint64>(got, 0);
}

bool WavReader::seekFrame(qint64 frame) {
    // A frame number becomes a byte offset that is clamped into the data. Frame 10 at blockAlign 4
    // is byte 40, and a frame past the end lands on the end.
    const qint64 pos = std::clamp<qint64>(frame * m_format.blockAlign(), 0, m_dataBytes);
    if (!m_file.seek(m_dataOffset + pos)) return false;
    m_pos = pos;
    return true;
}

QByteArray WavReader::readAll() {
    QByteArray all(m_dataBytes - m_pos, Qt::Uninitialized);
    // The buffer is shrunk to what read() actually delivered, which is empty when the read fails.
    all.resize(read(all.data(), all.size()));
    return all;
}

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::open(const QString& path, const WaveFormat& format) {
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    m_format = format;
    m_dataBytes = 0;
    // The header claims 0 data bytes for now, and updateHeader() or close() puts in the real size
    // later.
    return m_file.write(header(format, 0)) == 44;
}

bool WavWriter::write(const char* data, qint64 bytes) {
    if (!m_file.isOpen()) return false;
    if (bytes <= 0) return true;
    if (m_file.write(data, bytes) != bytes) return false;
    m_dataBytes += bytes;
    return true;
}

bool WavWriter::updateHeader() {
    if (!m_file.isOpen()) return false;
    const qint64 end = m_file.pos();
    bool ok = m_file.seek(0) && m_file.write(header(m_format, m_dataBytes)) == 44;
    // The old position comes back even when the header write failed, so later writes still append
    // after the audio.
    ok = m_file.seek(end) && ok;
    return m_file.flush() && ok;
}

bool WavWriter::close() {
    if (!m_file.isOpen()) return true;
    bool ok = true;
    if (m_dataBytes & 1) ok = m_file.write("\0", 1) == 1;  // RIFF chunks are padded to even size
    // The pad byte is not added to m_dataBytes: MakeWaveHeader counts it in the RIFF size only,
    // and the data size stays odd.
    ok = updateHeader() && ok;
    m_file.close();
    return ok;
}

}  // namespace quillon
