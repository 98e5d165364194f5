/*
 * Holds the minutes' three one-line fields and four rich-text documents, and moves them to and
 * from the five part files that WorkingFiles names. Part 0 is UTF-16LE text of the meeting, the
 * day number and the place. Parts 1 to 4 are RTF written from the documents and read back as RTF,
 * or as plain text when that fails. LoadMinutes and ClearMinutes set m_loading while they fill the
 * fields. Each write goes through an atomic replace and then hides the file.
 */
#include "document/minutes.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>

#include "document/rtf_reader.h"
#include "document/rtf_writer.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/language_file.h"

namespace quillon {

namespace {

// Day numbers count from this date through daysTo and addDays: 31 December 1899 is 1 and 1 January
// 1900 is 2.
const QDate kDayZero(1899, 12, 30);

// Removes only trailing whitespace; leading whitespace is kept.
QString rightTrimmed(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1).isSpace()) --e;
    return s.left(e);
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    if (!WriteFileAtomically(path, bytes)) return false;
    // The file is hidden only after a successful write, and the result of SetHidden is ignored.
    SetHidden(path);
    return true;
}

}  // namespace

Minutes::Minutes(WorkingFiles& files) : m_files(files) {
    // New minutes are dated today.
    date = DayNumber(QDate::currentDate());
}

int Minutes::DayNumber(const QDate& d) {
    return int(kDayZero.daysTo(d));
}

QDate Minutes::DateOfDay(int day) {
    return kDayZero.addDays(day);
}

void Minutes::ApplyDefaultFont() {
    for (QTextDocument& doc : m_rich) doc.setDefaultFont(m_defaultFont);
}

void Minutes::ClearMinutes() {
    // Set while clearing so that the changes it causes are not taken as edits.
    m_loading = true;
    meeting.clear();
    place.clear();
    date = DayNumber(QDate::currentDate());
    for (QTextDocument& doc : m_rich) {
        doc.clear();
        doc.setDefaultFont(m_defaultFont);
        QTextCursor c(&doc);
        QTextBlockFormat left;
        left.setAlignment(Qt::AlignLeft);
        // Gives the first block a left alignment, so an empty document starts left-aligned.
        c.setBlockFormat(left);
    }
    m_loading = false;
}

QByteArray Minutes::EncodeStrings(const QString& meeting, int date, const QString& place) {
    // Every field, the last included, is followed by CRLF: "A", 45000, "B" gives
    // "A\r\n45000\r\nB\r\n".
    const QString text = meeting + QStringLiteral("\r\n") + QString::number(date) + QStringLiteral("\r\n") +
                         place + QStringLiteral("\r\n");
    // A byte-order mark FF FE, then each UTF-16 code unit with its low byte first.
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

bool Minutes::DecodeStrings(const QByteArray& bytes, QString* m, int* d, QString* p) {
    const QStringList lines = LanguageFile::SplitLines(LanguageFile::DecodeSection(bytes));
    // Unless there are exactly three lines, the output fields are left untouched.
    if (lines.size() != 3) return false;
    *m = lines[0];
    bool ok = false;
    const int day = lines[1].trimmed().toInt(&ok);
    *d = ok ? day : DayNumber(QDate::currentDate());
    *p = lines[2];
    return true;
}

void Minutes::LoadRichPart(const QByteArray& bytes, QTextDocument* doc) {
    // When the bytes are not RTF or do not parse as RTF, the same bytes are decoded as plain text,
    // which replaces whatever the document holds.
    if (isRtf(bytes) && readRtf(bytes, doc)) return;
    doc->setPlainText(LanguageFile::DecodeSection(bytes));
}

void Minutes::LoadMinutes() {
    // Clears first so missing parts leave their fields empty and dated today. ClearMinutes ends by
    // resetting m_loading, so it is set again here.
    ClearMinutes();
    m_loading = true;
    const QStringList parts = m_files.minutesPartFiles();
    // Without exactly five part paths the fields stay cleared; within the five, each file that
    // cannot be opened is skipped on its own.
    if (parts.size() == 5) {
        QFile strings(parts[0]);
        if (strings.open(QIODevice::ReadOnly)) DecodeStrings(strings.readAll(), &meeting, &date, &place);
        for (int i = 0; i < 4; ++i) {
            QFile f(parts[i + 1]);
            if (f.open(QIODevice::ReadOnly)) LoadRichPart(f.readAll(), &m_rich[std::size_t(i)]);
        }
    }
    m_loading = false;
}

bool Minutes::WriteMinutes() {
    bool ok = true;
    // WritePart comes before && so that every part is attempted even after one fails.
    for (int part = 0; part < kPartCount; ++part) ok = WritePart(part) && ok;
    return ok;
}

bool Minutes::WritePart(int part) {
    const QStringList parts = m_files.minutesPartFiles();
    if (parts.size() != kPartCount || part < 0 || part >= kPartCount) return false;
    if (part == 0) return writeAtomically(parts[0], EncodeStrings(meeting, date, place));
    // Parts 1 to 4 map to m_rich[0] to m_rich[3].
    return writeAtomically(parts[part], writeRtf(m_rich[std::size_t(part - 1)]));
}

void Minutes::DeleteMinutesParts() {
    for (const QString& f : m_files.minutesPartFiles()) QFile::remove(f);
}

qint64 Minutes::MinutesPartsSize() const {
    qint64 total = 0;
    for (const QString& f : m_files.minutesPartFiles()) total += FileSize(f);
    return total;
}

bool Minutes::MinutesEmpty() const {
    if (!rightTrimmed(meeting).isEmpty() || !rightTrimmed(place).isEmpty()) return false;
    // The date field always shows a date; it counts as text like the others.
    if (!rightTrimmed(DateOfDay(date).toString(Qt::ISODate)).isEmpty()) return false;
    for (const QTextDocument& doc : m_rich)
        if (!rightTrimmed(doc.toPlainText()).isEmpty()) return false;
    return true;
}

}  // namespace quillon
