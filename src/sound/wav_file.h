// RIFF WAVE files: finding the format and the audio of an existing file at
// the chunk level, reading plain PCM from it, and writing a PCM file whose
// chunk sizes are fixed up as it grows and at its end. The stand-in for the
// multimedia-file (RIFF chunk) functions; the codec, the simulated devices
// and qlntool all read and write WAV files through this one module.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/byte_stream.h"
#include "sound/wave_device.h"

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
    static RiffFormat pcm(const WaveFormat& format) {
        return pcm(format.sampleRate, format.channels, format.bitsPerSample);
    }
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
// of a PCM format) and a "data" chunk after it. A data size of 0 or -1, as
// streaming recorders leave it, means the rest of the file. The caller checks
// the tag.
bool ReadWaveChunks(ByteStream& in, WaveChunks* chunks);
bool ReadWaveChunks(const QString& name, WaveChunks* chunks);

// The audio of a WAVE file that the sound devices can take: PCM (plain or
// extensible), 8 or 16 bits, 1 or 2 channels. A partial last frame is left out.
class WavReader {
public:
    // Fails with a reason for a file that is missing, not a WAVE file, or not
    // such PCM.
    bool open(const QString& path, QString* error = nullptr);
    void close() { m_file.close(); }
    const WaveFormat& format() const { return m_format; }
    qint64 dataBytes() const { return m_dataBytes; }
    qint64 frames() const { return m_format.blockAlign() ? m_dataBytes / m_format.blockAlign() : 0; }
    // Reads up to max bytes of audio from the current position; 0 at the end.
    qint64 read(char* dst, qint64 max);
    bool seekFrame(qint64 frame);
    // The audio from the current position to the end.
    QByteArray readAll();

private:
    ByteStream m_file;
    WaveFormat m_format;
    qint64 m_dataOffset = 0;
    qint64 m_dataBytes = 0;
    qint64 m_pos = 0;  // bytes of audio read so far
};

// Writes a PCM WAVE file: RIFF, "fmt " and "data" chunks, the audio after them.
//
// Sizes in RIFF are 32-bit: a write that would take the file past them is
// refused and leaves the file as it was, still fit to be finished. A write the
// disk refuses leaves an unknown part behind: the writer then refuses
// everything and finish() fails and deletes the file.
//
// A writer destroyed while the file is open discards it, as QSaveFile does:
// a file counts as written only when finish() said so. Whoever keeps what was
// written so far calls finish() itself.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file (replacing an old one) with its header; a file that
    // cannot be created leaves nothing behind. An open file is discarded first.
    bool create(const QString& path, const RiffFormat& format);
    bool create(const QString& path, const WaveFormat& format) {
        return create(path, RiffFormat::pcm(format));
    }
    bool isOpen() const { return m_file.isOpen(); }
    const RiffFormat& format() const { return m_format; }
    qint64 dataBytes() const { return m_data; }

    bool write(const void* data, qint64 bytes);
    // Writes the sizes of what is there into the header and pushes it to
    // disk, so that readers see a whole file; the file stays open for more.
    bool updateHeader();
    // Pads the data chunk to an even length, writes the sizes and closes.
    // False when any of it (or an earlier write) failed; the file is deleted then.
    bool finish();
    // Closes and deletes the file; a finished file is left alone.
    void discard();

private:
    ByteStream m_file;
    RiffFormat m_format;
    qint64 m_data = 0;
    bool m_failed = false;
};

}  // namespace quillon
