// What the compress, export and import dialogs offer, without widgets: the
// sample-rate rows, the file-type names and filters, and the extension rule
// of the export targets.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillon {

// One row of a sample-rate list: "44,100 Hz" and 44100.
struct RateRow {
    QString text;
    int rate = 0;
    friend bool operator==(const RateRow&, const RateRow&) = default;
};

// Every rate the dialogs know, lowest first ("11,025 Hz" ... "192,000 Hz").
const QList<RateRow>& AllRateRows();

// The rows offered for a cassette: "11,025 Hz" always, and each following row
// while the cassette's rate is above the rate of the row before it, so the
// list runs up to and including the cassette's own rate.
QList<RateRow> OfferedRateRows(int cassetteRate);

// The index of rate in rows, or -1.
int RateRowIndex(const QList<RateRow>& rows, int rate);

// The descriptions of the three audio file types, which the language file's
// export section may replace (and with it the main window's import filters).
struct FileTypeNames {
    QString wav = QStringLiteral("WAV Files");
    QString mp3 = QStringLiteral("MP3 Files");
    QString ogg = QStringLiteral("Ogg Vorbis Files");
};

// The import dialog's title and the words before its patterns, both of which
// the main window's language section replaces.
inline const QString kImportDialogTitle = QStringLiteral("Import audio files");
inline const QString kAllSupportedFiles = QStringLiteral("All Supported Files");

// The import dialog's filters, in the program's form (description, "|",
// patterns, "|", ...): all three types for an uncompressed cassette, WAV and
// Ogg Vorbis for a compressed one.
QString ImportFilter(bool compressedCassette, const FileTypeNames& names = {},
                     const QString& allSupported = kAllSupportedFiles);

// The export's audio filter of a file type ("WAV", "MP3", "OGG"):
// "WAV Files (*.wav)|*.wav".
QString AudioExportFilter(const QString& fileType, const FileTypeNames& names = {});

// A filter of the program's form as QFileDialog takes it ("Desc (*.a *.b)"
// joined by ";;"). A description that already ends with its patterns in
// brackets keeps them, written the way Qt reads them.
QString QtFileFilter(const QString& filter);

// The file name with the part after the last "." of its file name replaced by
// extension (without the dot). A name without "." in its file name is
// returned as it is; a dot in a folder name does not count.
QString ChangeFileExtension(const QString& path, const QString& extension);

// "WAV", "MP3", "OGG" from anything else that names them; "WAV" otherwise.
QString NormalisedFileType(const QString& fileType);

}  // namespace quillon
