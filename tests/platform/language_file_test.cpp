/*
 * Tests LanguageFile against language files built in memory by makeQll. ReadLanguageIndex parses
 * the leading "name=start,end" index lines, and ReadSection then returns a section's text as
 * lines. The tests cover trimming of blank lines, indexes of non-standard length, a leading byte
 * order mark, per-section encodings, malformed files that leave no index, and ApplyLanguage
 * skipping sections too short for their rule. A last test reads the shipped English file and
 * compares two of its sections with the built-in tables.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "platform/language_file.h"
#include "platform/message_table.h"
#include "test_support.h"

using namespace quillon;

namespace {

using Sections = std::vector<std::pair<QByteArray, QByteArray>>;

// A language file: index lines padded to indexLength (when it fits) and the
// sections' bytes; prefix goes in front of the first name.
QByteArray makeQll(const Sections& sections, int indexLength = 1304, const QByteArray& prefix = {}) {
    int length = prefix.size();
    for (const auto& s : sections) length += s.first.size() + 19;  // "=XXXXXXXX,XXXXXXXX\r\n" is 20 - 1
    // This adds back the one byte per entry left out above, so each index line costs its name plus
    // 20 bytes.
    for (std::size_t i = 0; i < sections.size(); ++i) length += 1;
    // A shorter index is padded up to indexLength; a longer one, or indexLength 0, keeps its exact
    // size.
    if (indexLength > length) length = indexLength;
    QByteArray index = prefix;
    // Offsets count from the start of the file, and the first section begins right where the index
    // ends.
    qint64 pos = length;
    for (const auto& [name, body] : sections) {
        // Both offsets are eight hex digits, and the end is one past the section's last byte.
        // Example: one 9-byte section after a 1304-byte index gives "00000518,00000521".
        index += name + '=' + QByteArray::number(pos, 16).rightJustified(8, '0') + ',' +
                 QByteArray::number(pos + body.size(), 16).rightJustified(8, '0') + "\r\n";
        pos += body.size();
    }
    // The padding is spaces closed by CRLF, so the index ends exactly at length. With indexLength
    // 0 the index already has that size and nothing is added.
    if (index.size() < length) index += QByteArray(length - index.size() - 2, ' ') + "\r\n";
    QByteArray out = index;
    for (const auto& s : sections) out += s.second;
    return out;
}

QString writeQll(QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("eng.qll"));
    test::writeFile(path, bytes);
    return path;
}

}  // namespace

TEST(LanguageFile, ReadsSectionsAndTrimsOuterBlankLines) {
    QTemporaryDir dir;
    LanguageFile lf;
    // About opens with an empty line and a line of spaces, has an empty line inside, and ends with
    // an empty line. It also ends lines with CRLF, a lone LF and a lone CR.
    const QString path =
        writeQll(dir, makeQll({{"About", "\r\n  \r\nQuillon\r\n\r\nline3\nline4\rline5\r\n\r\n"},
                               {"Print", "Print\r\nInclude in Report:"}}));
    ASSERT_TRUE(lf.ReadLanguageIndex(path));
    // Only the outer blank lines go; the inner empty line stays as an empty string, and LF and CR
    // alone each end a line.
    EXPECT_EQ(lf.ReadSection(QStringLiteral("About")),
              (QStringList{QStringLiteral("Quillon"), QString(), QStringLiteral("line3"),
                           QStringLiteral("line4"), QStringLiteral("line5")}));
    EXPECT_EQ(lf.ReadSection(QStringLiteral("Print")).size(), 2);
    // Section names are matched case-sensitively.
    EXPECT_TRUE(lf.ReadSection(QStringLiteral("about")).isEmpty());
    EXPECT_TRUE(lf.ReadSection(QStringLiteral("Missing")).isEmpty());
}

TEST(LanguageFile, IndexOfAnotherLengthIsReadExactly) {
    QTemporaryDir dir;
    LanguageFile lf;
    // No padding: the sections follow the index at once, and their "=" lines
    // must not be taken for index entries.
    const QString path = writeQll(dir, makeQll({{"About", "a=1\r\nb=2\r\n"}, {"Temp", "x\r\n"}}, 0));
    ASSERT_TRUE(lf.ReadLanguageIndex(path));
    // Only the two real entries count, not the "a=1" and "b=2" lines that follow the index
    // directly.
    ASSERT_EQ(lf.index().size(), 2);
    EXPECT_EQ(lf.ReadSection(QStringLiteral("About")),
              (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    EXPECT_EQ(lf.ReadSection(QStringLiteral("Temp")), QStringList{QStringLiteral("x")});
}

TEST(LanguageFile, ByteOrderMarkBeforeAboutIsDropped) {
    QTemporaryDir dir;
    LanguageFile lf;
    ASSERT_TRUE(
        lf.ReadLanguageIndex(writeQll(dir, makeQll({{"About", "Quillon\r\n"}}, 1304, "\xEF\xBB\xBF"))));
    EXPECT_EQ(lf.index().first().name, QStringLiteral("About"));
    EXPECT_EQ(lf.ReadSection(QStringLiteral("About")), QStringList{QStringLiteral("Quillon")});
}

TEST(LanguageFile, SectionEncodings) {
    QByteArray utf16 = "\xFF\xFE";
    // Each UTF-16 unit is written low byte first, after the FF FE mark, so the section is UTF-16
    // little endian.
    for (QChar c : QStringLiteral("Quillon \u2013 OGG\r\nß"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    QTemporaryDir dir;
    LanguageFile lf;
    ASSERT_TRUE(lf.ReadLanguageIndex(writeQll(dir, makeQll({{"About", "Quillon \x96 OGG\r\n"},
                                                            {"U16", utf16},
                                                            {"U8", "\xEF\xBB\xBF\xE2\x80\x93\r\n"}}))));
    // Each section is decoded on its own: without a mark by the single-byte code page, with FF FE
    // as UTF-16, and with the UTF-8 mark as UTF-8. All three give the same en dash.
    EXPECT_EQ(lf.ReadSection(QStringLiteral("About")), QStringList{QStringLiteral("Quillon \u2013 OGG")});
    EXPECT_EQ(lf.ReadSection(QStringLiteral("U16")),
              (QStringList{QStringLiteral("Quillon \u2013 OGG"), QStringLiteral("ß")}));
    EXPECT_EQ(lf.ReadSection(QStringLiteral("U8")), QStringList{QStringLiteral("\u2013")});
}

TEST(LanguageFile, MalformedFilesBehaveAsNoFile) {
    const QByteArray good = makeQll({{"About", "Quillon\r\n"}, {"Temp", "x\r\n"}});
    QByteArray nonHex = good;
    // Inserting letters before the start offset makes it non-hex.
    nonHex.replace("Temp=", "Temp=zz");
    QByteArray backwards = makeQll({{"About", "Quillon\r\n"}});
    // The offsets of the single section are swapped, so its end lies before its start.
    backwards.replace("About=00000518,00000521", "About=00000521,00000518");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"no index line", "just text\r\nmore\r\n"},
        {"non-hex offset", nonHex},
        {"end before start", backwards},
        {"truncated", good.left(good.size() - 3)},
        {"index longer than the file", good.left(1000)},
        {"UTF-16 file", QByteArray("\xFF\xFE"
                                   "A\0b\0o\0u\0t\0=\0"
                                   "5\0",
                                   16)},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        LanguageFile lf;
        // A failed read leaves the index empty, so the object behaves as if no file had been read.
        EXPECT_FALSE(lf.ReadLanguageIndex(writeQll(dir, c.bytes))) << c.what;
        EXPECT_TRUE(lf.index().isEmpty()) << c.what;
        EXPECT_TRUE(lf.ReadSection(QStringLiteral("About")).isEmpty()) << c.what;
    }
    LanguageFile lf;
    EXPECT_FALSE(lf.ReadLanguageIndex(QStringLiteral("/nonexistent/eng.qll")));
}

TEST(LanguageFile, ApplyAllSkipsShortSectionsAndKeepsOrder) {
    QByteArray print;
    for (int i = 0; i < 6; ++i) print += "p\r\n";
    QTemporaryDir dir;
    LanguageFile lf;
    // About has 12 lines, Review and Temp have one each, and Print has six.
    ASSERT_TRUE(lf.ReadLanguageIndex(writeQll(dir, makeQll({{"About", QByteArray("a\r\n").repeated(12)},
                                                            {"Review", "r\r\n"},
                                                            {"Print", print},
                                                            {"Temp", "t\r\n"}}))));
    QStringList applied;
    lf.ApplyLanguage(
        0, [&](const LanguageSectionRule& r, const QStringList&) { applied << QLatin1String(r.name); });
    // Print's six lines fall short of its rule's minimum, so it is skipped, while the others come
    // in rule order.
    EXPECT_EQ(applied,
              (QStringList{QStringLiteral("About"), QStringLiteral("Review"), QStringLiteral("Temp")}));
    applied.clear();
    lf.ApplyLanguage(
        22, [&](const LanguageSectionRule& r, const QStringList&) { applied << QLatin1String(r.name); });
    // With 22 as the first argument, only Temp is applied.
    EXPECT_EQ(applied, QStringList{QStringLiteral("Temp")});
}

TEST(LanguageFile, ShippedEnglishFileHoldsEverySectionInFull) {
    LanguageFile lf;
    ASSERT_TRUE(lf.ReadLanguageIndex(QStringLiteral(QUILLON_BUILD_DATA_DIR "/eng.qll")));
    // The shipped file's first section starts right after an index of the standard length.
    EXPECT_EQ(lf.index().first().start, LanguageFile::kStandardIndexLength);
    for (const LanguageSectionRule& r : LanguageFile::sectionRules()) {
        const QStringList lines = lf.ReadSection(QLatin1String(r.name));
        EXPECT_FALSE(lines.isEmpty()) << r.name;
        EXPECT_GE(lines.size(), r.minimumLines) << r.name;
    }
    EXPECT_GE(lf.ReadSection(QStringLiteral("Vista")).size(), 7);
    // The shipped Main and Main-OAC sections must match the built-in tables line for line.
    EXPECT_EQ(lf.ReadSection(QStringLiteral("Main")), MessageTable::builtInTexts());
    EXPECT_EQ(lf.ReadSection(QStringLiteral("Main-OAC")), ConversionTexts::builtInTexts());
    EXPECT_EQ(lf.ReadSection(QStringLiteral("Change")).size(), 20);
    EXPECT_EQ(lf.ReadSection(QStringLiteral("About")).at(1), QStringLiteral("About Quillon "));
}
