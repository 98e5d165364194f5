// The conversion component `OVAConv1`: exports audio of the working cassette
// into WAV or MP3 files and imports WAV or MP3 files into the working
// cassette, converting sample rate, channel count and sample width on the
// way. PcmConverter (libsoxr) stands where the audio compression manager
// converted PCM, LAME and mpg123 (codec/mp3.h) where its MP3 codec did,
// libsndfile where it read WAV files of other codings.
//
// Every outcome, good or bad, is reported with its number through
// OnException and logged in "OvOAC.log" in the temporary folder; the job then
// ends with OnConversionDone and the failure pair (1, 1) or the success pair.
// Outcomes that only the audio compression manager could produce (no MP3
// codec installed, its format chooser's and its stream's errors) are gone.
//
// A job runs synchronously on the caller's thread and touches nothing but
// files: it may run on a worker as long as its events reach the program
// through queued signals.
//
// Targets are written beside themselves and renamed into place when
// complete, so a failed export leaves an older file of that name as it was;
// an import goes through PcmSectionAppender, which leaves the cassette
// byte for byte as it was unless the import completes.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "codec/mp3.h"
#include "platform/message_table.h"

namespace quillon {

class PcmSource;
class PcmSink;

// The conversion log: deleted and started anew by every job; each line at
// most 254 characters and ended by CR LF.
class ConversionLog {
public:
    static constexpr int kMaxLine = 254;
    explicit ConversionLog(const QString& path = {}) : m_path(path) {}
    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    void start();
    void write(const QString& line) const;

private:
    QString m_path;
};

class AudioConverter {
public:
    // The two result words of OnConversionDone.
    static constexpr int kFailureW = 1;
    static constexpr int kFailureL = 1;
    static constexpr int kSuccessW = 0x514C4E;  // "QLN"
    static constexpr int kSuccessL = 0x4F4B;    // "OK"
    // Gauge colours (0x00BBGGRR) and the colour prefix of imported section names.
    static constexpr quint32 kOrange = 0x0080FF;
    static constexpr quint32 kRed = 0x0000FF;
    static constexpr quint32 kBlue = 0xFF0000;
    static inline const QString kImportColour = QStringLiteral("8388608%");
    static inline const QString kLogName = QStringLiteral("OvOAC.log");

    // The log goes to tempFolder (the private working folder of the system mode by default).
    explicit AudioConverter(const QString& tempFolder = {});
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    void setTempFolder(const QString& folder);
    AudioConverter& operator=(const AudioConverter&) = delete;

    // --- the job, as the main window sets it up
    // Export: the cassette file; import: the WAV or MP3 file.
    QString ChangeFrom;
    // Export: the range "MSG", "CST" or "ALL"; import: "WAV" or "MP3".
    QString ChangeFromType;
    // The cassette's format on export (an import reads it from the file).
    int ChangeFromFreq = 11025;
    int ChangeFromChannels = 1;  // any value but 2 counts as 1
    int ChangeFromBits = 8;      // any value but 16 counts as 8
    // Export: the WAV or MP3 file; import: the cassette file.
    QString ChangeTo;
    // Export: "WAV" or "MP3" (empty: from ChangeTo's name); import: ignored.
    QString ChangeToType;
    int ChangeToFreq = 11025;
    int ChangeToChannels = 1;
    int ChangeToBits = 8;
    // The cassette's byte range to export ("MSG", "ALL").
    qint64 ChangeToMessageStart = 0;
    qint64 ChangeToMessageEnd = 0;
    // Ask for the MP3 format before this export; otherwise the one chosen
    // before is used again (one choice for all files of "ALL").
    bool DoChooseMP3Format = true;

    // The format chooser: offered the formats the encoder makes at the
    // target's rate and channels, returns the chosen one or nothing when the
    // user cancels. Without it the export is cancelled.
    std::function<std::optional<Mp3Format>(const std::vector<Mp3Format>& choices)> ChooseMP3Format;

    // --- events
    std::function<void(const QString& text, const QString& number)> OnException;
    std::function<void(qint64 min, qint64 max, int titleIndex, const QString& titleSubst, quint32 colour)>
        OnConversionBegin;
    std::function<void(qint64 progress)> OnConversionProgress;
    std::function<void()> OnConversionEnd;
    std::function<void(int wPar, int lPar)> OnConversionDone;

    // The message list; the language file's converter section replaces it.
    ConversionTexts& texts() { return m_texts; }
    const ConversionTexts& texts() const { return m_texts; }

    // Exports from ChangeFrom to ChangeTo; title, sectionName and
    // sectionNumber go into an MP3's ID3v1 tag. True when the target was
    // written.
    bool DoExport(const QString& title, const QString& sectionName, int sectionNumber);
    // Imports ChangeFrom into the cassette ChangeTo as a new last section.
    bool DoImport();

    // The section the last successful import added.
    struct ImportedSection {
        int number = 0;
        qint64 start = 0;
        qint64 end = 0;
        QString title;
    };
    const ImportedSection& imported() const { return m_imported; }
    // The MP3 format chosen last.
    const std::optional<Mp3Format>& mp3Format() const { return m_mp3Format; }
    // The last outcome's number and text.
    int lastOutcome() const { return m_lastNumber; }
    const QString& lastText() const { return m_lastText; }
    QString logFile() const { return m_log.path(); }

    // "Conversion Done! File %1 imported!" (16) and "... created!" (17) with
    // the file's name; the texts the main window matches.
    static constexpr int kImportedText = 16;
    static constexpr int kCreatedText = 17;

private:
    void initialLog();
    // Logs and reports an outcome; fail() returns false for the failures.
    void raise(int number, const QString& text, const QString& logLine);
    bool fail(int number, const QString& text, const QString& logLine);
    QString text(int index, const QString& value = {}) const;
    bool chooseFormat(int rate, int channels);
    bool run(PcmSource& source, PcmSink& sink, int titleIndex, const QString& titleSubst, quint32 colour);
    bool exportJob(const QString& title, const QString& sectionName, int sectionNumber);
    bool importJob();

    ConversionTexts m_texts;
    ConversionLog m_log;
    std::optional<Mp3Format> m_mp3Format;
    ImportedSection m_imported;
    int m_lastNumber = 0;
    QString m_lastText;
};

}  // namespace quillon
