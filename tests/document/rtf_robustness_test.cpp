// The RTF reader on damaged and hostile input: truncations and mutations of
// the fixtures (run under ASan and UBSan in the sanitizer build), deep
// nesting, huge numbers. Nothing may crash or hang, the document and the
// plain-text reading must agree, and text before damage must survive.
#include "document/rtf_reader.h"
#include "document/rtf_writer.h"

#include "rtf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <random>

namespace quillon {
namespace {

// The same five writer samples as the reader test, loaded from the test data directory at run
// time.
const char* const kFixtures[] = {"libreoffice.rtf", "pandoc.rtf", "word.rtf", "richedit.rtf", "wordpad.rtf"};

QByteArray fixture(const char* name) {
    return test::readFile(QStringLiteral(QUILLON_TEST_DATA_DIR "/rtf/") + QString::fromUtf8(name));
}

// Both ways of reading give the same text; returns it.
QString readBoth(QByteArrayView data) {
    // Mismatches between the two readers are non-fatal failures; when either one refuses the input
    // the result is empty, so a caller comparing text sees "".
    QTextDocument doc;
    const bool rtf = readRtf(data, &doc);
    const std::optional<QString> text = rtfToPlainText(data);
    EXPECT_EQ(rtf, text.has_value());
    if (!rtf || !text) return {};
    EXPECT_EQ(*text, doc.toPlainText());
    return *text;
}

// Every prefix of each input, from the empty one up, must read as a prefix of the full text, so
// the reader may never emit text that later input would take back; the writer's output of
// buildAllFeatures is included alongside the writers' samples.
TEST(RtfRobustness, TruncatedDocumentsKeepTheTextBeforeTheCut) {
    QTextDocument all;
    test::buildAllFeatures(&all);
    std::vector<std::pair<QString, QByteArray>> inputs = {{"writer", writeRtf(all)}};
    for (const char* f : kFixtures) inputs.emplace_back(f, fixture(f));
    for (const auto& [name, data] : inputs) {
        ASSERT_FALSE(data.isEmpty()) << qPrintable(name);
        const QString full = readBoth(data);
        for (qsizetype cut = 0; cut < data.size(); ++cut) {
            // The document is built for every 16th cut only: it is the slow part.
            QString text =
                cut % 16 == 0 ? readBoth(data.first(cut)) : rtfToPlainText(data.first(cut)).value_or("");
            // Half a double-byte character decodes as U+FFFD.
            if (text.endsWith(QChar::ReplacementCharacter)) text.chop(1);
            ASSERT_TRUE(full.startsWith(text))
                << qPrintable(name) << " cut at " << cut << ": " << qPrintable(text);
        }
    }
}

// Random edits of each writer sample; the tokens are fragments chosen to land the parser in its
// branches mid-construct, such as half a hex escape, a huge \bin, a negative font number or raw
// high bytes.
TEST(RtfRobustness, MutatedFixtures) {
    static const char* const tokens[] = {
        "{",
        "}",
        "\\",
        "\\'",
        "\\'f",
        "\\'ff",
        "\\'83",
        "\\u-",
        "\\u65535 ",
        "\\u-1 ",
        "\\uc9 ",
        "\\uc0 ",
        "\\bin",
        "\\bin99999 ",
        "\\bin3 ",
        "\\*",
        "\\field",
        "\\fldinst ",
        "\\fldrslt ",
        "HYPERLINK \"",
        "\\fonttbl",
        "\\colortbl",
        "\\f99999 ",
        "\\f-7 ",
        "\\fcharset128 ",
        "\\fcharset2 ",
        "\\cpg65001 ",
        "\\par",
        ";",
        "\\fs-5 ",
        "\\cf-1 ",
        "\\cf999 ",
        "\\v",
        "\\cell",
        "\\row",
        "\\plain",
        "\\pict",
        "\\dbch\\afs99999999 ",
        "\\upr",
        "\\ud",
        "\\\\",
        "\\pntext ",
        "\\line",
        "\\tab",
        "0",
        "\r\n",
        "\x80",
        "\xff",
    };
    // A fixed seed makes each round repeatable, so a reported failing input can be regenerated.
    std::mt19937 rng(20240305);
    // Returns 0 for an empty range so the modulo never divides by zero once edits have emptied the
    // data.
    auto pick = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(rng() % quint64(n)); };
    for (const char* f : kFixtures) {
        const QByteArray original = fixture(f);
        ASSERT_FALSE(original.isEmpty()) << f;
        for (int round = 0; round < 300; ++round) {
            QByteArray data = original;
            // One to eight edits per round: overwrite a byte, insert a token, delete up to 63
            // bytes, copy up to 255 bytes from elsewhere, or insert up to 1999 copies of one
            // brace.
            const int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = pick(data.size());
                switch (rng() % 5) {
                    case 0:
                        data[at] = char(rng());
                        break;
                    case 1:
                        data.insert(at, tokens[rng() % std::size(tokens)]);
                        break;
                    case 2:
                        data.remove(at, pick(64));
                        break;
                    case 3:
                        data.insert(at, data.mid(pick(data.size()), pick(256)));
                        break;
                    case 4:
                        data.insert(at, QByteArray(int(pick(2000)), rng() % 2 ? '{' : '}'));
                        break;
                }
            }
            readBoth(data);
            // Stops at the first failure and prints the mutated input in base64, because it holds
            // arbitrary bytes; returning keeps one bad input from flooding the log.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << f << " round " << round << ": " << data.toBase64().constData();
                return;
            }
        }
    }
}

