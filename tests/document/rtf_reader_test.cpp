// The RTF reader: documents written by RichEdit/WordPad, Word, LibreOffice and
// pandoc, then the individual rules on small inputs.
#include "document/rtf_reader.h"

#include "rtf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <utility>
#include <vector>

namespace quillon {
namespace {

using test::attributesAt;

// Loads one writer's sample from the rtf folder under the test data directory fixed at build time;
// callers assert the bytes are non-empty before parsing, so a missing file is not mistaken for a
// reader fault.
QByteArray fixture(const char* name) {
    return test::readFile(QStringLiteral(QUILLON_TEST_DATA_DIR "/rtf/") + QString::fromUtf8(name));
}

// A rejected input gives nullopt, which becomes "<not rtf>" so a case the reader refuses fails
// with a readable value rather than matching an empty expected text.
QString plain(const QByteArray& rtf) {
    return rtfToPlainText(rtf).value_or(QStringLiteral("<not rtf>"));
}

// A failed read is only a non-fatal failure here, so the dump of whatever the document then holds
// is still returned and shows up in the comparison.
QStringList dump(const QByteArray& rtf) {
    QTextDocument doc;
    EXPECT_TRUE(readRtf(rtf, &doc));
    return test::dumpDocument(doc);
}

// One check on a fixture: the first case-sensitive match of needle, with the format of its first
// character compared as text, e.g. "Calibri 11 b align=left" is family, point size, bold flag and
// paragraph alignment.
struct Probe {
    const char* needle;
    const char* attributes;  // as test::attributesAt gives them
};

// The text is the whole document as plain text, with paragraphs joined by '\n' and no trailing
// newline after the last one.
struct FixtureCase {
    const char* file;
    const char* text;
    std::vector<Probe> probes;
};

// gtest finds this overload by argument-dependent lookup and prints only the file name for a
// failing parameter, instead of the raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

// Each FixtureCase in the Writers list below runs ReadsTextAndFormatting once.
class RtfFixture : public ::testing::TestWithParam<FixtureCase> {};

// Text and formatting of each writer's document. The same minutes are written
// by each (where the writer can express it); rtfToPlainText must agree with
// the document read.
TEST_P(RtfFixture, ReadsTextAndFormatting) {
    const FixtureCase& c = GetParam();
    const QByteArray rtf = fixture(c.file);
    // Asserted first so that an unreadable fixture stops here instead of appearing as a parse
    // failure or a text mismatch.
    ASSERT_FALSE(rtf.isEmpty()) << c.file;
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text));
    // The text-only reader must give the same string as the document path; a nullopt never
    // compares equal to a QString, so a refusal there also fails.
    EXPECT_EQ(rtfToPlainText(rtf), doc.toPlainText());
    // Streaming the file and needle identifies which probe failed, since one case holds many
    // probes.
    for (const Probe& p : c.probes)
        EXPECT_EQ(attributesAt(doc, QString::fromUtf8(p.needle)), QString::fromUtf8(p.attributes))
            << c.file << ": " << p.needle;
}

