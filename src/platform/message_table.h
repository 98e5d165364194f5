// The main window's indexed user texts, and the fill-in rule shared by every
// text list of the program.
#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

// Replaces the first "%1" of text by value; later ones stay as they are.
QString FillPlaceholder(const QString& text, const QString& value);

// Joins texts into one multi-line text with CR LF between lines.
QString JoinLines(const QStringList& lines);

class MessageTable {
public:
    static constexpr int kSize = 131;

    // Starts with the built-in English texts.
    MessageTable();

    static QStringList builtInTexts();

    // Takes the lines of the language file's "Main" section, one entry per
    // line; a section with fewer than kSize lines is ignored as a whole and the
    // built-in texts are used.
    void BuildMessageTable(const QStringList& mainSection);

    // Entry i; empty for an index outside the table.
    QString operator[](int i) const;
    QString text(int i) const { return (*this)[i]; }
    // Entry i with its first "%1" replaced by value.
    QString text(int i, const QString& value) const { return FillPlaceholder((*this)[i], value); }
    // Entries first..last joined by CR LF.
    QString lines(int first, int last) const;

    int count() const { return static_cast<int>(m_texts.size()); }
    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
};

// The message list of the conversion component: 30 built-in texts that the
// language file's "Main-OAC" section may replace. Entries 10 and 11 are also
// the error texts of OpenWorkingFile.
class ConversionTexts {
public:
    static constexpr int kSize = 30;
    static constexpr int kCannotOpenFile = 10;
    static constexpr int kCannotCreateFile = 11;

    ConversionTexts();
    static QStringList builtInTexts();
    // All lines of the section replace the list; an empty section keeps it.
    void setTexts(const QStringList& lines);
    QString operator[](int i) const;
    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
};

}  // namespace quillon
