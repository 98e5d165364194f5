/*
 * Turns RTF bytes into a QTextDocument or into plain text, with one parser feeding either of two
 * sinks. Parser reads the bytes once. It keeps a stack of group states for the braces and looks up
 * each control word in the keyword table. Text bytes are buffered per code page, and characters of
 * equal format are joined into runs before the sink sees them. The font table, the colour table
 * and HYPERLINK field instructions are gathered during the same pass and looked up when each run's
 * format is built. Both sinks hold back the break after a paragraph until more follows, so readRtf
 * and rtfToPlainText agree on the text they produce.
 */
#include "document/rtf_reader.h"

#include "platform/code_page.h"

#include <QColor>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillon {

namespace {

// Groups nested deeper than this share their parent's state instead of saving
// their own: real documents stay far below it, hostile ones cannot grow memory.
constexpr int kMaxSavedGroups = 512;
// \ucN above this is taken as this, so that a broken \uc cannot swallow text.
constexpr int kMaxUnicodeSkip = 8;
// Sizes are kept in half-points, as \fs gives them: 24 is 12 pt. This value is used when \fs has
// no parameter or a zero one, and after \plain.
constexpr int kDefaultHalfPoints = 24;
// setSize caps larger values here, so \fs99999 gives 3276 half-points.
constexpr int kMaxHalfPoints = 3276;  // 1638 pt, the largest size Word offers

// Pseudo code pages: a font that follows the document's \ansicpg, and the symbol fonts.
constexpr int kCpAnsi = 0;
// Negative values cannot clash with a real code page number; isSymbolCodePage recognises all
// three, and flushBytes never hands them to the decoder.
constexpr int kCpSymbol = -1;
constexpr int kCpWingdings = -2;
constexpr int kCpOtherSymbol = -3;

// Where text goes: Body to the sink, Skip nowhere, FontTable into the open font entry's name,
// ColorTable only through its ';' separators, FieldInst into the current field's instruction.
enum class Dest : quint8 { Body, Skip, FontTable, ColorTable, FieldInst };
// Paragraph alignment; \pard and \ql both set Left.
enum class Align : quint8 { Left, Center, Right, Justify };
// The character class that \loch, \hich and \dbch announce; \rtlch and \ltrch clear it.
enum class RunType : quint8 { None, Loch, Hich, Dbch };

// The character formatting a group carries. The == operator decides whether new text joins the
// current run or starts a new one.
struct CharState {
    int font = -1;  // -1: the document's default font (\deff)
    int halfPoints = kDefaultHalfPoints;
    int color = 0;  // index into the colour table, 0 = automatic
    int link = -1;  // the HYPERLINK field whose result this text is
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    // The defaulted comparison covers every member, link and hidden included, so a change in any
    // of them splits the run.
    bool operator==(const CharState&) const = default;
};

// Everything a '}' restores: openGroup copies it onto m_stack and closeGroup copies it back.
struct GroupState {
    CharState chr;
    Align align = Align::Left;
    Dest dest = Dest::Body;
    RunType runType = RunType::None;
    int unicodeSkip = 1;
    // Set by \field and inherited by nested groups, so the \fldinst and \fldrslt inside find their
    // field.
    int field = -1;      // innermost \field group
    int instField = -1;  // the field that receives instruction text
};

// A run's resolved format as the sinks receive it: the font name, colour and link target have
// already been looked up in the parser's tables.
struct RunFormat {
    QString family;  // empty: none named
    double pointSize = kDefaultHalfPoints / 2.0;
    QColor color;  // invalid: automatic
    QString href;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
};

// One font table entry; codePage may be one of the pseudo code pages above.
struct Font {
    QString name;
    int codePage = kCpAnsi;
};

// One \field. outerDest and outerInstField record where the field began, so \fldrslt sends its
// text back there (the body, or the instruction of an enclosing field). parsed makes
// hyperlinkTarget run once per field.
struct Field {
    QString instruction;
    QString href;
    Dest outerDest = Dest::Body;
    int outerInstField = -1;
    bool parsed = false;
};

// Receives text runs and paragraph ends in document order. Parser::run calls finish exactly once,
// at the end.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void text(const QString& text, const RunFormat& format) = 0;
    virtual void paragraphEnd(Align align, const RunFormat& mark) = 0;
    // End of data inside a paragraph that no \par closed (or in an empty document).
    virtual void finish(Align align, const RunFormat& mark) = 0;
};

// A trailing \par ends the last paragraph rather than starting an empty one,
// as in RichEdit, Word and LibreOffice; so each sink opens a paragraph only
// when text or another \par follows.
class DocumentSink final : public Sink {
public:
    // All insertions form one edit block, which the destructor closes; readRtf scopes the sink so
    // that the block is closed before the document's undo setting is restored.
    explicit DocumentSink(QTextDocument* doc) : m_cursor(doc) { m_cursor.beginEditBlock(); }
    ~DocumentSink() override { m_cursor.endEditBlock(); }

    void text(const QString& text, const RunFormat& format) override {
        openPending();
        m_cursor.insertText(text, charFormat(format));
    }
    // openPending comes first so that two \par in a row leave an empty paragraph between them.
    // Then the current block gets its format, and the next block is deferred until something
    // follows.
    void paragraphEnd(Align align, const RunFormat& mark) override {
        openPending();
        close(align, mark);
        m_breakPending = true;
    }
    // After a final \par the block is already closed; otherwise the last, unclosed paragraph gets
    // its format here. "a\par" gives one block; "a\par b" gives two, the second closed here.
    void finish(Align align, const RunFormat& mark) override {
        if (!m_breakPending) close(align, mark);
    }

private:
    // The point size and the weight are always set explicitly. The family is set only when a font
    // name was resolved, and the foreground only for a valid colour, so automatic text keeps the
    // document default.
    static QTextCharFormat charFormat(const RunFormat& f) {
        QTextCharFormat cf;
        if (!f.family.isEmpty()) cf.setFontFamilies({f.family});
        cf.setFontPointSize(f.pointSize);
        cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
        cf.setFontItalic(f.italic);
        cf.setFontUnderline(f.underline);
        cf.setFontStrikeOut(f.strike);
        if (f.color.isValid()) cf.setForeground(f.color);
        if (!f.href.isEmpty()) {
            cf.setAnchor(true);
            cf.setAnchorHref(f.href);
        }
        return cf;
    }
    // The new block gets empty formats so that it does not take over the previous paragraph's
    // alignment; close sets its real format later.
    void openPending() {
        if (!m_breakPending) return;
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        m_breakPending = false;
    }
    // Applies the paragraph's alignment and gives the block's mark the character format of the
    // paragraph end.
    void close(Align align, const RunFormat& mark) {
        QTextBlockFormat bf;
        switch (align) {
            case Align::Left:
                bf.setAlignment(Qt::AlignLeft);
                break;
            case Align::Center:
                bf.setAlignment(Qt::AlignHCenter);
                break;
            case Align::Right:
                bf.setAlignment(Qt::AlignRight);
                break;
            case Align::Justify:
                bf.setAlignment(Qt::AlignJustify);
                break;
        }
        m_cursor.setBlockFormat(bf);
        m_cursor.setBlockCharFormat(charFormat(mark));
    }

