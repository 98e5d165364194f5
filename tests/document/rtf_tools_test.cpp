// Our RTF as LibreOffice and unrtf see it: every feature the writer keeps
// must survive with its text and formatting. Skipped where the tools are not
// installed (scripts/install-deps installs both).
#include "document/rtf_reader.h"
#include "document/rtf_writer.h"

#include "rtf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamReader>

namespace quillon {
namespace {

// A word to find in the document read back from unrtf's HTML, and the attributes the character at
// its first occurrence must carry; expectProbes checks each needle in turn.
struct Probe {
    const char* needle;
    QStringList attributes;  // each must be among test::attributesAt's words; a family first
};

// What unrtf's HTML shows of test::buildAllFeatures, read by Qt's HTML reader.
const Probe kProbes[] = {
    {"bold", {"b"}},
    {"italic", {"i"}},
    {"underlined", {"u"}},
    {"struck", {"s"}},
    {"Courier14", {"Courier New"}},
    {"red", {"#ff0000"}},
    {"everything", {"Times New Roman", "20", "b", "i", "u", "s", "#0000ff"}},
    {"Centred", {"align=center"}},
    {"tabbed", {"align=right"}},
    {"link", {"u", "#0563c1", "align=justify"}},
};

// Checks every probe against doc and names the tool in each message. A missing needle is an ASSERT
// inside a void helper, so it returns from here and skips the remaining probes, while the calling
// test goes on.
void expectProbes(const QTextDocument& doc, const char* tool) {
    for (const Probe& p : kProbes) {
        const QString attrs = test::attributesAt(doc, QString::fromUtf8(p.needle));
        ASSERT_FALSE(attrs.isEmpty()) << tool << ": no " << p.needle << " in\n"
                                      << qPrintable(doc.toPlainText());
        const QStringList words = attrs.split(' ');
        for (const QString& a : p.attributes) {
            // An attribute starting with a capital and longer than one character counts as a font
            // family. Families such as Times New Roman contain spaces, so splitting would break
            // them; such an attribute is matched as the prefix of the string, followed by a space,
            // which also requires it to come first.
            const bool family = a.front().isUpper() && a.size() > 1;
            EXPECT_TRUE(family ? attrs.startsWith(a + ' ') : words.contains(a))
                << tool << ": " << p.needle << " lacks " << qPrintable(a) << " in " << qPrintable(attrs);
        }
    }
}

// The text of a flat ODF document (.fodt) with the properties of each piece:
// its automatic text style's and paragraph style's properties as
// "name=value", and "href=..." inside a link.
class FlatOdf {
public:
    // One run of character data, with the properties in force where it appeared.
    struct Span {
        QString text;
        QStringList properties;
    };
    std::vector<QStringList> paragraphs;  // the spans' texts, paragraph by paragraph
    // Only character data makes spans. Line breaks, tabs and text:s spaces go into paragraphs
    // alone, so text() shows them but propertiesAt never matches them.
    std::vector<Span> spans;

