/*
 * Reads a cassette's section table, from its footer file when compressed or from the tail of its
 * stream otherwise, and turns each live record into a SectionInfo; SectionListLine formats one row
 * of the list from such an entry.
 */
#include "editing/section_entries.h"

#include <QFileInfo>

#include "document/cassette.h"
#include "document/section_table.h"
#include "document/working_files.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

std::vector<SectionInfo> ReadSections(Cassette& cassette, OggLengthProvider* lengths) {
    std::vector<SectionInfo> out;
    if (cassette.SectionCount <= 0) return out;
    const bool vorbis = cassette.isVorbis();
    // Compressed section files are looked for in the footer file's folder.
    const QString folder = QFileInfo(cassette.footerFileName()).absolutePath() + QLatin1Char('/');
    std::optional<SectionTable> table;
    if (vorbis) {
        QFile footer(cassette.footerFileName());
        if (footer.open(QIODevice::ReadOnly)) table = ReadSectionTable(footer, true);
    } else {
        // The table trails the audio of the cassette stream.
        const bool wasAsleep = cassette.Sleep();
        // A sleeping stream is opened for reading only for this call and closed again; if it
        // cannot be opened, no sections are returned.
        if (wasAsleep && !cassette.openStream(fmOpenRead | fmShareDenyNone)) return out;
        QFile& stream = *cassette.CassetteStream();
        const qint64 pos = stream.pos();
        table = ReadSectionTable(stream, false);
        // The position is restored so that reading the table does not move whoever reads the audio
        // through this stream.
        stream.seek(pos);
        if (wasAsleep) cassette.closeStream();
    }
    if (!table) return out;

    const int perSecond = cassette.OneSecondBytes();
    for (const SectionRecord& r : table->records) {
        if (!r.isLive()) continue;
        SectionInfo s;
        s.number = r.number;
        s.nameText = DecodeNameText(r.nameText());
        if (vorbis) {
            const QString file = folder + WorkingFiles::sectionFileName(r.number);
            s.start = 0;
            s.end = FileSize(file);
            if (lengths) {
                // A missing or zero length leaves seconds at 0.
                if (const auto totals = lengths->totals(file); totals && totals->seconds > 0)
                    s.seconds = int(totals->seconds);
            }
        } else {
            s.start = r.start;
            s.end = r.end;
            // Example: 441000 bytes at 176400 bytes per second give 2 seconds, not 2.5; a zero
            // rate gives 0.
            s.seconds = perSecond > 0 ? int((s.end - s.start) / perSecond) : 0;
        }
        out.push_back(s);
    }
    return out;
}

QString SectionListLine(int k, const QString& nameText, int seconds) {
    // Joined, not formatted: a name may hold "%" followed by a digit.
    const QLatin1Char zero('0');
    // Example: k 3 with 125 seconds gives "3) name (02:05)", and 6000 seconds give "(100:00)".
    return QString::number(k) + QStringLiteral(") ") + DisplayTextOf(nameText) + QStringLiteral(" (") +
           QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero) +
           QLatin1Char(')');
}

}  // namespace quillon