    QTextCursor m_cursor;
    bool m_breakPending = false;
};

// Matches QTextDocument::toPlainText() of the document DocumentSink builds.
class PlainTextSink final : public Sink {
public:
    // Line separators become '\n' and no-break spaces become plain spaces, as in the plain text of
    // the document DocumentSink builds.
    void text(const QString& text, const RunFormat&) override {
        openPending();
        for (QChar c : text) {
            if (c == QChar::LineSeparator)
                m_text += u'\n';
            else if (c == QChar::Nbsp)
                m_text += u' ';
            else
                m_text += c;
        }
    }
    // Only records the break; it is written when text or another \par follows, so "a\par" yields
    // "a" and not "a\n".
    void paragraphEnd(Align, const RunFormat&) override {
        openPending();
        m_breakPending = true;
    }
    // Nothing to do: a trailing paragraph end adds no newline, and an unclosed paragraph's text is
    // already in m_text.
    void finish(Align, const RunFormat&) override {}
    QString result() const { return m_text; }

private:
    // Writes the deferred break before the next text or paragraph end.
    void openPending() {
        if (m_breakPending) m_text += u'\n';
        m_breakPending = false;
    }
    QString m_text;
    bool m_breakPending = false;
};

// The action of a control word. Several RTF names map to one action, such as every underline style
// to Underline.
enum class Kw {
    SkipDest,
    FontTable,
    ColorTable,
    Field,
    FldInst,
    FldRslt,
    Bold,
    Italic,
    AssocSize,
    AssocBold,
    AssocItalic,
    RunLoch,
    RunHich,
    RunDbch,
    RunDirection,
    Underline,
    UnderlineNone,
    Strike,
    Hidden,
    Plain,
    Font,
    FontSize,
    Foreground,
    Pard,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Par,
    SectionBreak,
    Line,
    Tab,
    Cell,
    Row,
    Char,
    Unicode,
    UnicodeSkip,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    Bin,
};

// ch is the single character that a Kw::Char word stands for.
struct KwInfo {
    Kw kw;
    char16_t ch = 0;  // for Kw::Char
};