    // Joins each paragraph's pieces and puts a newline between paragraphs, so a line break and a
    // paragraph end both show as a newline, as in the plain text it is compared with.
    QString text() const {
        QStringList lines;
        for (const QStringList& p : paragraphs) lines << p.join(QString());
        return lines.join('\n');
    }
    // Returns the properties of the first span whose text contains needle, or an empty list; a
    // needle split over two spans is not found.
    QStringList propertiesAt(const QString& needle) const {
        for (const Span& s : spans)
            if (s.text.contains(needle)) return s.properties;
        return {};
    }
};

// Walks the XML once in document order. A span's properties are looked up when its characters are
// read, so styles must already have been collected by then.
FlatOdf readFlatOdf(const QByteArray& xml) {
    FlatOdf odf;
    // Maps a style name to its collected properties; the text and paragraph properties of one
    // style end up in the same list.
    QHash<QString, QStringList> styles;
    QXmlStreamReader r(xml);
    QString style, paragraphStyle, spanStyle, href;
    bool inParagraph = false;  // ODF keeps blanks only inside paragraphs
    while (!r.atEnd()) {
        r.readNext();
        const auto attr = [&](const char* name) {
            return r.attributes().value(QString::fromLatin1(name)).toString();
        };
        if (r.isStartElement()) {
            const QStringView name = r.qualifiedName();
            if (name == u"style:style") {
                // Kept until the next style:style, so the properties elements that follow are
                // filed under this name.
                style = attr("style:name");
            } else if (name == u"style:text-properties" || name == u"style:paragraph-properties") {
                for (const QXmlStreamAttribute& a : r.attributes())
                    styles[style] << a.qualifiedName().toString() + '=' + a.value().toString();
            } else if (name == u"text:p" || name == u"text:h") {
                paragraphStyle = attr("text:style-name");
                odf.paragraphs.emplace_back();
                inParagraph = true;
            } else if (name == u"text:span") {
                spanStyle = attr("text:style-name");
            } else if (name == u"text:a") {
                href = attr("xlink:href");
            } else if (name == u"text:line-break" && !odf.paragraphs.empty()) {
                odf.paragraphs.back() << "\n";
            } else if (name == u"text:tab" && !odf.paragraphs.empty()) {
                odf.paragraphs.back() << "\t";
            } else if (name == u"text:s" && !odf.paragraphs.empty()) {
                // text:s stands for a run of spaces counted by text:c. A missing count reads as 0
                // and is raised to one space.
                odf.paragraphs.back() << QString(qMax(1, attr("text:c").toInt()), ' ');
            }
        } else if (r.isEndElement()) {
            // Leaving a span or a link drops its style or target. The paragraph style stays until
            // the next paragraph sets it; characters outside paragraphs are ignored anyway.
            if (r.qualifiedName() == u"text:span") spanStyle.clear();
            if (r.qualifiedName() == u"text:a") href.clear();
            if (r.qualifiedName() == u"text:p" || r.qualifiedName() == u"text:h") inParagraph = false;
        } else if (r.isCharacters() && inParagraph) {
            // Non-breaking spaces become plain ones so the text compares equal with the source
            // document's plain text.
            const QString text = r.text().toString().replace(QChar::Nbsp, ' ');
            odf.paragraphs.back() << text;
            // Span properties come first, then paragraph properties. QHash::value gives an empty
            // list for an empty or unknown style name.
            QStringList props = styles.value(spanStyle) + styles.value(paragraphStyle);
            if (!href.isEmpty()) props << "href=" + href;
            odf.spans.push_back({text, props});
        }
    }
    // A parse error is only a non-fatal failure, so whatever was read up to it is still returned
    // and compared.
    EXPECT_FALSE(r.hasError()) << qPrintable(r.errorString());
    return odf;
}

class RtfTools : public ::testing::Test {
protected:
    // Every test starts from the same file: all features built into m_doc and written as
    // minutes.rtf in the temporary directory.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        test::buildAllFeatures(&m_doc);
        m_rtf = m_dir.filePath("minutes.rtf");
        test::writeFile(m_rtf, writeRtf(m_doc));
    }

    // Runs a tool and returns its standard output. A timeout of 180000 ms (three minutes), a crash
    // or a non-zero exit code records a failure and returns empty bytes, so callers get an empty
    // result and go on.
    static QByteArray run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << qPrintable(program) << " failed: " << p.readAllStandardError().constData();
            return {};
        }
        return p.readAllStandardOutput();
    }

    // LibreOffice converts our file to `format` in its own profile; returns the result's bytes.
    QByteArray soffice(const QString& format) {
        // The output directory is named after the format, and LibreOffice names the result after
        // the input, so fodt gives <dir>/fodt/minutes.fodt.
        const QString out = m_dir.filePath(format);
        // A profile inside the temporary directory keeps the conversion apart from any user
        // profile.
        run(m_soffice, {"-env:UserInstallation=file://" + m_dir.filePath("profile"), "--headless",
                        "--convert-to", format, "--outdir", out, m_rtf});
        return test::readFile(out + "/minutes." + format);
    }

    QTemporaryDir m_dir;
    QTextDocument m_doc;
    QString m_rtf;
    // Empty when the tool is not on the PATH; the test that needs it then skips.
    const QString m_soffice = QStandardPaths::findExecutable("soffice");
    const QString m_unrtf = QStandardPaths::findExecutable("unrtf");
};