// The expectations differ per writer because each sample is written as that writer emits it, e.g.
// the Word sample carries an en dash and a second bullet "▪", and it also checks that Symbol-font
// bullets come out as Unicode in the default font.
INSTANTIATE_TEST_SUITE_P(
    Writers, RtfFixture,
    ::testing::Values(
        FixtureCase{
            "libreoffice.rtf",
            "Plain bold italic underlined struck mono14 red end.\n"
            "Centred\nsecond line\n"
            "Right\ttabbed\n"
            "Justified text with a link.\n"
            "Café — “quotes” € Привет 日本 😀\n"
            " •\tFirst item\n"
            " •\tSecond item\n"
            "Cell A\tCell B\n"
            "The end",
            {{"Plain", "Liberation Sans 10 align=left"},
             {"bold", "Liberation Sans 10 b align=left"},
             {"italic", "Liberation Sans 10 i align=left"},
             {"underlined", "Liberation Sans 10 u align=left"},
             {"struck", "Liberation Sans 10 s align=left"},
             {"mono14", "Liberation Mono 14 align=left"},
             {"red", "Liberation Sans 10 #ff0000 align=left"},
             {"Centred", "Liberation Sans 10 align=center"},
             {"second line", "Liberation Sans 10 align=center"},
             {"tabbed", "Liberation Sans 10 align=right"},
             {"link", "Liberation Sans 10 u #000080 href=https://example.org/minutes?id=7&x=1 align=justify"},
             {"日本", "Liberation Sans 10 align=left"},
             {"Cell B", "Liberation Sans 10 align=left"}}},
        FixtureCase{"pandoc.rtf",
                    "Minutes\n"
                    "Plain bold italic underlined struck code and a link.\n"
                    "Café — “quotes” € Привет 日本 😀\nsecond line\n"
                    "•\tFirst item\n"
                    "•\tSecond item",
                    {{"Minutes", "Helvetica 18 b align=left"},
                     {"Plain", "Helvetica 12 align=left"},
                     {"bold", "Helvetica 12 b align=left"},
                     {"italic", "Helvetica 12 i align=left"},
                     {"underlined", "Helvetica 12 u align=left"},
                     {"struck", "Helvetica 12 s align=left"},
                     {"code", "Courier 12 align=left"},
                     {"link", "Helvetica 12 u href=https://example.org/pandoc?a=1&b=2 align=left"}}},
        FixtureCase{"word.rtf",
                    "Plain bold italic underlined struck mono14 red end.\n"
                    "Centred\nsecond line\n"
                    "Right\ttabbed\n"
                    "Justified text with a link.\n"
                    "Café – “quotes” € čš Привет 日本😀\n"
                    "•\tFirst item\n"
                    "▪\tSecond item\n"
                    "Cell A\tCell B\n"
                    "The end",
                    {{"Plain", "Calibri 11 align=left"},
                     {"bold", "Calibri 11 b align=left"},
                     {"italic", "Calibri 11 i align=left"},
                     {"underlined", "Calibri 11 u align=left"},
                     {"struck", "Calibri 11 s align=left"},
                     {"mono14", "Courier New 14 align=left"},
                     {"red", "Calibri 11 #ff0000 align=left"},
                     {"Centred", "Calibri 11 align=center"},
                     {"tabbed", "Calibri 11 align=right"},
                     {"link", "Calibri 11 u #0563c1 href=https://example.org/word?q=1 align=justify"},
                     {"čš", "Times New Roman CE 11 align=left"},
                     {"日本", "MS Mincho 11 align=left"},
                     // Symbol-font bullets become Unicode in the default font.
                     {"•", "Times New Roman 11 align=left"},
                     {"First", "Calibri 11 align=left"}}},
        FixtureCase{"richedit.rtf",
                    "Anna Müller, Ben, Chloë, Dana and Ed\n"
                    "Agenda\n"
                    "right green\n"
                    "\n"
                    "•\tBudget – € 1 200\nnext year\n"
                    "Justified both {braces} back\\slash\tafter tab",
                    {{"Anna", "Arial 8 align=left"},
                     {"Ben", "Arial 8 b align=left"},
                     {"Chloë", "Arial 8 i align=left"},
                     {"Dana", "Arial 8 u align=left"},
                     {"Ed", "Arial 8 s align=left"},
                     {"Agenda", "Times New Roman 12 align=center"},
                     {"right green", "Arial 8 #008000 align=right"},
                     {"next year", "Arial 8 align=left"},
                     {"Justified", "Arial 8 #ff0000 align=justify"},
                     {"both", "Arial 8 b i #ff0000 align=justify"},
                     {"after tab", "Arial 8 align=justify"}}},
        FixtureCase{"wordpad.rtf",
                    "Present: Anna, Ben, Carla, Dan.\n"
                    "Big Arial red text\n"
                    "Centred\nsecond line\n"
                    "Right\ttabbed\n"
                    "Justified, café € Привет 日本.\n"
                    "•\tFirst item\n"
                    "•\tSecond item\n"
                    "https://example.org/wordpad",
                    {{"Anna", "Calibri 11 b align=left"},
                     {"Ben", "Calibri 11 i align=left"},
                     {"Carla", "Calibri 11 u align=left"},
                     {"Dan", "Calibri 11 s align=left"},
                     {"Big", "Arial 14 align=left"},
                     {"red", "Arial 14 #ff0000 align=left"},
                     {"Centred", "Calibri 11 align=center"},
                     {"tabbed", "Calibri 11 align=right"},
                     {"Привет", "Courier New 11 align=justify"},
                     {"日本", "MS Gothic 11 align=justify"},
                     {"example", "Calibri 11 href=https://example.org/wordpad align=left"}}}),
    [](const auto& test) {
        // gtest test names may hold only letters, digits and underscores, so the extension is cut
        // at the first dot: "word.rtf" gives "word".
        const QString file = QString::fromUtf8(test.param.file);
        return file.left(file.indexOf('.')).toStdString();
    });

