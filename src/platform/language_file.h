// The language file: an index of named sections followed by the sections'
// text lines, from which every window takes its captions by line number.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quillon {

struct LanguageIndexEntry {
    QString name;  // at most 31 characters, compared exactly
    qint64 start = 0;
    qint64 end = 0;
};

// One section the windows read, in the order an apply-all takes them.
struct LanguageSectionRule {
    int number;
    const char* name;
    int minimumLines;  // 0: every length applies
    // "Vista" follows two sections with a minimum of its own.
    const char* companion = nullptr;
    int companionMinimumLines = 0;
};

class LanguageFile {
public:
    static constexpr qint64 kStandardIndexLength = 1304;
    static constexpr int kMaxNameLength = 31;

    // Reads the index of file. False when the file does not exist, holds no
    // index line, or its index is malformed (offsets that are not hexadecimal
    // or lie outside the file); the index is then empty and every window keeps
    // its built-in texts.
    bool ReadLanguageIndex(const QString& file);

    // The lines of section name: line ends are CR, LF or CR LF; blank lines at
    // the start and the end are dropped. Empty when the name is not indexed.
    QStringList ReadSection(const QString& name) const;

    // Applies section number (or all for 0, in table order): each section with
    // at least its minimum number of lines is handed to apply; shorter ones are
    // skipped and the window keeps its texts.
    void ApplyLanguage(
        int number, const std::function<void(const LanguageSectionRule&, const QStringList&)>& apply) const;

    // Lines of a section when it has at least minimumLines, else empty.
    QStringList sectionIfComplete(const QString& name, int minimumLines) const;

    const QList<LanguageIndexEntry>& index() const { return m_index; }
    QString fileName() const { return m_file; }

    // Sections 1..27 with their minimum line counts; numbers 11, 16 and 21 are unused.
    static const std::vector<LanguageSectionRule>& sectionRules();

    // Splits text into lines at CR, LF or CR LF; text after the last line end
    // is a line of its own.
    static QStringList SplitLines(const QString& text);
    // Decodes section bytes: with a byte-order mark as Unicode, else Windows-1252.
    static QString DecodeSection(const QByteArray& bytes);

private:
    QString m_file;
    QList<LanguageIndexEntry> m_index;
};

}  // namespace quillon
