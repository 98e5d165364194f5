// The written minutes of a meeting: three one-line fields and four rich-text
// fields, kept in five working files (the minutes parts) while a meeting is open.
#pragma once

#include <QDate>
#include <QFont>
#include <QString>
#include <QTextDocument>
#include <array>

#include "document/working_files.h"

namespace quillon {

class Minutes {
public:
    enum RichField { kPresent = 0, kAgenda = 1, kAction = 2, kClosure = 3 };

    explicit Minutes(WorkingFiles& files);

    // Days since 30 December 1899, the spreadsheet day count the files use.
    static int DayNumber(const QDate& date);
    static QDate DateOfDay(int day);

    QString meeting;
    int date = 0;  // day number
    QString place;
    QTextDocument* rich(RichField f) { return &m_rich[std::size_t(f)]; }
    const QTextDocument* rich(RichField f) const { return &m_rich[std::size_t(f)]; }

    // Set while the program itself fills the fields; edits then do not mark
    // the meeting modified.
    bool loading() const { return m_loading; }

    void setDefaultFont(const QFont& font) { m_defaultFont = font; }
    void ApplyDefaultFont();

    // Empties the fields, dates them today, left-aligned, in the default font.
    void ClearMinutes();
    // Fills the fields from the minutes parts that exist.
    void LoadMinutes();
    // Writes the five parts; a part that cannot be written keeps its old file.
    bool WriteMinutes();
    // Writes one part, in the order of WorkingFiles::minutesPartFiles(): 0 the
    // "Strings" part, 1 + a RichField for the others; for an autosave that
    // writes only what changed.
    static constexpr int kPartCount = 5;
    bool WritePart(int part);
    void DeleteMinutesParts();
    qint64 MinutesPartsSize() const;
    // True when every field, right-trimmed, is empty.
    bool MinutesEmpty() const;

    // The "Strings" part's bytes for these fields, and the fields of such bytes
    // (false when the part does not hold exactly three lines).
    static QByteArray EncodeStrings(const QString& meeting, int date, const QString& place);
    static bool DecodeStrings(const QByteArray& bytes, QString* meeting, int* date, QString* place);
    // Fills a document from a part's bytes: RTF, or plain text otherwise.
    static void LoadRichPart(const QByteArray& bytes, QTextDocument* doc);

private:
    WorkingFiles& m_files;
    std::array<QTextDocument, 4> m_rich;
    QFont m_defaultFont;
    bool m_loading = false;
};

}  // namespace quillon
