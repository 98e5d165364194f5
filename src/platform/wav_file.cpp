#include "platform/wav_file.h"

#include <QtEndian>
#include <algorithm>
#include <string_view>

namespace quillon {

namespace {

quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
quint16 le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

QByteArray header(const WaveFormat& f, qint64 dataBytes) {
    QByteArray h(44, '\0');
    char* p = h.data();
    const quint32 data = static_cast<quint32>(std::min<qint64>(dataBytes, 0xFFFFFFFFLL - 36));
    std::copy_n("RIFF", 4, p);
    qToLittleEndian<quint32>(36 + data, p + 4);
    std::copy_n("WAVEfmt ", 8, p + 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(static_cast<quint16>(f.channels), p + 22);
    qToLittleEndian<quint32>(static_cast<quint32>(f.sampleRate), p + 24);
    qToLittleEndian<quint32>(static_cast<quint32>(f.bytesPerSecond()), p + 28);
    qToLittleEndian<quint16>(static_cast<quint16>(f.blockAlign()), p + 32);
    qToLittleEndian<quint16>(static_cast<quint16>(f.bitsPerSample), p + 34);
    std::copy_n("data", 4, p + 36);
    qToLittleEndian<quint32>(data, p + 40);
    return h;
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
    char riff[12];
    if (m_file.read(riff, 12) != 12 || std::string_view(riff, 4) != "RIFF" ||
        std::string_view(riff + 8, 4) != "WAVE")
        return fail(error, QStringLiteral("%1 is not a RIFF WAVE file").arg(path));
    bool haveFormat = false;
    for (;;) {
        char chunk[8];
        if (m_file.read(chunk, 8) != 8) return fail(error, QStringLiteral("%1 has no data chunk").arg(path));
        const qint64 size = le32(chunk + 4);
        const std::string_view id(chunk, 4);
        if (id == "fmt ") {
            const QByteArray fmt = m_file.read(size);
            if (fmt.size() < 16 || size < 16)
                return fail(error, QStringLiteral("%1: bad format chunk").arg(path));
            const quint16 tag = le16(fmt.constData());
            m_format.channels = le16(fmt.constData() + 2);
            m_format.sampleRate = static_cast<int>(le32(fmt.constData() + 4));
            m_format.bitsPerSample = le16(fmt.constData() + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the PCM tag in its sub-format.
            const bool pcm =
                tag == 1 || (tag == 0xFFFE && fmt.size() >= 26 && le16(fmt.constData() + 24) == 1);
            if (!pcm || !m_format.isValid())
                return fail(error,
                            QStringLiteral("%1 is not 8- or 16-bit PCM with 1 or 2 channels").arg(path));
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return fail(error, QStringLiteral("%1: data before format").arg(path));
            m_dataOffset = m_file.pos();
            m_dataBytes = std::min<qint64>(size, m_file.size() - m_dataOffset);
            m_dataBytes -= m_dataBytes % m_format.blockAlign();
            m_pos = 0;
            return true;
        } else if (!m_file.seek(m_file.pos() + size)) {
            return fail(error, QStringLiteral("%1 is truncated").arg(path));
        }
        if (size & 1) m_file.seek(m_file.pos() + 1);
    }
}

qint64 WavReader::read(char* dst, qint64 max) {
    const qint64 n = std::min(max, m_dataBytes - m_pos);
    if (n <= 0) return 0;
    const qint64 got = m_file.read(dst, n);
    if (got > 0) m_pos += got;
    return std::max<qint64>(got, 0);
}

bool WavReader::seekFrame(qint64 frame) {
    const qint64 pos = std::clamp<qint64>(frame * m_format.blockAlign(), 0, m_dataBytes);
    if (!m_file.seek(m_dataOffset + pos)) return false;
    m_pos = pos;
    return true;
}

QByteArray WavReader::readAll() {
    QByteArray all(m_dataBytes - m_pos, Qt::Uninitialized);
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
    ok = m_file.seek(end) && ok;
    return m_file.flush() && ok;
}

bool WavWriter::close() {
    if (!m_file.isOpen()) return true;
    bool ok = true;
    if (m_dataBytes & 1) ok = m_file.write("\0", 1) == 1;  // RIFF chunks are padded to even size
    ok = updateHeader() && ok;
    m_file.close();
    return ok;
}

}  // namespace quillon
