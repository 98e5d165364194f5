// Compress and decompress of the open meeting's cassette (`Compress1Click`):
// an uncompressed cassette becomes one Ogg Vorbis file per section plus the
// footer, a compressed one becomes one uncompressed file with the section
// table at its end again, optionally at a lower sample rate.
//
// The sections are encoded (or decoded) on all cores, each worker with a codec
// and files of its own; the worker threads touch nothing of the document.
// Progress and the end come back to the main thread as queued signals, and the
// switch to the new cassette and every change of the document's state happen
// there.
//
// Nothing of the old cassette is changed until the new one is complete: the
// new files are written beside the old ones under temporary names and flushed
// to disk, then renamed into place, and only then are the old files deleted.
// A failure, a cancel or a crash before that leaves the old cassette whole and
// usable; a failure or a cancel also removes what was written.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/progress.h"

class QEventLoop;

namespace quillon {

class MeetingDocument;

// --- the rate list of the compress dialog

struct OfferedRate {
    int rate;      // Hz
    QString text;  // "11,025 Hz"
};

// The rows offered for a cassette at cassetteRate: "11,025 Hz" always, and
// each following row while the cassette's rate is above the rate of the row
// before it, so the list runs up to and including the cassette's own rate.
// The dialog selects the last row.
QList<OfferedRate> OfferedRates(int cassetteRate);
bool IsOfferedRate(int rate, int cassetteRate);

// --- outcome

enum class CompressionErrorKind {
    None,
    // Nothing to convert: start returns false and nothing changes (the
    // program says nothing about these).
    NoSections,
    NoCassette,  // compress: no uncompressed cassette file
    NoTable,     // no section table (no marker, or no footer)
    // Refused before any work: start returns false, nothing changes.
    Running,               // a conversion of this job runs already
    AlreadyCompressed,     // compress asked of a compressed cassette
    NotCompressed,         // decompress asked of an uncompressed cassette
    RateNotOffered,        // the rate is not a row of OfferedRates
    QualityOutOfRange,     // the level is not 0..10
    UnsupportedFormat,     // the cassette's samples are not 8 or 16 bits
    MissingSectionRecord,  // section: the table has no record for it
    InvalidSectionRecord,  // section: its range lies outside the audio
    MissingSectionFile,    // section, path: a compressed section's file is missing
    // An uncompressed table holds at most 499 records: more sections could
    // not be opened again once decompressed.
    TooManySections,
    // Failed while working: the old cassette is as it was, the new files
    // are removed, the job's finished signal carries the error.
    CannotCreateFile,  // path
    CannotReadFile,    // section, path
    EncodeFailed,      // section, path: the encoder stopped (a write failed, or the set-up was refused)
    DecodeFailed,      // section, path: not Ogg Vorbis, or its samples could not be converted
    WriteFailed,       // section (0 for the table), path: the disk refused the new data
    CassetteTooLarge,  // decompressed, the audio would exceed what the section table can address
    SwitchFailed,      // path: a new file could not be put in place
    Cancelled,
};

struct CompressionError {
    CompressionErrorKind kind = CompressionErrorKind::None;
    int section = 0;
    QString path;

    bool operator==(const CompressionError&) const = default;
};

// An English sentence for tools and logs; the program takes its words from
// its message table instead.
QString CompressionErrorText(const CompressionError& error);

struct CompressionResult {
    bool ok = false;
    bool compressing = true;  // which way the job went
    CompressionError error;
    int sections = 0;
    int sampleRate = 0;      // the cassette's rate afterwards (on success)
    int qualityLevel = -1;   // compress: the level chosen
    qint64 bytesBefore = 0;  // the cassette's working files before
    qint64 bytesAfter = 0;   // and after (on success)

    explicit operator bool() const { return ok; }
};

// --- the job

class CassetteCompression : public QObject {
    Q_OBJECT

public:
    // A decompressed cassette's audio may be this long at most: the limit
    // recording keeps, within the section table's 31-bit offsets.
    static constexpr qint64 kMaxCassetteBytes = qint64(2000) * 1048576;

    explicit CassetteCompression(MeetingDocument& document, QObject* parent = nullptr);
    // Cancels a running job and waits for its workers; the old cassette stays.
    ~CassetteCompression() override;

    // Where the progress window's caption and gauge go ("Compressing
    // file...", "Decompressing Section #%1"); the document's by default.
    // Called on the main thread only.
    void setProgress(ProgressSink* sink);
    // Workers at most; 0 (the default) uses every core.
    void setWorkerCount(int workers);

    // The compress chain's start: closes the cassette stream and starts
    // encoding every section at targetRate with the quality level (0..10).
    // False when it does not start; error() says why, and nothing changed.
    bool startCompress(int targetRate, int qualityLevel);
    // The decompress chain's start, into samples at targetRate with the
    // cassette's channels and bits.
    bool startDecompress(int targetRate);
    // Stops the workers; the job then finishes with Cancelled.
    void cancel();

    bool isRunning() const { return m_running; }
    // The last outcome (of start, or of the finished job).
    const CompressionResult& result() const { return m_result; }
    const CompressionError& error() const { return m_result.error; }

    // Runs an event loop until the job has finished and returns its outcome
    // (at once when it is not running). For tools and tests.
    CompressionResult waitForFinished();

signals:
    // Bytes done of total: compress counts uncompressed audio read,
    // decompress compressed bytes decoded.
    void progress(qint64 done, qint64 total);
    // On success the document holds the new cassette, section 1 is current
    // and the meeting is marked modified; the caller sets the transport's
    // playback rate to the new sample rate and shows section 1.
    void finished(const quillon::CompressionResult& result);

private:
    struct Section;
    struct Shared;
    struct Outcome;

    bool refuse(CompressionErrorKind kind, int section = 0, const QString& path = {});
    bool prepareStart(bool compressing);
    void launch();
    void onTick();
    void onTaskDone(std::size_t index, const Outcome& outcome);
    void onAssembled(const Outcome& outcome);
    void showProgress();
    void finishCompress();
    void finishDecompress();
    void fail(const CompressionError& error);
    void complete();
    void selectFirstSection();
    void removeStagedFiles() const;
    QString staged(const QString& name) const;
    void endRun(const CompressionError& error, qint64 bytesAfter);

    MeetingDocument& m_document;
    ProgressSink* m_progress;
    int m_workerLimit = 0;
    QThreadPool m_pool;
    std::shared_ptr<Shared> m_shared;

    bool m_running = false;
    bool m_compressing = true;
    int m_rate = 0;
    int m_level = 0;
    int m_channels = 1;
    int m_bits = 8;
    QString m_folder;
    std::vector<Section> m_sections;
    QByteArray m_tableHead;  // marker and format word of the new table
    qint64 m_total = 0;
    std::size_t m_pending = 0;
    CompressionError m_failure;
    bool m_streamWasOpen = false;
    qint64 m_bytesBefore = 0;
    int m_captionSection = 0;
    CompressionResult m_result;
    QEventLoop* m_waitLoop = nullptr;
};

// Runs the job to its end on the open meeting (an event loop meanwhile).
CompressionResult CompressCassette(MeetingDocument& document, int targetRate, int qualityLevel,
                                   ProgressSink* progress = nullptr);
CompressionResult DecompressCassette(MeetingDocument& document, int targetRate,
                                     ProgressSink* progress = nullptr);

}  // namespace quillon
