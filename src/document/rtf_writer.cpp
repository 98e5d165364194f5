/*
 * Serializes a QTextDocument to RTF bytes. Writer walks every block and appends paragraph
 * alignment and character runs to m_body, collecting the font and colour tables as fonts and
 * colours are first used. run() writes the header with those tables only after the body is
 * complete. Character formatting is written as differences from m_state, the last formatting
 * emitted. m_needSpace tracks whether the output ends in a control word, so that following plain
 * text gets a delimiting blank. Links become HYPERLINK fields whose formatting stays inside the
 * field's result group.
 */
#include "document/rtf_writer.h"

#include "platform/code_page.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <vector>

#ifndef QUILLON_VERSION
// Without a build-supplied version, the generator group holds only the name and a blank.
#define QUILLON_VERSION ""
#endif

namespace quillon {

namespace {

// RTF's default size of 12 pt in half points, the unit of \fs; because m_state starts here, a 12
// pt run writes no \fs at all.
constexpr int kRtfDefaultHalfPoints = 24;
// Upper bound for \fs: a 2000 pt size gives 4000 half points, which is clamped to 3276.
constexpr int kMaxHalfPoints = 3276;

// Character formatting as it is written to RTF; the defaults match the header (\deff0, no \fs,
// automatic colour), so the first run writes only what differs from them.
struct CharState {
    int font = 0;
    int halfPoints = kRtfDefaultHalfPoints;
    // Index 0 is the empty first \colortbl entry, so real colours are numbered from 1.
    int color = 0;  // 0: automatic
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
};

class Writer {
public:
    // Entry 0 of the font table is the document's default family, which the header names with
    // \deff0; runs without a family of their own refer to it.
    explicit Writer(const QTextDocument& doc) : m_doc(doc), m_default(doc.defaultFont()) {
        QString family = m_default.family();
        if (family.isEmpty()) family = QStringLiteral("Arial");
        m_fonts.push_back(family);
    }

    QByteArray run() {
        // The body must be built first, because writing it fills m_fonts and m_colors.
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) writeBlock(block);

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(qsizetype(i)) + "\\fnil\\fcharset0 ";
            QString name = m_fonts[i];
            // A semicolon ends a font table entry, so it cannot stay inside a name.
            name.remove(u';');
            out += escaped(name);
            out += ";}";
        }
        out += "}\r\n{\\colortbl ;";
        for (const QColor& c : m_colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                   "\\blue" + QByteArray::number(c.blue()) + ';';
        out += "}\r\n{\\*\\generator Quillon " QUILLON_VERSION ";}\\viewkind4\\uc1\r\n";
        out += m_body;
        out += "}\r\n";
        return out;
    }

private:
    void writeBlock(const QTextBlock& block) {
        m_body += "\\pard";
        // Only the horizontal bits count; left or absent alignment writes nothing, which is the
        // \pard default.
        const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            m_body += "\\qc";
        else if (align & Qt::AlignJustify)
            m_body += "\\qj";
        else if (align & Qt::AlignRight)
            m_body += "\\qr";
        // "\pard" and any alignment word are control words, so plain text that follows needs a
        // delimiter.
        m_needSpace = true;

        std::vector<QTextFragment> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid()) fragments.push_back(it.fragment());
        // An empty block still switches to its own character format before \par, e.g. so that the
        // empty line keeps its size.
        if (fragments.empty()) changeTo(stateOf(block.charFormat()));

        // Consecutive fragments with the same href share one field; fragments without a link are
        // written directly.
        for (size_t i = 0; i < fragments.size();) {
            const QString href = hrefOf(fragments[i].charFormat());
            if (href.isEmpty()) {
                writeRun(fragments[i++]);
                continue;
            }
            // One field for the whole link, its formatting local to the result
            // group. The blanks around the instruction are Word's; without the
            // leading one unrtf shows the word "hyperlink" instead of the text.
            m_body += "{\\field{\\*\\fldinst{ HYPERLINK \"" + fieldArgument(href) + "\" }}{\\fldrslt{";
            m_needSpace = false;
            // The groups closed after the link restore the outside formatting in the reader, so
            // m_state is reset to match, and the next run is diffed against it.
            const CharState outside = m_state;
            while (i < fragments.size() && hrefOf(fragments[i].charFormat()) == href)
                writeRun(fragments[i++]);
            m_body += "}}}";
            m_state = outside;
            m_needSpace = false;
        }
        // The CR LF after \par also ends the control word, so no blank is needed.
        m_body += "\\par\r\n";
        m_needSpace = false;
    }

    void writeRun(const QTextFragment& fragment) {
        changeTo(stateOf(fragment.charFormat()));
        writeText(fragment.text());
    }

    static QString hrefOf(const QTextCharFormat& f) { return f.isAnchor() ? f.anchorHref() : QString(); }

    CharState stateOf(const QTextCharFormat& f) {
        CharState s;
        const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
        s.font = families.isEmpty() || families.first().isEmpty() ? 0 : fontIndex(families.first());

        double points = m_default.pointSizeF();
        // Pixel sizes convert at 0.75 pt per pixel, e.g. 16 px gives 12 pt, which is 24 half
        // points.
        if (points <= 0 && m_default.pixelSize() > 0) points = m_default.pixelSize() * 0.75;
        if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
            points = f.fontPointSize();
        else if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
            points = f.intProperty(QTextFormat::FontPixelSize) * 0.75;
        if (points <= 0) points = kRtfDefaultHalfPoints / 2.0;
        // Rounded half points, e.g. 10.3 pt gives 20.6, rounded to 21.
        s.halfPoints = std::clamp(int(std::lround(points * 2)), 1, kMaxHalfPoints);

        // Weights of DemiBold and above count as bold; Medium stays regular.
        s.bold =
            (f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : m_default.weight()) >= QFont::DemiBold;
        s.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : m_default.italic();
        // An explicit underline style takes precedence over the plain underline flag; spell-check
        // underlines are not written.
        if (f.hasProperty(QTextFormat::TextUnderlineStyle)) {
            const auto style = f.underlineStyle();
            s.underline =
                style != QTextCharFormat::NoUnderline && style != QTextCharFormat::SpellCheckUnderline;
        } else {
            s.underline =
                f.hasProperty(QTextFormat::FontUnderline) ? f.fontUnderline() : m_default.underline();
        }
        s.strike = f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : m_default.strikeOut();
        // Without an explicit brush, colour stays 0 and the reader uses its automatic colour.
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            s.color = colorIndex(f.foreground().color());
        return s;
    }

