/*
 * Builds the sample-rate rows and the file filters that the compress, export and import dialogs
 * show, using plain strings and no widgets. Filters are first written in the program's own form,
 * with descriptions and patterns alternating between "|" marks. QtFileFilter turns that form into
 * the ";;"-joined list that QFileDialog takes. ChangeFileExtension and NormalisedFileType keep an
 * export target's name in step with its chosen type.
 */
#include "ui/exchange_options.h"

#include "exchange/cassette_compression.h"

#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace quillon {

// Built once, on the first call, by passing the largest int as the cassette rate, so that no
// cassette rate limits the rows.
const QList<RateRow>& AllRateRows() {
    static const QList<RateRow> rows = OfferedRateRows(std::numeric_limits<int>::max());
    return rows;
}

QList<RateRow> OfferedRateRows(int cassetteRate) {
    // The rule is the compression's, which checks the rate it is given.
    QList<RateRow> rows;
    // Only the text and the rate of each offered rate are copied, in the order OfferedRates gives
    // them.
    for (const OfferedRate& r : OfferedRates(cassetteRate)) rows.append({r.text, r.rate});
    return rows;
}

int RateRowIndex(const QList<RateRow>& rows, int rate) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].rate == rate) return int(i);
    return -1;
}

// The parts alternate description and patterns; the first pair covers all types offered, and each
// single type follows it.
QString ImportFilter(bool compressedCassette, const FileTypeNames& names, const QString& allSupported) {
    if (compressedCassette)
        return allSupported + QStringLiteral(" (*.wav, *.ogg)|*.wav;*.ogg|") + names.wav +
               QStringLiteral(" (*.wav)|*.wav|") + names.ogg + QStringLiteral(" (*.ogg)|*.ogg");
    return allSupported + QStringLiteral(" (*.wav, *.mp3, *.ogg)|*.wav;*.mp3;*.ogg|") + names.wav +
           QStringLiteral(" (*.wav)|*.wav|") + names.mp3 + QStringLiteral(" (*.mp3)|*.mp3|") + names.ogg +
           QStringLiteral(" (*.ogg)|*.ogg");
}

// For example, "ogg" becomes "OGG", which gives "Ogg Vorbis Files (*.ogg)|*.ogg". Any unknown type
// falls back to the WAV name and "*.wav".
QString AudioExportFilter(const QString& fileType, const FileTypeNames& names) {
    const QString type = NormalisedFileType(fileType);
    const QString name = type == QLatin1String("MP3")   ? names.mp3
                         : type == QLatin1String("OGG") ? names.ogg
                                                        : names.wav;
    const QString ext = type.toLower();
    return name + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Steps over description and pattern pairs. A trailing description with no pattern part gets
    // the pattern "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
                if (!p.trimmed().isEmpty()) patterns.append(p.trimmed());
        }
        if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
        const QString bracketed = QStringLiteral("(") + patterns.join(u' ') + QStringLiteral(")");

        // Qt reads the patterns from the last brackets of the text: a list
        // written with commas there ("(*.wav, *.ogg)") would become patterns
        // that end in a comma, so it is rewritten with blanks.
        const qsizetype open = description.lastIndexOf(u'(');
        if (description.endsWith(u')') && open >= 0) {
            static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
            const QStringList shown = description.mid(open + 1, description.size() - open - 2)
                                          .split(separators, Qt::SkipEmptyParts);
            // Sets are compared, so neither order nor duplicates matter. Traced: "All Supported
            // Files (*.wav, *.ogg)" with "*.wav;*.ogg" becomes "All Supported Files (*.wav
            // *.ogg)". When the bracketed list differs from the patterns, the whole description is
            // kept and the real patterns are appended after it.
            if (QSet<QString>(shown.begin(), shown.end()) ==
                QSet<QString>(patterns.begin(), patterns.end())) {
                out.append(description.left(open).trimmed() + u' ' + bracketed);
                continue;
            }
        }
        out.append(description.isEmpty() ? bracketed : description + u' ' + bracketed);
    }
    return out.join(QStringLiteral(";;"));
}

QString ChangeFileExtension(const QString& path, const QString& extension) {
    // Only "/" marks the start of the file name. For "/a.b/c" the dot lies before the name, so the
    // path comes back unchanged; an empty path also stays empty.
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < nameStart) return path;
    // Keeps the dot itself: "/x/song.wav" with "ogg" gives "/x/song.ogg".
    return path.left(dot + 1) + extension;
}

QString NormalisedFileType(const QString& fileType) {
    // Surrounding blanks and case are ignored, so " mp3 " gives "MP3".
    const QString type = fileType.trimmed().toUpper();
    if (type == QLatin1String("MP3") || type == QLatin1String("OGG")) return type;
    return QStringLiteral("WAV");
}

}  // namespace quillon
