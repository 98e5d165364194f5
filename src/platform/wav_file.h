// Plain PCM WAV files (RIFF, format tag 1, 8 or 16 bits): reading for the
// simulated input and qlntool play, streaming writing for the simulated
// output and qlntool capture.
#pragma once

#include <QFile>
#include <QString>

#include "platform/wave_device.h"

namespace quillon {

class WavReader {
public:
    // Fails with a reason for a file that is missing or not 8/16-bit PCM.
    bool open(const QString& path, QString* error = nullptr);
    const WaveFormat& format() const { return m_format; }
    qint64 dataBytes() const { return m_dataBytes; }
    qint64 frames() const { return m_format.blockAlign() ? m_dataBytes / m_format.blockAlign() : 0; }
    // Reads up to max bytes of audio from the current position; 0 at the end.
    qint64 read(char* dst, qint64 max);
    bool seekFrame(qint64 frame);
    QByteArray readAll();

private:
    QFile m_file;
    WaveFormat m_format;
    qint64 m_dataOffset = 0;
    qint64 m_dataBytes = 0;
    qint64 m_pos = 0;  // bytes of audio read so far
};

class WavWriter {
public:
    ~WavWriter();
    bool open(const QString& path, const WaveFormat& format);
    bool isOpen() const { return m_file.isOpen(); }
    const WaveFormat& format() const { return m_format; }
    bool write(const char* data, qint64 bytes);
    qint64 dataBytes() const { return m_dataBytes; }
    // Brings the header's sizes up to date; the file stays open for more.
    bool updateHeader();
    bool close();

private:
    QFile m_file;
    WaveFormat m_format;
    qint64 m_dataBytes = 0;
};

}  // namespace quillon
