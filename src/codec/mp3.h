// MPEG audio layer 3: frame headers, ID3 tags, encoding to MP3 files
// (LAME) and decoding them (mpg123). The stand-in for the MP3 codec of the
// audio compression manager: the export and import jobs convert through it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace quillon {

// One MPEG-1/2/2.5 audio frame header (4 bytes).
struct Mp3FrameHeader {
    int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;    // 1, 2 or 3
    bool protection = false;
    int bitrate = 0;     // kbit/s
    int sampleRate = 0;  // Hz
    bool padding = false;
    bool privateBit = false;
    int channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeExtension = 0;
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
    int frameLength = 0;  // bytes, header included
    int samplesPerFrame = 0;
    // "STEREO", "JOINT STEREO", "DUAL CHANNEL" or "MONO".
    QString channelModeText() const;
    int channels() const { return channelMode == 3 ? 1 : 2; }
    // Parses 4 bytes; nullopt for anything that is no valid header (free
    // format and reserved values included).
    static std::optional<Mp3FrameHeader> parse(const unsigned char* bytes, qsizetype size);
    // The first valid header in data at or after from whose next frame (when
    // it lies within data) is also a valid header of the same version, layer
    // and sample rate; -1 when there is none.
    static qsizetype find(const QByteArray& data, qsizetype from, Mp3FrameHeader* header);
};

// The 128-byte ID3v1 tag (ID3v1.1 when a track is set).
struct Id3v1Tag {
    // Fields numbered as the tag editor numbers them.
    enum Field { Title = 1, Artist = 2, Year = 3, Album = 4, Comment = 5 };
    QString title, artist, album, year, comment;  // Latin-1 in the file
    int track = -1;                               // -1: none
    int genre = -1;                               // -1: none (written as 255)
    void setField(Field field, const QString& value);
    QString field(Field field) const;
    // The 128 bytes; texts are cut to their field and padded with zeros. A
    // track outside 1..255 or a genre outside 0..254 is written as none.
    QByteArray toBytes() const;
    // From the last 128 bytes of a file; nullopt when they don't start "TAG".
    static std::optional<Id3v1Tag> fromBytes(const QByteArray& bytes);
    // Reads, appends or replaces, and removes the tag at the end of a file.
    // An append is written in place (and cut off again when it fails); a
    // replacement or removal writes the file anew beside it and renames it.
    // deleteFromFile is true for a file that had no tag.
    static std::optional<Id3v1Tag> loadFromFile(const QString& path);
    bool saveToFile(const QString& path) const;
    static bool deleteFromFile(const QString& path);
};

// What an ID3v2 tag at the start of a file says, as far as import needs it.
struct Id3v2Info {
    qint64 size = 0;  // bytes of the whole tag, header and footer included
    QString title;    // TIT2, empty when absent
};
// Parses the tag at the start of data (ID3v2.2, 2.3 and 2.4; unsynchronised
// frames and every text encoding); nullopt when data holds no whole, sane tag.
std::optional<Id3v2Info> ReadId3v2(const QByteArray& data);

// One entry of the MP3 format chooser.
struct Mp3Format {
    int sampleRate = 44100;
    int channels = 2;      // 1 mono, 2 (joint) stereo
    int bitrate = 128;     // kbit/s, constant bitrate
    QString text() const;  // "128 kBit/s, 44,100 Hz, Stereo"
    // The constant bitrates an encoder offers at a rate and channel count,
    // lowest first (MPEG-1 32..320, MPEG-2 8..160, MPEG-2.5 8..64).
    static std::vector<Mp3Format> choices(int sampleRate, int channels);
};

// Encodes interleaved 16-bit PCM into an MP3 file. The file is written beside
// the target and takes its place only when finish() succeeds.
class Mp3Encoder {
public:
    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;
    bool open(const QString& path, const Mp3Format& format);
    bool write(const qint16* frames, qint64 frameCount);
    // Flushes the encoder, appends the tag (when given) and renames the file
    // into place. False when anything failed; nothing is left behind then.
    bool finish(const std::optional<Id3v1Tag>& tag);
    void discard();
    QString errorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Decodes an MP3 file to interleaved 16-bit PCM at its own rate and channels.
class Mp3Decoder {
public:
    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;
    // Fails (with errorText) for a file without two consecutive valid frames,
    // and for damaged audio: bytes between frames that belong to no frame or
    // tag, a last frame cut short, a change of format between frames. An
    // import is thus refused before any audio was read.
    bool open(const QString& path);
    int sampleRate() const;
    int channels() const;
    // Frames of the whole stream (exact after a scan, encoder delay and
    // padding removed when the file says them); -1 when unknown.
    qint64 totalFrames() const;
    // Reads up to maxFrames frames; 0 at the end, -1 on a decoding error.
    qint64 read(qint16* frames, qint64 maxFrames);
    // The first frame header (of the first audio frame: a Xing/Info frame
    // before it is passed over) and the tags found in the file.
    const Mp3FrameHeader& firstHeader() const;
    std::optional<Id3v1Tag> id3v1() const;
    std::optional<Id3v2Info> id3v2() const;
    // Title for a new section: ID3v2 title, else ID3v1 title, else empty.
    QString title() const;
    QString errorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace quillon
