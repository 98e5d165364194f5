// Windows code pages: 1252 both ways, and the decoder's handling of bad bytes.
#include "platform/code_page.h"

#include "rtf_test_util.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(CodePage, Windows1252BothWays) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = decodeWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x81], QChar(0x0081));  // unassigned: the C1 control, as on Windows
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    EXPECT_EQ(encodeWindows1252(text), all);
    // One replacement per character 1252 lacks, a surrogate pair being one character.
    EXPECT_EQ(encodeWindows1252(QString::fromUtf8("€ Ω 😀 é")), QByteArray("\x80 ? ? \xE9"));
    EXPECT_EQ(encodeWindows1252(u"Ω", '_'), QByteArray("_"));
}

TEST(CodePage, DecoderReplacesWhatTheCodePageLacks) {
    CodePageDecoder d;
    EXPECT_EQ(d.decode("\x82\xA0\xFF\x82", 932),
              QString::fromUtf8("あ\uFFFD\uFFFD"));  // invalid, then cut in half
    EXPECT_EQ(d.decode("\xCF\xF0\xE8", 1251), QString::fromUtf8("При"));
    EXPECT_EQ(d.decode("caf\xC3\xA9", 65001), QString::fromUtf8("café"));
    EXPECT_EQ(d.decode("caf\xE9", 12345), QString::fromUtf8("café"));  // unknown code page: 1252
}

}  // namespace
}  // namespace quillon