// Each case pairs one extreme input with the text that must still come out; 200000 unmatched
// braces stand for nesting far beyond any real document.
TEST(RtfRobustness, HostileInputs) {
    const QByteArray many = QByteArray(200000, '{');
    const QByteArray closing = QByteArray(200000, '}');
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
    };
    // The nul-bytes input is built with an explicit length of 14 because the C-string constructor
    // would stop at the first NUL.
    const Case cases[] = {
        {"deep nesting", "{\\rtf1 " + many + "deep" + closing + " end}", "deep end"},
        {"deep and unclosed", "{\\rtf1 " + many + "\\b x", "x"},
        {"deep skipped destination", "{\\rtf1 a{\\*\\x " + many + "hidden" + closing + "}b}", "ab"},
        {"destination deeper than the saved states",
         "{\\rtf1 " + many + "a{\\*\\x {hidden}}{\\fldinst x}b{\\pict " + many + closing + "}c" + closing +
             "}",
         "abc"},
        {"braces too many", "{\\rtf1 a" + closing + "b", "ab"},
        {"nested fields",
         "{\\rtf1 " + QByteArray("{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt ").repeated(20000) + "x",
         "x"},
        {"long control word", "{\\rtf1 \\" + QByteArray(100000, 'a') + " b}", "b"},
        {"long number", "{\\rtf1 \\fs" + QByteArray(100000, '9') + " b\\u-" + QByteArray(50, '9') + " c}",
         "bc"},
        {"extreme font numbers",
         "{\\rtf1{\\fonttbl{\\f2147483647 A;}{\\f-2147483648 B;}}\\f2147483647 x\\f-99999999999 y}", "xy"},
        {"binary to the end", "{\\rtf1 a\\bin2147483647 " + QByteArray(1000, '\0'), "a"},
        {"only an opening", "{\\rtf", ""},
        {"nul bytes", QByteArray("{\\rtf1 a\0b\0}\0\0", 14), "ab"},
    };
    // readBoth also checks that the document and plain-text readings agree for each case.
    for (const Case& c : cases) EXPECT_EQ(readBoth(c.rtf), c.text) << c.name;
}

}  // namespace
}  // namespace quillon