// Text-level rules, one small document each.
struct TextCase {
    // Used both as the printed parameter and as the test name suffix, so it must be a valid
    // identifier.
    const char* name;
    // Held as bytes so escapes such as \xcf reach the reader undecoded; it is built from a C
    // string, so it ends at the first NUL.
    QByteArray rtf;
    // Expected plain text, given as UTF-8.
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// Each TextCase in the Rules list runs Reads once.
class RtfText : public ::testing::TestWithParam<TextCase> {};

// Only the plain-text path is checked here; the formatting is covered by the fixture and dump
// tests.
TEST_P(RtfText, Reads) {
    EXPECT_EQ(plain(GetParam().rtf), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RtfText,
    ::testing::Values(
        // Code pages
        TextCase{"AnsiCodePage", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8 \xcf}", "При П"},
        TextCase{"FontCharsetOverAnsiCodePage",
                 R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}}\f1\'e0\f0\'e0})",
                 "аà"},
        TextCase{"FontCodePage", R"({\rtf1{\fonttbl{\f0\fcharset0\cpg1253 A;}}\f0\'e1})", "α"},
        TextCase{"OemCharset", R"({\rtf1{\fonttbl{\f0\fcharset255 Terminal;}}\f0\'82\'9c})", "é£"},
        TextCase{"Mac", R"({\rtf1\mac \'8e})", "é"},
        TextCase{"ShiftJisTrailBytes",
                 R"({\rtf1{\fonttbl{\f0\fcharset128 MS Gothic;}}\f0\'83e\'96\{\'93\'fa})", "テ本日"},
        TextCase{"UndefinedByteIsReplaced", R"({\rtf1{\fonttbl{\f0\fcharset128 G;}}\f0\'83\par x})",
                 "\uFFFD\nx"},
        // \uN and its fallback
        TextCase{"UnicodeFallbackSkipped", R"({\rtf1 \u8364?x\u8364\'80y})", "€x€y"},
        TextCase{"UnicodeSkipCount", R"({\rtf1\uc2\u26085\'93\'fa x})", "日 x"},
        TextCase{"UnicodeNoFallback", R"({\rtf1\uc0\u233 x})", "éx"},
        TextCase{"UnicodeSkipEndsWithGroup", R"({\rtf1\uc3\u233{}ab})", "éab"},
        TextCase{"UnicodeSkipCountsControlWords", R"({\rtf1\u233\tab x})", "éx"},
        TextCase{"UnicodeNegativeAndSurrogates", R"({\rtf1\u-10179?\u-8704?\u-3913?})", "😀\uF0B7"},
        TextCase{"UnicodeInSymbolFont",
                 R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}\f1\u-3913?\'61})", "•α"},
        // Destinations
        TextCase{"StarDestinationSkipped", R"({\rtf1 a{\*\foo secret {nested} text}b})", "ab"},
        TextCase{"UnknownWordIgnored", R"({\rtf1 a\foo b{\bar c}})", "abc"},
        TextCase{
            "KnownDestinationsSkipped",
            R"({\rtf1{\info{\title T}}{\stylesheet{\s1 Heading;}}{\header H}a{\footnote F}b{\pict 0a0b}c{\*\shppict x}{\nonshppict y}d{\pn\pnlvlblt{\pntxtb x}}e})",
            "abcde"},
        TextCase{"BinaryDataSkipped", R"({\rtf1 a{\pict\bin5 }{\x}}b})", "ab"},
        TextCase{"UprReadsAnsiPart", R"({\rtf1{\upr{a}{\*\ud{b}}}})", "a"},
        TextCase{"ListTextKept", R"({\rtf1{\pntext 1.\tab}{\*\pn\pnlvlbody{\pntxta .}}Item\par})",
                 "1.\tItem"},
        TextCase{"HiddenAndDeletedDropped", R"({\rtf1 a{\v b}c\v d\v0 e\deleted f\deleted0 g})", "aceg"},
        TextCase{"OtherFieldShowsResult", R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 3}}})", "3"},
        // Breaks and special characters
        TextCase{"TrailingParEndsLastParagraph", R"({\rtf1 A\par})", "A"},
        TextCase{"EmptyLastParagraph", R"({\rtf1 A\par\par})", "A\n"},
        TextCase{"UnterminatedLastParagraph", R"({\rtf1 A\par B})", "A\nB"},
        TextCase{"TableCellsTabSeparated", R"({\rtf1\trowd\cellx1\cellx2 a\cell\cell b\cell\row\pard c\par})",
                 "a\t\tb\nc"},
        TextCase{"SectionAndPageBreaks", R"({\rtf1 a\page b\par\sect c\sect})", "a\nb\nc"},
        TextCase{
            "Specials",
            R"({\rtf1 a\line b\tab c\~d\_e\-f\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\\\{\}})",
            "a\nb\tc d\u2011e\u00ADf—–•‘’“”\\{}"},
        TextCase{"LineEndsIgnoredEscapedOneIsPar", "{\\rtf1 a\r\nb\\\r\nc}", "ab\nc"},
        TextCase{"ControlCharactersDropped", R"({\rtf1 a\u0?b\u13?c\u8233?d})", "abcd"},
        // Damaged input keeps its text
        TextCase{"Truncated", R"({\rtf1 {\b bold)", "bold"},
        TextCase{"TruncatedControlWordIgnored", R"({\rtf1 x\u82)", "x"},
        TextCase{"UnclosedField", R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link)", "link"},
        TextCase{"BraceTooMany", R"({\rtf1 {\b a}}} b})", "a b"},
        TextCase{"BadHexEscapes", R"({\rtf1 a\'zzb\'4)", "azzb"},
        TextCase{"HugeNumbers",
                 R"({\rtf1\uc99999999999 \fs99999999999999999999 \u99999999999 a\bin99999999999 xyz})", "a"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RtfReader, FormattingFollowsGroupsPlainAndPard) {
    const QByteArray rtf =
        R"({\rtf1\deff1{\fonttbl{\f0 Courier;}{\f1 Arial;}}{\colortbl;\red0\green0\blue0;;\red255\green0\blue0;})"
        R"(\qc a{\b\i\ul\strike\f0\fs40\cf3 b}c\par)"
        R"(\pard\cf1 d\cf2 e\cf9 f\cf0 g\b h\b0 i\ul j\ul0 k\uldb l\ulnone m\par)"
        R"(\qr\f0\fs30\b\cf3 n\plain o\par\qj\f7 p})";
    // One string per block: the alignment in brackets, then each run as «text» followed by its
    // attributes in braces.
    EXPECT_EQ(dump(rtf), QStringList({
                             "[center]«a»{Arial 12}«b»{Courier 20 b i u s #ff0000}«c»{Arial 12}",
                             "[left]«d»{Arial 12 #000000}«efg»{Arial 12}«h»{Arial 12 b}«i»{Arial 12}"
                             "«j»{Arial 12 u}«k»{Arial 12}«l»{Arial 12 u}«m»{Arial 12}",
                             "[right]«n»{Courier 15 b #ff0000}«o»{Arial 12}",
                             "[justify]«p»{Arial 12}",
                         }));
}

