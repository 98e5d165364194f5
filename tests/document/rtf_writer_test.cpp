// The RTF writer: what it writes reads back to the same document, in the
// conservative dialect RichEdit reads.
#include "document/rtf_writer.h"

#include "document/rtf_reader.h"
#include "rtf_test_util.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

namespace quillon {
namespace {

// Reads rtf into a fresh document and dumps it. A read failure is non-fatal, so the dump of
// whatever was read is still compared.
QStringList readBack(const QByteArray& rtf) {
    QTextDocument doc;
    EXPECT_TRUE(readRtf(rtf, &doc));
    return test::dumpDocument(doc);
}

TEST(RtfWriter, EveryFeatureReadsBackIdentically) {
    QTextDocument doc;
    test::buildAllFeatures(&doc);
    const QByteArray rtf = writeRtf(doc);
    EXPECT_EQ(readBack(rtf), test::dumpDocument(doc));

    // Writing what was read gives the same bytes: nothing drifts over saves.
    QTextDocument again;
    // The default font is set before reading, so the reader starts from the same default as the
    // built document.
    again.setDefaultFont(doc.defaultFont());
    ASSERT_TRUE(readRtf(rtf, &again));
    EXPECT_EQ(writeRtf(again), rtf);
}

TEST(RtfWriter, WritesRichEditStyleRtf) {
    QTextDocument doc;
    test::buildAllFeatures(&doc);
    const QByteArray rtf = writeRtf(doc);

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"));
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red255\\green0\\blue0;"));
    // \fs16 is 8 points, because RTF sizes are in half points.
    EXPECT_TRUE(rtf.contains("\\viewkind4\\uc1\r\n\\pard\\fs16 Plain \\b bold\\b0 "));
    EXPECT_TRUE(rtf.endsWith("\\par\r\n}\r\n"));
    // 7-bit: Windows-1252 as \'hh, the rest as \uN with a "?" fallback (UTF-16, signed).
    for (char c : rtf) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << rtf.constData();
    EXPECT_TRUE(rtf.contains("Caf\\'e9 \\'97 \\'93quotes\\'94 \\'80 \\u1055?"));
    EXPECT_TRUE(rtf.contains("\\u26085?\\u26412? \\u-10179?\\u-8704? 1\\~200"));
    EXPECT_TRUE(rtf.contains("back\\\\slash \\{braces\\} ;"));
    EXPECT_TRUE(
        rtf.contains("{\\field{\\*\\fldinst{ HYPERLINK \"https://example.org/minutes?id=7&x=1\" "
                     "}}{\\fldrslt{\\cf4\\ul link}}}"));
}

TEST(RtfWriter, EmptyDocumentIsOneEmptyParagraph) {
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 8));
    const QByteArray rtf = writeRtf(doc);
    // Even an empty document gets one \par, so one paragraph is read back.
    EXPECT_TRUE(rtf.contains("\\pard\\fs16\\par\r\n}")) << rtf.constData();
    EXPECT_EQ(readBack(rtf), QStringList({"[left]{Arial 8}"}));
}

TEST(RtfWriter, AwkwardTextAndTargets) {
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 8));
    QTextCursor c(&doc);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref("file:///C:\\Minutes\\\"q\" {x}.rtf");
    // A backslash, braces, a soft hyphen, a non-breaking hyphen and a lone surrogate must all come
    // back unchanged.
    c.insertText(QString("\\{}") + QChar(0x00AD) + QChar(0x2011) + QChar(0xD800) + "x", QTextCharFormat());
    c.insertText("link", link);
    QTextCharFormat sized;
    sized.setFontPointSize(10.3);  // half points are the unit of RTF
    sized.setFontFamilies({QString::fromUtf8("Шрифт;")});
    c.insertText("s", sized);
    QTextCharFormat weights;
    weights.setFontWeight(QFont::DemiBold);
    c.insertText("d", weights);
    weights.setFontWeight(QFont::Medium);
    c.insertText("m", weights);

    // 10.3 points is 20.6 half points, written as 21 and read back as 10.5. Quotes in the target
    // come back as %22, the semicolon survives inside the family name, and DemiBold reads back as
    // bold while Medium does not.
    EXPECT_EQ(readBack(writeRtf(doc)),
              QStringList({QString("[left]«\\{}") + QChar(0x00AD) + QChar(0x2011) + QChar(0xD800) +
                           "x»{Arial 8}«link»{Arial 8 href=file:///C:\\Minutes\\%22q%22 {x}.rtf}"
                           "«s»{Шрифт 10.5}«d»{Arial 8 b}«m»{Arial 8}"}));
}

}  // namespace
}  // namespace quillon