// Built once, on the first call, by the static lambda. The map is allocated on the heap and never
// freed. Its string_view keys point at string literals, which last for the whole program. Lookups
// match the exact, case-sensitive name.
const std::unordered_map<std::string_view, KwInfo>& keywords() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::string_view, KwInfo>{
            {"fonttbl", {Kw::FontTable}},
            {"colortbl", {Kw::ColorTable}},
            {"field", {Kw::Field}},
            {"fldinst", {Kw::FldInst}},
            {"fldrslt", {Kw::FldRslt}},
            {"b", {Kw::Bold}},
            {"i", {Kw::Italic}},
            {"afs", {Kw::AssocSize}},
            {"ab", {Kw::AssocBold}},
            {"ai", {Kw::AssocItalic}},
            {"loch", {Kw::RunLoch}},
            {"hich", {Kw::RunHich}},
            {"dbch", {Kw::RunDbch}},
            {"rtlch", {Kw::RunDirection}},
            {"ltrch", {Kw::RunDirection}},
            {"ul", {Kw::Underline}},
            {"uld", {Kw::Underline}},
            {"uldash", {Kw::Underline}},
            {"uldashd", {Kw::Underline}},
            {"uldashdd", {Kw::Underline}},
            {"uldb", {Kw::Underline}},
            {"ulhwave", {Kw::Underline}},
            {"ulldash", {Kw::Underline}},
            {"ulth", {Kw::Underline}},
            {"ulthd", {Kw::Underline}},
            {"ulthdash", {Kw::Underline}},
            {"ulthdashd", {Kw::Underline}},
            {"ulthdashdd", {Kw::Underline}},
            {"ulthldash", {Kw::Underline}},
            {"ululdbwave", {Kw::Underline}},
            {"ulw", {Kw::Underline}},
            {"ulwave", {Kw::Underline}},
            {"ulnone", {Kw::UnderlineNone}},
            {"strike", {Kw::Strike}},
            {"striked", {Kw::Strike}},
            {"v", {Kw::Hidden}},
            {"deleted", {Kw::Hidden}},
            {"plain", {Kw::Plain}},
            {"f", {Kw::Font}},
            {"fs", {Kw::FontSize}},
            {"cf", {Kw::Foreground}},
            {"pard", {Kw::Pard}},
            {"ql", {Kw::AlignLeft}},
            {"qc", {Kw::AlignCenter}},
            {"qr", {Kw::AlignRight}},
            {"qj", {Kw::AlignJustify}},
            {"qd", {Kw::AlignJustify}},
            {"par", {Kw::Par}},
            {"sect", {Kw::SectionBreak}},
            {"page", {Kw::SectionBreak}},
            {"line", {Kw::Line}},
            {"tab", {Kw::Tab}},
            {"cell", {Kw::Cell}},
            {"nestcell", {Kw::Cell}},
            {"row", {Kw::Row}},
            {"nestrow", {Kw::Row}},
            {"emdash", {Kw::Char, 0x2014}},
            {"endash", {Kw::Char, 0x2013}},
            {"bullet", {Kw::Char, 0x2022}},
            {"lquote", {Kw::Char, 0x2018}},
            {"rquote", {Kw::Char, 0x2019}},
            {"ldblquote", {Kw::Char, 0x201C}},
            {"rdblquote", {Kw::Char, 0x201D}},
            {"emspace", {Kw::Char, 0x2003}},
            {"enspace", {Kw::Char, 0x2002}},
            {"qmspace", {Kw::Char, 0x2005}},
            {"zwbo", {Kw::Char, 0x200B}},
            {"zwnbo", {Kw::Char, 0x2060}},
            {"zwj", {Kw::Char, 0x200D}},
            {"zwnj", {Kw::Char, 0x200C}},
            {"ltrmark", {Kw::Char, 0x200E}},
            {"rtlmark", {Kw::Char, 0x200F}},
            {"u", {Kw::Unicode}},
            {"uc", {Kw::UnicodeSkip}},
            {"ansi", {Kw::Ansi}},
            {"mac", {Kw::Mac}},
            {"pc", {Kw::Pc}},
            {"pca", {Kw::Pca}},
            {"ansicpg", {Kw::AnsiCodePage}},
            {"deff", {Kw::DefaultFont}},
            {"fcharset", {Kw::FontCharset}},
            {"cpg", {Kw::FontCodePage}},
            {"red", {Kw::Red}},
            {"green", {Kw::Green}},
            {"blue", {Kw::Blue}},
            {"bin", {Kw::Bin}},
        };
        // Destinations whose text is not part of the visible body. Those that
        // writers mark with \* are skipped anyway; the list holds the rest
        // and a few that old writers emit without the star.
        for (const char* d : {"aftncn",
                              "aftnsep",
                              "aftnsepc",
                              "annotation",
                              "atnauthor",
                              "atndate",
                              "atnicn",
                              "atnid",
                              "atnref",
                              "atntime",
                              "atrfend",
                              "atrfstart",
                              "author",
                              "background",
                              "bkmkend",
                              "bkmkstart",
                              "buptim",
                              "category",
                              "colorschememapping",
                              "comment",
                              "company",
                              "creatim",
                              "datafield",
                              "datastore",
                              "do",
                              "doccomm",
                              "docvar",
                              "dptxbxtext",
                              "falt",
                              "ffdeftext",
                              "ffentrymcr",
                              "ffexitmcr",
                              "ffformat",
                              "ffhelptext",
                              "ffl",
                              "ffname",
                              "ffstattext",
                              "fontemb",
                              "fontfile",
                              "footer",
                              "footerf",
                              "footerl",
                              "footerr",
                              "footnote",
                              "formfield",
                              "ftncn",
                              "ftnsep",
                              "ftnsepc",
                              "generator",
                              "header",
                              "headerf",
                              "headerl",
                              "headerr",
                              "hlinkbase",
                              "info",
                              "keywords",
                              "latentstyles",
                              "listoverridetable",
                              "listtable",
                              "manager",
                              "mmath",
                              "mmathPr",
                              "nonshppict",
                              "objalias",
                              "objclass",
                              "objdata",
                              "objitem",
                              "objname",
                              "objsect",
                              "objtime",
                              "objtopic",
                              "operator",
                              "panose",
                              "pgdsctbl",
                              "pict",
                              "pn",
                              "pnseclvl",
                              "pntxta",
                              "pntxtb",
                              "printim",
                              "private",
                              "protusertbl",
                              "revtbl",
                              "revtim",
                              "rsidtbl",
                              "rxe",
                              "shp",
                              "shpinst",
                              "shppict",
                              "shprslt",
                              "shptxt",
                              "sn",
                              "sp",
                              "stylesheet",
                              "subject",
                              "sv",
                              "tc",
                              "template",
                              "themedata",
                              "title",
                              "txe",
                              "userprops",
                              "xe",
                              "xmlnstbl"}) {
            // emplace leaves an existing entry as it is, so a name that is already in the table
            // above keeps its meaning.
            t->emplace(d, KwInfo{Kw::SkipDest});
        }
        return t;
    }();
    return *table;
}

// Maps a \fcharset value to a code page; charset 2 maps to the symbol pseudo page. Unknown
// charsets, and the -1 of an entry without \fcharset, give kCpAnsi so that the document's \ansicpg
// applies.
int charsetCodePage(int charset) {
    switch (charset) {
        case 0:
            return 1252;
        case 2:
            return kCpSymbol;
        case 77:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 254:
            return 437;
        case 255:
            return 850;  // OEM; 850 is the OEM code page of Western Europe
        default:
            return kCpAnsi;
    }
}

// True for any of the three symbol pseudo pages, which flushBytes and format treat apart from real
// code pages.
bool isSymbolCodePage(int cp) {
    return cp == kCpSymbol || cp == kCpWingdings || cp == kCpOtherSymbol;
}