// An empty paragraph shows the format in force at its \par: \fs40 before the second \par gives
// Arial 20, and \qc\fs20 makes the third centred at 10.
TEST(RtfReader, EmptyParagraphsKeepTheirMarkFormatting) {
    EXPECT_EQ(dump(R"({\rtf1{\fonttbl{\f0 Arial;}}\fs16 a\par\fs40\par\qc\fs20\par})"),
              QStringList({"[left]«a»{Arial 8}", "[left]{Arial 20}", "[center]{Arial 10}"}));
    // An unterminated last paragraph takes the alignment it had at its text.
    EXPECT_EQ(dump(R"({\rtf1{\fonttbl{\f0 Arial;}}{\qc x}})"), QStringList({"[center]«x»{Arial 12}"}));
}

// The bytes of the charset-204 name are decoded in that charset to give the expected "Об"; the
// \*\falt group inside the entry is not part of the name; the second entry has no ';', so its name
// ends at the closing brace.
TEST(RtfReader, FontNamesDecodeInTheirCharset) {
    QTextDocument doc;
    ASSERT_TRUE(readRtf(
        R"({\rtf1{\fonttbl{\f0\fcharset204 \'ce\'e1{\*\falt Other};}\f1 Plain Font}\f0 a\f1 b})", &doc));
    EXPECT_EQ(test::dumpDocument(doc), QStringList({"[left]«a»{Об 12}«b»{Plain Font 12}"}));
}

