// WAV files to import. The chunk layout is checked by hand first, so that
// each fault gets its own outcome and a header that claims more audio than
// the file holds is refused instead of cut short; then libsndfile decodes
// whatever it knows (8-, 16-, 24- and 32-bit integer PCM, float,
// WAVE_FORMAT_EXTENSIBLE, the ADPCM kinds, any rate and channel count) into
// interleaved 16-bit frames.
#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

enum class WavProblem {
    None,
    CannotOpen,      // the file does not open
    NotRiff,         // no RIFF form WAVE at its start (empty files included)
    NoFormatChunk,   // no "fmt " chunk before the audio
    BadFormatChunk,  // a "fmt " chunk shorter than 16 bytes, or cut off
    NoDataChunk,     // no "data" chunk after it
    DataTruncated,   // the data chunk claims more bytes than the file holds
    Unsupported,     // a coding libsndfile does not read, or frames that don't add up
};

struct WavLayout {
    quint16 formatTag = 0;
    quint16 subFormatTag = 0;  // inside WAVE_FORMAT_EXTENSIBLE
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataSize = 0;  // what the file holds of it
};

// The chunk check alone.
WavProblem InspectWavFile(const QString& path, WavLayout* layout = nullptr);

class WavSource {
public:
    WavSource() = default;
    ~WavSource();
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    WavProblem open(const QString& path);
    void close();
    const WavLayout& layout() const { return m_layout; }
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    qint64 frames() const { return m_frames; }
    // Reads up to maxFrames 16-bit frames (channels() samples each); 0 at the
    // end, -1 when the file could not be read or ended before its frames.
    qint64 read(qint16* frames, qint64 maxFrames);

private:
    void* m_file = nullptr;  // SNDFILE*
    WavLayout m_layout;
    int m_rate = 0;
    int m_channels = 0;
    qint64 m_frames = 0;
    qint64 m_read = 0;
};

}  // namespace quillon
