// The cassette: the working store of a meeting's audio and its section table,
// uncompressed (one file, table at its end) or compressed (one Ogg Vorbis file
// per section and a footer file with the table).
#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "codec/ogg_reencode.h"
#include "codec/ogg_vorbis.h"
#include "document/document_error.h"
#include "document/document_state.h"
#include "document/section_table.h"
#include "document/working_files.h"
#include "platform/progress.h"

namespace quillon {

// Lengths of a compressed section file, from the position codec.
class OggLengthProvider {
public:
    virtual ~OggLengthProvider() = default;
    struct Totals {
        qint64 rawBytes = 0;
        double seconds = 0;
    };
    virtual std::optional<Totals> totals(const QString& file) = 0;
};

// Lengths from the position codec, which it prepares on the file when it is
// not decoding already.
class CodecLengthProvider : public OggLengthProvider {
public:
    explicit CodecLengthProvider(TOvOggVorbis& codec) : m_codec(codec) {}
    std::optional<Totals> totals(const QString& file) override;

private:
    TOvOggVorbis& m_codec;
};

class Cassette {
public:
    static constexpr qint64 kReadBlock = 262144;
    static constexpr qint64 kCopyChunk = 1048576;

    Cassette(DocumentState& state, WorkingFiles& files);

    // --- hooks to the rest of the program
    void setWriteMinutes(std::function<void()> f) { m_writeMinutes = std::move(f); }
    // Told whenever the current section's range is set: whether it holds audio.
    void setSectionRangeChanged(std::function<void(bool hasAudio)> f) { m_rangeChanged = std::move(f); }
    // Told when a working file does not open or cannot be created; the
    // operation then fails as its result says.
    void setErrorReporter(std::function<void(const DocumentError&)> f) { m_reportError = std::move(f); }
    void setOggLengthProvider(OggLengthProvider* p) { m_oggLength = p; }
    void setProgress(ProgressSink* p) { m_progress = p ? p : &m_noProgress; }
    // The codec that records and plays compressed sections, and the one that
    // answers position queries.
    void setCodecs(TOvOggVorbis* recordPlay, TOvOggVorbis* positions) {
        m_codec = recordPlay;
        m_posCodec = positions;
    }

    // --- kind and format
    // Decides the kind from the override, the meeting file or the settings and
    // caches it; a compressed meeting file's word also gives the Ogg quality.
    bool CassTypeIsVorbis();
    bool isVorbis() const { return m_vorbis; }  // the cached answer
    void setCachedKind(bool vorbis) { m_vorbis = vorbis; }

    int SampleRate = 44100;
    int Channels = 1;
    int BitsPerSample = 8;
    int OggQuality = 3;

    int OneSecondBytes() const { return SampleRate * Channels * BitsPerSample / 8; }
    double VorbisOneSecondRawBytes();
    double RawToSeconds(qint64 bytes);
    qint64 PcmToRaw(qint64 bytes);
    int MessageDuration();
    int MessagePosition();
    quint32 formatWord() const;

    // --- sections and positions
    int MessageNumber() const { return m_messageNumber; }
    // Switches to section n (1..SectionCount, different from the current):
    // writes the minutes and moves the stream to that section's file.
    void setMessageNumber(int n);
    int SectionCount = 0;
    qint64 MessageStart() const { return m_messageStart; }
    qint64 MessageEnd() const { return m_messageEnd; }
    void setMessageStart(qint64 v);
    void setMessageEnd(qint64 v);
    qint64 CurrentPos() const { return m_posBase + m_posOffset; }
    // Sets the position, on a whole frame (wholeFrame).
    void setCurrentPos(qint64 v);
    // Counts on without rounding (the captured bytes of a take).
    void advancePosition(qint64 bytes) { m_posOffset += bytes; }
    // The played offset over the base (what playback has played since the
    // device opened at the base), on a whole frame.
    void setPlayedOffset(qint64 bytes);
    // An uncompressed position inside the current section rounded down to a
    // whole sample frame of the section, so that playback, an insert or a cut
    // never starts in the middle of a sample (16-bit or stereo audio would
    // play as noise). The section's ends and positions outside it stay as
    // they are; compressed positions are raw bytes of the Ogg stream, which
    // the decoder finds its samples in by itself.
    qint64 wholeFrame(qint64 pos) const;
    int frameBytes() const { return Channels * BitsPerSample / 8; }
    qint64 OpenCassPos() const { return m_openCassPos; }
    void setOpenCassPos(qint64 v);
    double OpenCassSeconds() const { return m_openCassSeconds; }
    QString CurrentSectionName;
    bool VorbisRateStale = true;
    // The raw position to decode next (compressed cassettes).
    qint64 rawNext() const { return m_rawNext; }