TEST(RtfReader, HyperlinkTargets) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {R"(HYPERLINK "http://a/b?c=1&d=2")", "http://a/b?c=1&d=2"},
        {R"( HYPERLINK http://a/b )", "http://a/b"},
        {R"(hyperlink "http://a")", "http://a"},
        {R"(HYPERLINK \\l "minutes")", "#minutes"},
        {R"(HYPERLINK "http://a" \\l "part")", "http://a#part"},
        {R"(HYPERLINK "http://a" \\o "tool tip" \\t "_blank")", "http://a"},
        {R"(HYPERLINK "file:///C:\\\\Minutes\\\\a.rtf")", "file:///C:\\Minutes\\a.rtf"},
        {R"({HYPERLINK }{"http://split"})", "http://split"},
        {"PAGE", ""},
        {"HYPERLINK", ""},
    };
    for (const auto& [instruction, href] : cases) {
        QTextDocument doc;
        // A fresh document each round, so no format or anchor carries over from the previous
        // instruction.
        ASSERT_TRUE(
            readRtf(R"({\rtf1 {\field{\*\fldinst )" + instruction + R"(}{\fldrslt link}} after})", &doc));
        const QString attrs = attributesAt(doc, "link");
        // An empty expected target means the probe must show no href at all.
        const QString link = href.isEmpty() ? QString() : " href=" + href;
        // With no font table the reader's default family applies and the size is 12.
        EXPECT_EQ(attrs, doc.defaultFont().family() + " 12" + link + " align=left")
            << instruction.constData();
        // The anchor must end with the field, so the text after it is plain.
        EXPECT_FALSE(attributesAt(doc, "after").contains("href")) << instruction.constData();
    }
}

// A leading UTF-8 byte order mark and whitespace are accepted before "{\rtf"; a shorter prefix
// such as "{\rt" is not.
TEST(RtfReader, RecognisesRtfAndLeavesOtherDataAlone) {
    EXPECT_TRUE(isRtf("{\\rtf1}"));
    EXPECT_TRUE(isRtf("\xEF\xBB\xBF \r\n{\\rtf1 x}"));
    EXPECT_FALSE(isRtf("Plain minutes"));
    EXPECT_FALSE(isRtf("{\\rt"));
    EXPECT_FALSE(isRtf(""));

    QTextDocument doc;
    doc.setPlainText("kept");
    // A refused read must leave the existing content in place.
    EXPECT_FALSE(readRtf("Plain minutes", &doc));
    EXPECT_EQ(doc.toPlainText(), "kept");
    EXPECT_EQ(rtfToPlainText("Plain minutes"), std::nullopt);

    // Reading replaces the content and adds nothing to undo.
    ASSERT_TRUE(readRtf("{\\rtf1 new}", &doc));
    EXPECT_EQ(doc.toPlainText(), "new");
    // So undo cannot bring back "kept" after a load.
    EXPECT_FALSE(doc.isUndoAvailable());
}

}  // namespace
}  // namespace quillon