TEST_F(RtfTools, LibreOfficeKeepsTextAndFormatting) {
    if (m_soffice.isEmpty()) GTEST_SKIP() << "soffice is not installed";

    // LibreOffice's own model, as flat ODF, independently of our reader.
    const FlatOdf odf = readFlatOdf(soffice("fodt"));
    // The whole text must match the source, line breaks and tabs included.
    EXPECT_EQ(odf.text(), m_doc.toPlainText());
    const std::pair<const char*, QStringList> probes[] = {
        {"Plain", {"style:font-name=Arial", "fo:font-size=8pt"}},
        {"bold", {"fo:font-weight=bold"}},
        {"italic", {"fo:font-style=italic"}},
        {"underlined", {"style:text-underline-style=solid"}},
        {"struck", {"style:text-line-through-style=solid"}},
        {"Courier14", {"style:font-name=Courier New", "fo:font-size=14pt"}},
        {"red", {"fo:color=#ff0000"}},
        {"black", {"fo:color=#000000"}},
        {"everything",
         {"fo:font-weight=bold", "fo:font-style=italic", "style:text-underline-style=solid",
          "style:text-line-through-style=solid", "style:font-name=Times New Roman", "fo:font-size=20pt",
          "fo:color=#0000ff"}},
        {"Centred", {"fo:text-align=center"}},
        {"tabbed", {"fo:text-align=end"}},
        {"link",
         {"fo:text-align=justify", "href=https://example.org/minutes?id=7&x=1", "fo:color=#0563c1",
          "style:text-underline-style=solid"}},
    };
    // Each expected property must be among those of the first span containing the needle; tabbed,
    // for instance, must carry end alignment, the ODF value for its right-aligned paragraph.
    for (const auto& [needle, expected] : probes) {
        const QStringList props = odf.propertiesAt(QString::fromUtf8(needle));
        for (const QString& e : expected)
            EXPECT_TRUE(props.contains(e))
                << needle << " lacks " << qPrintable(e) << " in " << qPrintable(props.join(", "));
    }

    // Saved back as RTF by LibreOffice, it reads as the document we wrote.
    const QByteArray again = soffice("rtf");
    // LibreOffice's own RTF must pass the format check before it is read.
    ASSERT_TRUE(isRtf(again));
    QTextDocument back;
    ASSERT_TRUE(readRtf(again, &back));
    // Dumps compare effective formatting per character, so runs that LibreOffice splits
    // differently but that format the same still match.
    EXPECT_EQ(test::dumpDocument(back), test::dumpDocument(m_doc));
}

TEST_F(RtfTools, UnrtfKeepsTextAndFormatting) {
    if (m_unrtf.isEmpty()) GTEST_SKIP() << "unrtf is not installed";
    QTextDocument html;
    // unrtf's HTML is read by Qt's HTML reader; the empty output of a failed run gives an empty
    // document, which fails at the first probe.
    html.setHtml(QString::fromUtf8(run(m_unrtf, {"--html", m_rtf})));
    // unrtf shows the text of a link but not its target.
    expectProbes(html, "unrtf");
    // The plain text is checked for content only; unrtf's formatting is covered by the probes.
    const QString text = html.toPlainText();
    for (const char* line :
         {"Plain bold italic underlined struck Courier14 red black everything.", "Centred", "second line",
          "Justified with a link and a bold link.", "Café — “quotes” € Привет 日本", "1 200",
          "Specials: back\\slash {braces} ; semicolon", "The end"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " not in\n" << qPrintable(text);
}

}  // namespace
}  // namespace quillon