    // The returned index is the entry's \fN number in the font table.
    int fontIndex(const QString& family) {
        const auto it = std::find(m_fonts.begin(), m_fonts.end(), family);
        if (it != m_fonts.end()) return int(it - m_fonts.begin());
        m_fonts.push_back(family);
        return int(m_fonts.size()) - 1;
    }

    // Alpha is dropped because RTF colours are RGB only, so colours that differ only in alpha
    // share one entry; the index is shifted by 1 past the automatic entry.
    int colorIndex(const QColor& color) {
        const QColor rgb = color.toRgb();
        const QColor opaque(rgb.red(), rgb.green(), rgb.blue());
        const auto it = std::find(m_colors.begin(), m_colors.end(), opaque);
        if (it != m_colors.end()) return int(it - m_colors.begin()) + 1;
        m_colors.push_back(opaque);
        return int(m_colors.size());
    }

    // Writes only the properties that changed; if any control word was written, the next plain
    // character needs a blank.
    void changeTo(const CharState& s) {
        const qsizetype before = m_body.size();
        if (s.font != m_state.font) m_body += "\\f" + QByteArray::number(s.font);
        if (s.halfPoints != m_state.halfPoints) m_body += "\\fs" + QByteArray::number(s.halfPoints);
        if (s.color != m_state.color) m_body += "\\cf" + QByteArray::number(s.color);
        if (s.bold != m_state.bold) m_body += s.bold ? "\\b" : "\\b0";
        if (s.italic != m_state.italic) m_body += s.italic ? "\\i" : "\\i0";
        if (s.underline != m_state.underline) m_body += s.underline ? "\\ul" : "\\ulnone";
        if (s.strike != m_state.strike) m_body += s.strike ? "\\strike" : "\\strike0";
        if (m_body.size() != before) m_needSpace = true;
        m_state = s;
    }

    void writeText(const QString& text) {
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            switch (c) {
                case u'\t':
                    m_body += "\\tab";
                    m_needSpace = true;
                    continue;
                case QChar::LineSeparator:
                    m_body += "\\line";
                    m_needSpace = true;
                    continue;
                default:
                    break;
            }
            // Control characters, paragraph separators, U+FDD0, U+FDD1 and object replacement
            // characters are left out of the text.
            if ((c < 0x20) || c == 0x7F || c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1 ||
                c == QChar::ObjectReplacementCharacter)
                continue;
            if (m_needSpace && c < 0x80 && c != u'\\' && c != u'{' && c != u'}') m_body += ' ';
            m_needSpace = false;
            appendChar(m_body, c);
        }
    }

    // One UTF-16 unit as RTF text: ASCII as is, the rest of Windows-1252 as
    // \'hh, everything else as \uN with "?" for readers without Unicode.
    static void appendChar(QByteArray& out, char16_t c) {
        switch (c) {
            case u'\\':
                out += "\\\\";
                return;
            case u'{':
                out += "\\{";
                return;
            case u'}':
                out += "\\}";
                return;
            case QChar::Nbsp:
                out += "\\~";
                return;
            case 0x00AD:
                out += "\\-";
                return;
            case 0x2011:
                out += "\\_";
                return;
            default:
                break;
        }
        if (c < 0x80) {
            out += char(c);
            return;
        }
        const int b = windows1252Byte(c);
        if (b >= 0) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
            return;
        }
        out += "\\u" + QByteArray::number(int(static_cast<int16_t>(c))) + '?';
    }

    // Font names and field arguments drop control characters and are otherwise escaped like body
    // text.
    static QByteArray escaped(const QString& text) {
        QByteArray out;
        for (QChar ch : text)
            if (ch.unicode() >= 0x20) appendChar(out, ch.unicode());
        return out;
    }

    // A field argument in quotes: field syntax doubles backslashes; a quote
    // cannot appear, so it is written percent-encoded as in a URL.
    static QByteArray fieldArgument(const QString& href) {
        QString arg;
        for (QChar ch : href) {
            if (ch == u'\\')
                arg += QStringLiteral("\\\\");
            else if (ch == u'"')
                arg += QStringLiteral("%22");
            else
                arg += ch;
        }
        // Backslashes are doubled twice: href a\b becomes a\\b in field syntax, then a\\\\b in the
        // RTF bytes.
        return escaped(arg);
    }

    const QTextDocument& m_doc;
    const QFont m_default;
    std::vector<QString> m_fonts;
    std::vector<QColor> m_colors;
    QByteArray m_body;
    // Formatting currently in effect in the output; writeBlock saves and restores it around links.
    CharState m_state;
    bool m_needSpace = false;
};

}  // namespace

QByteArray writeRtf(const QTextDocument& doc) {
    // A fresh Writer for each call, since the font and colour tables and the body accumulate in
    // it.
    return Writer(doc).run();
}

}  // namespace quillon