    // --- the stream
    QFile* CassetteStream() const { return m_stream.get(); }
    bool Sleep() const { return !m_stream; }
    void closeStream() { m_stream.reset(); }
    // The footer of a compressed cassette; its section files lie beside it.
    QString footerFileName() const { return m_files.FTmpFooterFileName(); }
    // Opens the current cassette file (FTmpCassetteFileName) in mode.
    bool openStream(unsigned mode);
    // Opens it read-write, deny write, when it exists.
    void reopenIfExists(const QString& file);

    // --- the table
    struct TableCheck {
        bool valid = false;      // marker found, rate accepted
        bool irregular = false;  // record numbers outside the regular range
    };
    // Reads the table of the open cassette and takes format, count and the
    // first live section from it.
    TableCheck ReadTableAfterOpen();
    // An empty cassette of the given kind in the working folder.
    bool CreateEmpty(bool vorbis);
    std::optional<SectionRecord> LookUp(int n);
    QString ReadSectionName(int n);
    // Renames section n; the user name is cleaned and cut to fit.
    bool WriteSectionName(int n, const QString& userName);
    // Sets the byte range of record n in the footer; a footer without marker is
    // rebuilt and a missing record appended with a name of the current time.
    bool SetRecordRange(int n, qint64 start, qint64 end);
    // Deletes the current section (and compacts, as the settings say).
    bool MarkDeleted();
    // Drops deleted records from the footer.
    bool CompactFooter();
    // Removes the audio and records of deleted sections of an uncompressed
    // cassette in place. A table that breaks the layout leaves it unchanged.
    bool CompactPcm();
    // Whether a new section may be added; an uncompressed table is full at
    // kMaxPcmRecords records (deleted ones count). why gets the reason.
    bool CanAddSection(QString* why = nullptr);
    static QString tableFullText();

    // --- compressed sections
    static constexpr qint32 kSerial = 1234567890;
    // How a take of this cassette is encoded (its rate, channels, quality,
    // serial and comments); a stored quality outside 0..10 is the default.
    OggEncoding SectionEncoding() const;
    static QStringList SectionComments();
    // Prepares the encoder on the current section's file; for an insert the
    // section's audio is first moved to the insert file.
    bool BeginOggSection(bool insert = false);
    void EndOggEncoding();
    bool BeginOggDecoding();
    void EndOggDecoding();
    const char* DecodeBuffer() const { return m_decodeBuffer.constData(); }
    // Forgets the decoded block, so that the next read decodes afresh.
    void InvalidateReadWindow() {
        m_bufferFrom = -1;
        m_bufferAfter = -1;
    }

    // --- audio
    // How many bytes the next ReadAudio may take; for a compressed cassette
    // this decodes the next block (0 at the end or on failure).
    qint64 PrepareRead(bool restart);
    qint64 ReadAudio(char* buffer, qint64 count);
    qint64 WriteAudio(const char* data, qint64 count);
    qint64 CassetteSize();
    bool SectionFilesFit(qint64 bytes);

    // Sets the number without switching files (after a meeting file was unpacked).
    void setRawMessageNumber(int n) { m_messageNumber = n; }
    // Resets number, count and positions (no section).
    void resetCounters();

private:
    bool withTable(const std::function<bool(QFile& table, bool footer)>& fn);
    void takeSection(const SectionRecord& r);
    // OpenWorkingFile that reports its failure.
    std::unique_ptr<QFile> openWorking(const QString& path, unsigned mode);
    void rangeChanged();

    DocumentState& m_state;
    WorkingFiles& m_files;
    std::function<void()> m_writeMinutes;
    std::function<void(bool)> m_rangeChanged;
    std::function<void(const DocumentError&)> m_reportError;
    OggLengthProvider* m_oggLength = nullptr;
    NoProgress m_noProgress;
    ProgressSink* m_progress = &m_noProgress;

    std::unique_ptr<QFile> m_stream;
    bool m_vorbis = false;
    int m_messageNumber = 0;
    qint64 m_messageStart = 0;
    qint64 m_messageEnd = 0;
    qint64 m_posBase = 0;
    qint64 m_posOffset = 0;
    qint64 m_rawNext = 0;
    qint64 m_openCassPos = 0;
    double m_openCassSeconds = 0;
    double m_vorbisRate = 0;
    qint64 m_readLimit = 0;
    TOvOggVorbis* m_codec = nullptr;
    TOvOggVorbis* m_posCodec = nullptr;
    QByteArray m_decodeBuffer = QByteArray(kReadBlock, '\0');
    qint64 m_bufferFrom = -1;  // raw position the buffer was decoded from
    qint64 m_bufferAfter = 0;  // raw position after it
    qint64 m_bufferCount = 0;  // valid bytes in it
};

}  // namespace quillon
