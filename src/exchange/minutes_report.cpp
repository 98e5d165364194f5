/*
 * Reads a meeting file's minutes index from the file's tail and turns each indexed group of blocks
 * into lines of a QTextDocument; the RTF export builds that document and writes it out.
 * ReadMinutesDirectory finds the index marker by searching backwards and returns the 32-bit
 * offsets stored after it, plus the marker's own offset as the closing boundary.
 * BuildMinutesReport takes five blocks per group from pairs of neighbouring offsets: the first is
 * decoded text whose lines give the header, and the other four are rich-text parts.
 */
#include "exchange/minutes_report.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "document/minutes.h"
#include "document/rtf_writer.h"
#include "document/section_table.h"
#include "platform/file_copy.h"
#include "platform/language_file.h"

namespace quillon {

namespace {

// The marker search looks back at most this many bytes before the file's last four.
constexpr qint64 kDirectoryWindow = 2000;

// Empty when the range is negative, reversed or past the file's end, or when the seek fails, so a
// bad offset pair gives an empty block instead of a failed read.
QByteArray readBlock(QFile& f, qint64 from, qint64 to) {
    if (from < 0 || to < from || to > f.size() || !f.seek(from)) return {};
    return f.read(to - from);
}

}  // namespace

QList<qint64> ReadMinutesDirectory(const QString& meetingFile) {
    QFile f(meetingFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const qint64 size = f.size();
    // Whole groups of five offsets follow the marker; a find inside them is
    // an offset that happens to end in the marker's byte.
    const qint64 marker = FindMarkerBackwards(
        f, kIndexMarker, size - 4, qMax<qint64>(0, size - 4 - kDirectoryWindow), [size](qint64 at) {
            // Bytes left after the marker must be whole groups of five 4-byte offsets, for example
            // size 1000 with a find at 956 leaves 40 bytes, which is two groups.
            const qint64 rest = size - at - 4;
            return rest >= 20 && rest % 20 == 0;
        });
    if (marker < 0 || !f.seek(marker + 4)) return {};
    const QByteArray rest = f.readAll();
    QList<qint64> offsets;
    // Up to three trailing bytes that cannot form an offset are ignored.
    for (qsizetype at = 0; at + 4 <= rest.size(); at += 4) offsets << qint64(ReadLe32(rest.constData() + at));
    // With ten stored offsets the list has eleven entries, and the marker ends the last group's
    // final block.
    offsets << marker;
    return offsets;
}

void BuildMinutesReport(const QString& meetingFile, QTextDocument* doc, const ReportParts& parts,
                        const MessageTable& messages) {
    const QList<qint64> offsets = ReadMinutesDirectory(meetingFile);
    doc->setDefaultFont(QFont(QStringLiteral("Arial"), 13));
    // Group q reads offsets 5q to 5q+5, so eleven entries give (11-1)/5 = 2 groups; an empty list
    // gives (0-1)/5 = 0 and nothing is added.
    const qsizetype groups = (offsets.size() - 1) / 5;
    if (groups <= 0) return;
    QFile f(meetingFile);
    if (!f.open(QIODevice::ReadOnly)) return;

    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Only the first line written into an empty document skips the block break, so appending to
    // existing text starts on a new block.
    bool first = doc->isEmpty();
    auto addLine = [&](const QString& text, const QTextCharFormat& format) {
        if (!first) cursor.insertBlock(QTextBlockFormat(), normal);
        first = false;
        cursor.insertText(text, format);
    };

    const bool include[4] = {parts.present, parts.agenda, parts.action, parts.closure};
    for (qsizetype q = 0; q < groups; ++q) {
        auto block = [&](int k) { return readBlock(f, offsets[5 * q + k], offsets[5 * q + k + 1]); };
        const QStringList lines = LanguageFile::SplitLines(LanguageFile::DecodeSection(block(0)));
        const QString title = lines.value(0);
        bool isNumber = false;
        // A date line appears only when the second header line is a nonzero whole number.
        const int day = lines.value(1).trimmed().toInt(&isNumber);
        addLine(messages[118] + QStringLiteral(": ") + title, bold);
        if (isNumber && day != 0)
            addLine(messages[119] + QStringLiteral(": ") +
                        QLocale::system().toString(Minutes::DateOfDay(day), QLocale::ShortFormat),
                    bold);
        addLine(messages[120] + QStringLiteral(": ") + lines.value(2), bold);
        for (int part = 0; part < 4; ++part) {
            if (!include[part]) continue;
            QTextDocument rich;
            Minutes::LoadRichPart(block(part + 1), &rich);
            // An empty line separates each included part from what comes before it.
            addLine(QString(), normal);
            addLine(messages[121 + part] + QStringLiteral(": "), bold);
            // The fragment gets its own block after the heading, so its formatting does not merge
            // into the heading's line.
            cursor.insertBlock(QTextBlockFormat(), normal);
            cursor.insertFragment(QTextDocumentFragment(&rich));
        }
    }
}

bool ExportMinutesRtf(const QString& meetingFile, const QString& target, const MessageTable& messages) {
    QTextDocument doc;
    // Default ReportParts includes all four parts.
    BuildMinutesReport(meetingFile, &doc, ReportParts(), messages);
    // Written beside the target, flushed and renamed into place, mode 0600.
    return WriteFileAtomically(target, writeRtf(doc));
}

}  // namespace quillon
