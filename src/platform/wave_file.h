// RIFF WAVE files at the chunk level: find the format and the audio data of
// an existing file, and write a PCM file with its chunk sizes fixed up at the
// end. The stand-in for the multimedia-file (RIFF chunk) functions.
#pragma once

#include <QString>
#include <QtGlobal>

#include "platform/byte_stream.h"

namespace quillon {

// The "fmt " chunk of a WAVE file.
struct RiffFormat {
    quint16 formatTag = 1;  // 1 = PCM, 0xFFFE = extensible (see subFormatTag)
    quint16 channels = 0;
    quint32 samplesPerSec = 0;
    quint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint16 subFormatTag = 0;  // the tag inside an extensible format, else 0

    static RiffFormat pcm(int sampleRate, int channels, int bits);
    // PCM, plainly or inside an extensible format.
    bool isPcm() const { return formatTag == 1 || (formatTag == 0xFFFE && subFormatTag == 1); }
};

// The 44-byte header of a PCM WAVE file holding dataBytes of audio.
QByteArray MakeWaveHeader(const RiffFormat& format, qint64 dataBytes);

struct WaveChunks {
    RiffFormat format;
    qint64 dataOffset = 0;  // first byte of the audio
    qint64 dataSize = 0;    // audio bytes, limited to what the file really holds
};

// Looks for the RIFF form WAVE, its whole "fmt " chunk (at least the 16 bytes
// of a PCM format) and a "data" chunk after it. The caller checks the tag.
bool ReadWaveChunks(ByteStream& in, WaveChunks* chunks);
bool ReadWaveChunks(const QString& name, WaveChunks* chunks);

class WaveWriter {
public:
    ~WaveWriter();

    // Creates the file (replacing an old one) with RIFF, "fmt " and the start
    // of "data".
    bool create(const QString& name, const RiffFormat& format);
    bool write(const void* data, qint64 length);
    // Pads the data chunk to an even length, writes the chunk sizes, closes.
    bool finish();
    // Closes and deletes a file that could not be completed.
    void discard();
    qint64 dataBytes() const { return m_data; }

private:
    ByteStream m_file;
    qint64 m_data = 0;
    bool m_failed = false;
};

}  // namespace quillon