// The Symbol font's layout in Unicode; 0 where the byte keeps its ASCII meaning.
char16_t symbolChar(unsigned char b) {
    static const char16_t upper[26] = {0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
                                       0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1,
                                       0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
    static const char16_t lower[26] = {0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9,
                                       0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1,
                                       0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
    static const char16_t high[] = {
        // A1..F3; 0 for the pieces of brackets and integrals
        0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,  // A1
        0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202,  // AC
        0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0,      0,      0x21B5, 0x2135, 0x2111,  // B7
        0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282,  // C2
        0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,  // CD
        0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE,  // D8
        0x00A9, 0x2122, 0x2211, 0,      0,      0,      0,      0,      0,      0,      0,       // E3
        0,      0,      0,      0x232A, 0x222B, 0,                                               // EE
    };
    // Checks that high has exactly one entry for each byte from 0xA1 to 0xF3 (83 of them), so
    // high[b - 0xA1] stays in bounds.
    static_assert(std::size(high) == 0xF3 - 0xA1 + 1);
    // Letters are looked up by position and a few punctuation bytes are remapped. The rest of
    // printable ASCII keeps its value, and bytes from A1 to F3 go through high. Every other byte
    // gives 0, and emitSymbol then falls back to the private-use code.
    if (b >= 'A' && b <= 'Z') return upper[b - 'A'];
    if (b >= 'a' && b <= 'z') return lower[b - 'a'];
    switch (b) {
        case 0x22:
            return 0x2200;
        case 0x24:
            return 0x2203;
        case 0x27:
            return 0x220B;
        case 0x2A:
            return 0x2217;
        case 0x2D:
            return 0x2212;
        case 0x40:
            return 0x2245;
        case 0x5C:
            return 0x2234;
        case 0x5E:
            return 0x22A5;
        case 0x7E:
            return 0x223C;
        default:
            break;
    }
    if (b >= 0x20 && b < 0x7F) return b;
    if (b >= 0xA1 && b <= 0xF3) return high[b - 0xA1];
    return 0;
}

// The Wingdings characters Word and RichEdit use as bullets.
char16_t wingdingsChar(unsigned char b) {
    // Only the listed bytes have an equivalent; any other byte gives 0, and emitSymbol keeps it as
    // a private-use code in the font itself.
    switch (b) {
        case 0x6C:
            return 0x25CF;
        case 0x6E:
            return 0x25A0;
        case 0x71:
            return 0x2751;
        case 0x75:
            return 0x25C6;
        case 0x76:
            return 0x2756;
        case 0xA7:
            return 0x25AA;
        case 0xA8:
            return 0x25FB;
        case 0xD8:
            return 0x27A2;
        case 0xE8:
            return 0x2794;
        case 0xFB:
            return 0x2717;
        case 0xFC:
            return 0x2713;
        case 0xFE:
            return 0x2611;
        default:
            return 0;
    }
}

// Characters a QTextDocument run cannot hold as text (they would split
// blocks or stand for frames and objects), and other controls.
bool droppedChar(char16_t c) {
    // Tab is the only control character kept. Only emitBody applies this filter, so field
    // instructions and font names keep whatever they contain.
    return (c < 0x20 && c != u'\t') || c == 0x7F || c == QChar::ParagraphSeparator || c == 0xFDD0 ||
           c == 0xFDD1 || c == QChar::ObjectReplacementCharacter;
}

// The target of a HYPERLINK field instruction: its URL, and "#name" for \l "name".
QString hyperlinkTarget(const QString& instruction) {
    // Splits the instruction into tokens and reads the switches. `HYPERLINK "page" \l "part"`
    // yields "page#part", and `HYPERLINK \l "top"` yields "#top". Anything that is not a HYPERLINK
    // field yields an empty string, and then no link is set.
    const qsizetype n = instruction.size();
    qsizetype i = 0;
    // Returns the next token, or nullopt at the end, and reports whether it was quoted. A quoted
    // token may hold spaces and uses backslash to take the next character literally. An unclosed
    // quote runs to the end of the instruction.
    auto next = [&](bool* quoted) -> std::optional<QString> {
        while (i < n && instruction[i].isSpace()) ++i;
        if (i >= n) return std::nullopt;
        QString token;
        *quoted = instruction[i] == u'"';
        if (*quoted) {
            ++i;
            while (i < n && instruction[i] != u'"') {
                if (instruction[i] == u'\\' && i + 1 < n) ++i;  // field escapes: \\ and \"
                token += instruction[i++];
            }
            ++i;
        } else {
            while (i < n && !instruction[i].isSpace()) token += instruction[i++];
        }
        return token;
    };
    bool quoted = false;
    const auto head = next(&quoted);
    // A quoted first word does not count as the field type.
    if (!head || quoted || head->compare(u"HYPERLINK", Qt::CaseInsensitive) != 0) return {};
    QString url, location;
    while (const auto token = next(&quoted)) {
        // \l takes the next token as the location. \o and \t take an argument that is dropped, and
        // other switches are ignored on their own. The first plain token becomes the URL and any
        // later plain token is ignored.
        if (!quoted && token->startsWith(u'\\')) {
            const QString sw = token->mid(1).toLower();
            bool q = false;
            if (sw == u"l") {
                location = next(&q).value_or(QString());
            } else if (sw == u"o" || sw == u"t") {
                next(&q);
            }
        } else if (url.isEmpty()) {
            url = *token;
        }
    }
    if (!location.isEmpty()) url += u'#' + location;
    return url;
}

// Used once per input: the constructor trims the data and run() reads all of it.
class Parser {
public:
    // Blanks and NULs after the last brace (RichEdit ends its stream with a
    // NUL) are no text of the document; text after a brace too many is.
    Parser(QByteArrayView data, Sink& sink) : m_in(data), m_sink(sink) {
        // Trailing blanks, CR, LF and NUL are removed from the end only.
        while (!m_in.isEmpty() && (m_in.back() == ' ' || m_in.back() == '\t' || m_in.back() == '\0' ||
                                   m_in.back() == '\r' || m_in.back() == '\n'))
            m_in.chop(1);
    }

    // Raw CR and LF are ignored, as RTF uses them only for layout. At the end, pending bytes and
    // the open run go to the sink. finish then gets the alignment and mark of the last text if the
    // open paragraph has any, else those of the current state. In "{\qc a}" the state is back to
    // Left after the brace, but the paragraph ends centred.
    void run() {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            switch (c) {
                case '{':
                    openGroup();
                    break;
                case '}':
                    closeGroup();
                    break;
                case '\\':
                    control();
                    break;
                case '\r':
                case '\n':
                    break;
                default:
                    textByte(static_cast<unsigned char>(c));
                    break;
            }
        }
        flushBytes();
        flushRun();
        if (m_paraHasContent)
            m_sink.finish(m_tailAlign, format(m_tailMark, false));
        else
            m_sink.finish(m_state.align, format(m_state.chr, false));
    }

private:
    // ---- groups

    void openGroup() {
        flushBytes();
        m_skip = 0;
        m_star = false;
        if (m_stack.size() < kMaxSavedGroups)
            m_stack.push_back(m_state);
        else
            ++m_unsavedDepth;
    }

    // An entry still open when its group ends is finished before the state changes. For unsaved
    // groups only the destination is restored, from m_deepDestOuter, and only when the closing
    // group is the one that changed it. With nothing to pop, the state stays as it is.
    void closeGroup() {
        flushBytes();
        m_skip = 0;
        m_star = false;
        if (m_state.dest == Dest::FontTable) finishFontEntry();
        if (m_unsavedDepth > 0) {
            if (m_unsavedDepth == m_deepDestDepth) {
                m_state = m_deepDestOuter;
                m_deepDestDepth = 0;
            }
            --m_unsavedDepth;
        } else if (!m_stack.empty()) {
            m_state = m_stack.back();
            m_stack.pop_back();
        }
        // A brace too many: ignored, so that the text after it is still read.
    }

    // Beyond the saved groups formatting may leak into the parent, but a
    // destination must not: the outermost change of one there keeps the
    // state to return to.
    void setDest(Dest dest) {
        // Only the first destination change inside unsaved groups records the state, so an inner
        // change cannot overwrite the state to return to.
        if (m_unsavedDepth > 0 && m_deepDestDepth == 0) {
            m_deepDestDepth = m_unsavedDepth;
            m_deepDestOuter = m_state;
        }
        m_state.dest = dest;
    }

    // ---- tokens

    void control() {
        // A backslash at the very end of the data does nothing. A letter starts a control word;
        // anything else is a one-character control symbol.
        if (m_pos >= m_in.size()) return;
        const char c = m_in[m_pos];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            controlWord();
            return;
        }
        ++m_pos;
        m_star = false;
        if (c == '\'') {
            int value = 0, digits = 0;
            while (digits < 2 && m_pos < m_in.size()) {
                const int h = hexDigit(m_in[m_pos]);
                if (h < 0) break;
                value = value * 16 + h;
                ++digits;
                ++m_pos;
            }
            if (m_skip > 0)
                --m_skip;
            else if (digits == 2)  // a cut-off escape would stand for a wrong character
                appendByte(static_cast<unsigned char>(value));
            return;
        }
        // Marks the next control word as the start of an optional destination.
        if (c == '*') {
            m_star = true;
            return;
        }
        // Any other control symbol counts as one fallback unit while skipping.
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        switch (c) {
            // Escaped braces and backslashes become literal text bytes.
            case '\\':
            case '{':
            case '}':
                textByte(static_cast<unsigned char>(c));
                break;
            case '~':
                emitChars(QString(QChar(QChar::Nbsp)));
                break;
            case '-':
                emitChars(QString(QChar(0x00AD)));
                break;
            case '_':
                emitChars(QString(QChar(0x2011)));
                break;
            // A backslash before a raw line break ends a paragraph, but only in the body.
            case '\r':
            case '\n':
                if (m_state.dest == Dest::Body) paragraphEnd();
                break;
            default:
                break;  // \: \| and unknown symbols
        }
    }

    // The name is the run of ASCII letters. A '-' counts as a sign only when a digit follows.
    // Digits stop adding once the value passes 1e11, so the long long cannot overflow, and the
    // result is then clamped to the int range: "\fs-5" gives -5, and a twenty-digit parameter
    // gives INT_MAX.
    void controlWord() {
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() &&
               ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z')))
            ++m_pos;
        const std::string_view name(m_in.data() + start, size_t(m_pos - start));
        bool hasParam = false;
        long long param = 0;
        if (m_pos < m_in.size()) {
            const bool negative = m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && isDigit(m_in[m_pos + 1]);
            if (negative) ++m_pos;
            while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
                hasParam = true;
                if (param < 100'000'000'000LL) param = param * 10 + (m_in[m_pos] - '0');
                ++m_pos;
            }
            if (negative) param = -param;
        }
        // Cut off by the end of the data: "\u82" of a truncated "\u8226" (or
        // "\u-" of "\u-10179") is no character.
        if (m_pos >= m_in.size() || (m_in[m_pos] == '-' && m_pos + 1 == m_in.size())) {
            m_pos = m_in.size();
            return;
        }
        // One space after the word is its delimiter and belongs to it.
        if (m_in[m_pos] == ' ') ++m_pos;
        const int value = int(std::clamp<long long>(param, INT_MIN, INT_MAX));

        // A \* applies only to the word right after it, known or not, so it is taken here in every
        // case.
        const bool star = std::exchange(m_star, false);
        const auto& table = keywords();
        const auto found = table.find(name);
        // While skipping fallback, a control word counts as one unit. \bin still skips its data so
        // that those bytes are not read as RTF.
        if (m_skip > 0) {
            --m_skip;
            if (found != table.end() && found->second.kw == Kw::Bin) skipBinary(value);
            return;
        }
        // Pending bytes are decoded before the word can change the font or destination they belong
        // to.
        flushBytes();
        // Unknown words are ignored unless a \* came before them; then the rest of their group is
        // skipped.
        if (found == table.end()) {
            if (star) setDest(Dest::Skip);
            return;
        }
        // A starred \fldinst still counts as a field instruction; any other starred known word
        // skips its group.
        if (star && found->second.kw != Kw::FldInst) {
            setDest(Dest::Skip);
            return;
        }
        keyword(found->second, hasParam, value);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Zero or negative counts skip nothing, and the skip never goes past the end of the data.
    void skipBinary(int count) {
        if (count > 0) m_pos += std::min<qsizetype>(count, m_in.size() - m_pos);
    }

    void keyword(const KwInfo& info, bool hasParam, int value) {
        GroupState& s = m_state;
        CharState& c = s.chr;
        // "\b" and "\b1" turn a property on; "\b0" turns it off.
        const bool on = !hasParam || value != 0;
        const bool body = s.dest == Dest::Body;
        switch (info.kw) {
            case Kw::SkipDest:
                setDest(Dest::Skip);
                break;
            case Kw::FontTable:
                // A table inside a skipped group stays skipped.
                if (s.dest != Dest::Skip) setDest(Dest::FontTable);
                break;
            case Kw::ColorTable:
                if (s.dest != Dest::Skip) {
                    setDest(Dest::ColorTable);
                    // A second colour table replaces the first; -1 marks a component not yet
                    // given.
                    m_colors.clear();
                    m_red = m_green = m_blue = -1;
                }
                break;
            case Kw::Field:
                // Outside the body or an instruction \field is ignored, so field stays -1 and the
                // \fldinst after it skips its group.
                if (s.dest == Dest::Body || s.dest == Dest::FieldInst) {
                    m_fields.push_back({{}, {}, s.dest, s.instField, false});
                    s.field = int(m_fields.size()) - 1;
                }
                break;
            case Kw::FldInst:
                // Instruction text goes to this field through instField, even inside nested
                // fields.
                if (s.field >= 0 && s.dest != Dest::Skip) {
                    setDest(Dest::FieldInst);
                    s.instField = s.field;
                } else {
                    setDest(Dest::Skip);
                }
                break;
            case Kw::FldRslt:
                // Text goes back to where the field began. In the body, the link target is worked
                // out once, and result text carries it as long as the target is not empty. Without
                // a field, \fldrslt changes nothing.
                if (s.field >= 0 && s.dest != Dest::Skip) {
                    Field& f = m_fields[size_t(s.field)];
                    setDest(f.outerDest);
                    s.instField = f.outerInstField;
                    if (s.dest == Dest::Body) {
                        if (!f.parsed) f.href = hyperlinkTarget(f.instruction);
                        f.parsed = true;
                        if (!f.href.isEmpty()) c.link = s.field;
                    }
                }
                break;
            case Kw::Bold:
                c.bold = on;
                break;
            case Kw::Italic:
                c.italic = on;
                break;
            // LibreOffice gives East Asian text its size and weight as the
            // "associated" properties after \dbch; elsewhere (after \rtlch in
            // Word) they belong to scripts this model does not keep apart.
            case Kw::AssocSize:
                if (s.runType == RunType::Dbch) setSize(c, hasParam, value);
                break;
            case Kw::AssocBold:
                if (s.runType == RunType::Dbch) c.bold = on;
                break;
            case Kw::AssocItalic:
                if (s.runType == RunType::Dbch) c.italic = on;
                break;
            case Kw::RunLoch:
                s.runType = RunType::Loch;
                break;
            case Kw::RunHich:
                s.runType = RunType::Hich;
                break;
            case Kw::RunDbch:
                s.runType = RunType::Dbch;
                break;
            case Kw::RunDirection:
                s.runType = RunType::None;
                break;
            case Kw::Underline:
                c.underline = on;
                break;
            case Kw::UnderlineNone:
                c.underline = false;
                break;
            case Kw::Strike:
                c.strike = on;
                break;
            case Kw::Hidden:
                c.hidden = on;
                break;
            case Kw::Plain:
                // Everything else resets to the defaults, but link is kept, so text after \plain
                // inside a field result stays part of the link.
                c = CharState{.link = c.link};
                break;
            case Kw::Font:
                // Inside the font table \f starts a new entry; elsewhere it selects a font.
                // Without a parameter it means font 0.
                if (s.dest == Dest::FontTable)
                    beginFontEntry(hasParam ? value : 0);
                else
                    c.font = hasParam ? value : 0;
                break;
            case Kw::FontSize:
                setSize(c, hasParam, value);
                break;
            case Kw::Foreground:
                // A negative index counts as 0, the automatic colour.
                c.color = std::max(value, 0);
                break;
            case Kw::Pard:
                // \pard resets only the alignment; character formatting stays.
                s.align = Align::Left;
                break;
            case Kw::AlignLeft:
                s.align = Align::Left;
                break;
            case Kw::AlignCenter:
                s.align = Align::Center;
                break;
            case Kw::AlignRight:
                s.align = Align::Right;
                break;
            case Kw::AlignJustify:
                s.align = Align::Justify;
                break;
            case Kw::Par:
                if (body) paragraphEnd();
                break;
            case Kw::SectionBreak:
                // A section or page break ends only a paragraph that has content, so one right
                // after \par adds no empty paragraph.
                if (body && m_paraHasContent) paragraphEnd();
                break;
            case Kw::Line:
                if (body) emitChars(QString(QChar(QChar::LineSeparator)));
                break;
            case Kw::Tab:
                // Tabs also go into field instructions, where they separate tokens.
                if (s.dest == Dest::Body || s.dest == Dest::FieldInst) emitChars(QStringLiteral("\t"));
                break;
            case Kw::Cell:
                if (body) {
                    // The tab between cells is written only when the next cell's text arrives (in
                    // emitBody), or right here for an empty cell. "a\cell b\cell\row" gives
                    // "a\tb"; "a\cell\cell c" gives "a\t\tc". \row drops the pending tab and ends
                    // the paragraph.
                    if (m_cellTab) {
                        m_cellTab = false;
                        emitBody(QStringLiteral("\t"), false);
                    }
                    m_cellTab = true;
                }
                break;
            case Kw::Row:
                if (body) {
                    m_cellTab = false;
                    paragraphEnd();
                }
                break;
            case Kw::Char:
                emitChars(QString(QChar(info.ch)));
                break;
            case Kw::Unicode: {
                // A number that is no character leaves its fallback as the only rendering.
                const int code = value < 0 ? value + 65536 : value;
                if (hasParam && code >= 0 && code <= 0x10FFFF) {
                    emitUnicode(char32_t(code));
                    m_skip = s.unicodeSkip;
                }
                break;
            }
            case Kw::UnicodeSkip:
                // Kept between 0 and 8.
                s.unicodeSkip = std::clamp(value, 0, kMaxUnicodeSkip);
                break;
            case Kw::Ansi:
                m_ansiCodePage = 1252;
                break;
            case Kw::Mac:
                m_ansiCodePage = 10000;
                break;
            case Kw::Pc:
                m_ansiCodePage = 437;
                break;
            case Kw::Pca:
                m_ansiCodePage = 850;
                break;
            case Kw::AnsiCodePage:
                // Zero and negative values leave the code page unchanged.
                if (value > 0) m_ansiCodePage = value;
                break;
            case Kw::DefaultFont:
                m_defaultFont = value;
                break;
            case Kw::FontCharset:
                // \fcharset and \cpg count only inside an open font entry.
                if (s.dest == Dest::FontTable && m_fontOpen) m_fontCharset = value;
                break;
            case Kw::FontCodePage:
                if (s.dest == Dest::FontTable && m_fontOpen && value > 0) m_fontCodePage = value;
                break;
            case Kw::Red:
                // Components are kept between 0 and 255; textByte uses them at the next ';'.
                m_red = std::clamp(value, 0, 255);
                break;
            case Kw::Green:
                m_green = std::clamp(value, 0, 255);
                break;
            case Kw::Blue:
                m_blue = std::clamp(value, 0, 255);
                break;
            case Kw::Bin:
                skipBinary(value);
                break;
        }
    }

    // No parameter or zero means the default size, a negative value leaves the size unchanged, and
    // positive values are capped at kMaxHalfPoints.
    static void setSize(CharState& c, bool hasParam, int value) {
        if (!hasParam || value == 0)
            c.halfPoints = kDefaultHalfPoints;
        else if (value > 0)
            c.halfPoints = std::min(value, kMaxHalfPoints);
    }

    // ---- text

    void textByte(unsigned char b) {
        // Fallback skipping counts raw bytes too. In the colour table each ';' adds the colour
        // given since the previous one. With no component given it adds an invalid QColor, the
        // automatic colour, and missing components count as 0. "{\colortbl;\red255\green0\blue0;}"
        // makes \cf0 automatic and \cf1 red.
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        switch (m_state.dest) {
            case Dest::Skip:
                return;
            case Dest::ColorTable:
                if (b == ';') {
                    m_colors.push_back(
                        m_red < 0 && m_green < 0 && m_blue < 0
                            ? QColor()
                            : QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
                    m_red = m_green = m_blue = -1;
                }
                return;
            case Dest::FontTable:
                // A ';' ends the font entry, after its pending name bytes are decoded.
                if (b == ';') {
                    flushBytes();
                    finishFontEntry();
                    return;
                }
                break;
            case Dest::Body:
            case Dest::FieldInst:
                break;
        }
        appendByte(b);
    }

    // A byte of text in the current font's code page.
    void appendByte(unsigned char b) {
        // Font names are decoded in their own entry's charset or \cpg, and symbol pages fall back
        // to ANSI there. Hidden body text is dropped before it is buffered. A change of code page
        // flushes the buffer, so each batch has a single page.
        int cp = kCpAnsi;
        switch (m_state.dest) {
            case Dest::Skip:
            case Dest::ColorTable:
                return;
            case Dest::FontTable:
                if (!m_fontOpen) return;
                cp = charsetCodePage(m_fontCharset);
                if (m_fontCodePage > 0) cp = m_fontCodePage;
                if (isSymbolCodePage(cp)) cp = kCpAnsi;
                break;
            case Dest::Body:
                if (m_state.chr.hidden) return;
                cp = fontCodePage();
                break;
            case Dest::FieldInst:
                cp = fontCodePage();
                break;
        }
        if (!m_bytes.isEmpty() && cp != m_bytesCodePage) flushBytes();
        m_bytesCodePage = cp;
        m_bytes.append(char(b));
    }

    // Decodes using the destination at flush time, which is why every state change flushes first.
    // Symbol bytes in the body are turned into characters one at a time; anywhere else they decode
    // as ANSI. kCpAnsi becomes the document's \ansicpg only now.
    void flushBytes() {
        if (m_bytes.isEmpty()) return;
        const QByteArray bytes = std::exchange(m_bytes, QByteArray());
        if (isSymbolCodePage(m_bytesCodePage)) {
            if (m_state.dest == Dest::Body) {
                for (char b : bytes) emitSymbol(static_cast<unsigned char>(b), m_bytesCodePage);
                return;
            }
            m_bytesCodePage = kCpAnsi;
        }
        const int cp = m_bytesCodePage == kCpAnsi ? m_ansiCodePage : m_bytesCodePage;
        emitText(m_decoder.decode(bytes, cp));
    }

    void emitUnicode(char32_t code) {
        if (code >= 0xF020 && code <= 0xF0FF && m_state.dest == Dest::Body && !m_state.chr.hidden) {
            const int cp = fontCodePage();
            if (isSymbolCodePage(cp)) {
                emitSymbol(static_cast<unsigned char>(code & 0xFF), cp);
                return;
            }
        }
        // Surrogates arrive one \uN at a time and pair up in the text.
        if (code <= 0xFFFF) {
            emitChars(QString(QChar(char16_t(code))));
        } else {
            // Characters above the BMP are split into a surrogate pair.
            const QChar pair[2] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
            emitChars(QString(pair, 2));
        }
    }

    // A symbol-font character: as its Unicode equivalent in the default font
    // where there is one, else as the private-use code Windows gives it.
    void emitSymbol(unsigned char b, int cp) {
        // A mapped character is flagged as default font, so format names the document's default
        // font instead of the symbol font. An unmapped byte such as 0xFF stays U+F0FF in the
        // symbol font itself.
        const char16_t u = cp == kCpSymbol ? symbolChar(b) : cp == kCpWingdings ? wingdingsChar(b) : 0;
        if (u)
            emitBody(QString(QChar(u)), true);
        else
            emitBody(QString(QChar(0xF000 + b)), false);
    }

    // Pending bytes go first, so text keeps its order.
    void emitChars(const QString& text) {
        flushBytes();
        emitText(text);
    }

    // Sends decoded text to its destination: the body's run, the current field's instruction or
    // the open font entry's name.
    void emitText(const QString& text) {
        switch (m_state.dest) {
            case Dest::Body:
                emitBody(text, false);
                break;
            case Dest::FieldInst:
                if (m_state.instField >= 0) m_fields[size_t(m_state.instField)].instruction += text;
                break;
            case Dest::FontTable:
                if (m_fontOpen) m_fontName += text;
                break;
            case Dest::Skip:
            case Dest::ColorTable:
                break;
        }
    }

    // Hidden text is dropped and so are the characters that droppedChar names. Text that ends up
    // empty changes nothing, not even the pending cell tab. A pending cell tab goes in first,
    // through a recursive call with the flag cleared. The tail fields record the last text's
    // format for the final finish.
    void emitBody(const QString& text, bool defaultFont) {
        if (m_state.chr.hidden) return;
        QString kept;
        kept.reserve(text.size());
        for (QChar ch : text)
            if (!droppedChar(ch.unicode())) kept += ch;
        if (kept.isEmpty()) return;
        if (m_cellTab) {
            m_cellTab = false;
            emitBody(QStringLiteral("\t"), false);
        }
        // A change of character state or of the default-font flag closes the run so far.
        if (!m_run.isEmpty() && (m_state.chr != m_runState || defaultFont != m_runDefaultFont)) flushRun();
        m_runState = m_state.chr;
        m_runDefaultFont = defaultFont;
        m_run += kept;
        m_paraHasContent = true;
        m_tailAlign = m_state.align;
        m_tailMark = m_state.chr;
    }

    // The format is built when the run is flushed, from the state the run was started with and the
    // current tables.
    void flushRun() {
        if (m_run.isEmpty()) return;
        m_sink.text(m_run, format(m_runState, m_runDefaultFont));
        m_run.clear();
    }

    // The paragraph takes the alignment and character state current at the \par. A pending cell
    // tab does not carry over into the next paragraph.
    void paragraphEnd() {
        flushBytes();
        flushRun();
        m_cellTab = false;
        m_sink.paragraphEnd(m_state.align, format(m_state.chr, false));
        m_paraHasContent = false;
    }

    // ---- fonts and formats

    const Font* font(int number) const {
        // A negative number means \deff. An unknown number falls back to the default font, and if
        // that is missing too the result is nullptr.
        const auto it = m_fonts.constFind(number < 0 ? m_defaultFont : number);
        if (it != m_fonts.cend()) return &*it;
        const auto def = m_fonts.constFind(m_defaultFont);
        return def != m_fonts.cend() ? &*def : nullptr;
    }

    int fontCodePage() const {
        const Font* f = font(m_state.chr.font);
        return f ? f->codePage : kCpAnsi;
    }

    // For a default-font run the family is left out when the default font is itself a symbol font.
    // Colour 0 and any index past the table mean automatic.
    RunFormat format(const CharState& c, bool defaultFont) const {
        RunFormat f;
        const Font* fn = font(defaultFont ? -1 : c.font);
        if (fn && !(defaultFont && isSymbolCodePage(fn->codePage))) f.family = fn->name;
        f.pointSize = c.halfPoints / 2.0;
        if (c.color > 0 && size_t(c.color) < m_colors.size()) f.color = m_colors[size_t(c.color)];
        if (c.link >= 0) f.href = m_fields[size_t(c.link)].href;
        f.bold = c.bold;
        f.italic = c.italic;
        f.underline = c.underline;
        f.strike = c.strike;
        return f;
    }

    // Closes an entry that no ';' ended. -1 means no \fcharset was given.
    void beginFontEntry(int number) {
        finishFontEntry();
        m_fontOpen = true;
        m_fontNumber = number;
        m_fontCharset = -1;
        m_fontCodePage = 0;
        m_fontName.clear();
    }

    // \cpg wins over the charset. A symbol charset is split by font name: names starting with
    // "Wingdings" use that mapping, exactly "Symbol" keeps the Symbol mapping, and any other name
    // keeps its bytes as private-use codes. The first definition of a font number wins.
    void finishFontEntry() {
        if (!m_fontOpen) return;
        flushBytes();
        m_fontOpen = false;
        Font f;
        f.name = m_fontName.trimmed();
        m_fontName.clear();
        f.codePage = m_fontCodePage > 0 ? m_fontCodePage : charsetCodePage(m_fontCharset);
        if (f.codePage == kCpSymbol) {
            if (f.name.startsWith(u"Wingdings", Qt::CaseInsensitive))
                f.codePage = kCpWingdings;
            else if (f.name.compare(u"Symbol", Qt::CaseInsensitive) != 0)
                f.codePage = kCpOtherSymbol;
        }
        if (!m_fonts.contains(m_fontNumber)) m_fonts.insert(m_fontNumber, f);
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    Sink& m_sink;

    GroupState m_state;
    std::vector<GroupState> m_stack;
    // Groups opened beyond kMaxSavedGroups that are still open; their state is not saved.
    int m_unsavedDepth = 0;
    int m_deepDestDepth = 0;  // the unsaved group that changed the destination, 0: none
    GroupState m_deepDestOuter;
    int m_skip = 0;       // fallback characters of the last \uN still to skip
    bool m_star = false;  // after \*: an unknown destination follows

    // Holds until \ansi, \mac, \pc, \pca or \ansicpg changes it.
    int m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    // Font table entries by \f number.
    QHash<int, Font> m_fonts;
    // Colour table entries; \cf indexes into it.
    std::vector<QColor> m_colors;
    // All fields in order of appearance; GroupState::field and CharState::link index into it.
    std::vector<Field> m_fields;

    // True between a \f in the font table and the ';' or group end that closes its entry.
    bool m_fontOpen = false;
    int m_fontNumber = 0;
    int m_fontCharset = -1;
    int m_fontCodePage = 0;
    QString m_fontName;
    int m_red = -1, m_green = -1, m_blue = -1;

    // Bytes waiting to be decoded together, as a double-byte character's two
    // halves must be.
    QByteArray m_bytes;
    int m_bytesCodePage = kCpAnsi;
    CodePageDecoder m_decoder;

    // Body text that shares m_runState and m_runDefaultFont, not yet given to the sink.
    QString m_run;
    CharState m_runState;
    bool m_runDefaultFont = false;
    // Whether body text has arrived since the last paragraph end; \sect, \page and run() check it.
    bool m_paraHasContent = false;
    bool m_cellTab = false;  // a \cell ended; a tab separates it from the next cell's text
    Align m_tailAlign = Align::Left;
    CharState m_tailMark;
};

// Skips a UTF-8 byte order mark and any blanks, then requires "{\rtf" (case-sensitive). Returns
// the offset of the brace, or -1.
qsizetype rtfStart(QByteArrayView data) {
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF")) i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
    return data.sliced(i).startsWith("{\\rtf") ? i : -1;
}

}  // namespace

bool isRtf(QByteArrayView data) {
    return rtfStart(data) >= 0;
}

// Returns false, with the document untouched, when the data is not RTF or doc is null. Otherwise
// the document is cleared and refilled with undo turned off, and the previous undo setting is
// restored afterwards.
bool readRtf(QByteArrayView data, QTextDocument* doc) {
    const qsizetype start = rtfStart(data);
    if (start < 0 || !doc) return false;
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    {
        DocumentSink sink(doc);
        Parser(data.sliced(start), sink).run();
    }
    doc->setUndoRedoEnabled(undo);
    return true;
}

// nullopt when the data is not RTF; otherwise the text that readRtf's document would give as plain
// text.
std::optional<QString> rtfToPlainText(QByteArrayView data) {
    const qsizetype start = rtfStart(data);
    if (start < 0) return std::nullopt;
    PlainTextSink sink;
    Parser(data.sliced(start), sink).run();
    return sink.result();
}

}  // namespace quillon
