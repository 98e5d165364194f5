// Split and merge: exact cuts, events, failures that leave files alone, and
// joins that keep one continuous stream.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <string>

#include "codec/ogg_reencode.h"
#include "codec/ogg_vorbis.h"
#include "codec_test_util.h"
#include "platform/byte_stream.h"
#include "test_support.h"

namespace quillon::test {
namespace {

// Tests compare cuts and joins against m_decoded, the decoded source, instead of m_pcm, because
// encoding is lossy; m_samples counts 2-byte mono samples.
class SplitMergeTest : public TempDirTest {
protected:
    void SetUp() override {
        m_pcm = makePcm(44100, 1, 16, 2.0);
        encodeOgg(path("src.ogg"), m_pcm, 44100, 1, 16, 0.3f, 1234567890);
        m_decoded = decodeOgg(path("src.ogg"));
        m_samples = m_decoded.size() / 2;
    }
    // Records the events of an instance as text.
    void record(TOvOggVorbis& ogg) {
        // " splitting" is only added when Splitting() is already true as the begin event fires,
        // and "?" is recorded if the flag is still set at the end.
        ogg.OnSplitBegin = [this](TOvOggVorbis& s, qint64 size) {
            m_events.push_back("split-begin " + std::to_string(size) + (s.Splitting() ? " splitting" : ""));
        };
        ogg.OnSplitEnd = [this](TOvOggVorbis& s) { m_events.push_back(s.Splitting() ? "?" : "split-end"); };
        ogg.OnMergeBegin = [this](TOvOggVorbis& s, qint64 size) {
            m_events.push_back("merge-begin " + std::to_string(size) + (s.Merging() ? " merging" : ""));
        };
        ogg.OnMergeEnd = [this](TOvOggVorbis& s) { m_events.push_back(s.Merging() ? "?" : "merge-end"); };
        // Each progress value must match Progress() at the moment of the callback.
        ogg.OnProgress = [this](TOvOggVorbis& s, qint64 p) {
            m_lastProgress = p;
            ++m_progressCount;
            EXPECT_EQ(p, s.Progress());
        };
        ogg.OnErrorMsg = [this](TOvOggVorbis& s, const QString& text) {
            // " inside" marks errors raised while a split or merge is running, so tests can tell
            // them from refusals before the job starts.
            m_events.push_back(std::string("error") + (s.Splitting() || s.Merging() ? " inside" : ""));
            m_error = text;
        };
    }
    QByteArray m_pcm, m_decoded;
    qint64 m_samples = 0;
    std::vector<std::string> m_events;
    qint64 m_lastProgress = -1;
    int m_progressCount = 0;
    QString m_error;
};

TEST_F(SplitMergeTest, SplitAtASampleIsExact) {
    const auto pages = oggPages(readFile(path("src.ogg")));
    // Granules mark the last sample finished on a page: pages[2] is the first audio page and
    // pages[4] ends on a page boundary, and cuts at and just after these land on page edges.
    const qint64 firstAudioGranule = pages[2].granule;
    const qint64 pageBoundary = pages[4].granule;
    const qint64 cuts[] = {
        1,        300, firstAudioGranule, pageBoundary, pageBoundary + 1, m_samples / 2, m_samples - 3000,
        m_samples};
    for (qint64 cut : cuts) {
        TOvOggVorbis ogg;
        ASSERT_TRUE(ogg.FileSplit(path("src.ogg"), path("a.ogg"), path("b.ogg"), cut, ctPCMSamples)) << cut;
        const QByteArray a = decodeOgg(path("a.ogg"));
        const QByteArray b = decodeOgg(path("b.ogg"));
        // Two bytes a mono 16-bit sample, so cut * 2 is the byte position of the cut in the
        // decoded source.
        EXPECT_EQ(a, m_decoded.left(cut * 2)) << cut;
        EXPECT_EQ(b, m_decoded.mid(cut * 2)) << cut;

        // Cutting a piece again stays exact, also where it starts late.
        if (cut > 1 && cut < m_samples - 3000) {
            // b starts at source sample cut, so its two pieces must match the source from cut to
            // cut + again and from cut + again to the end.
            const qint64 again = (m_samples - cut) / 3;
            ASSERT_TRUE(ogg.FileSplit(path("b.ogg"), path("b1.ogg"), path("b2.ogg"), again, ctPCMSamples));
            EXPECT_EQ(decodeOgg(path("b1.ogg")), m_decoded.mid(cut * 2, again * 2)) << cut;
            EXPECT_EQ(decodeOgg(path("b2.ogg")), m_decoded.mid((cut + again) * 2)) << cut;
        }
    }
}

TEST_F(SplitMergeTest, ACutThatCanNotBeExactIsRefused) {
    // Inside the last packet the second file would have to trim its start on
    // its last page; at the start of a piece that starts late, the first file
    // would have to trim both ends on one page.
    TOvOggVorbis ogg;
    // late.ogg holds everything after sample 1000, so it is a piece that starts late.
    ASSERT_TRUE(ogg.FileSplit(path("src.ogg"), path("a.ogg"), path("late.ogg"), 1000, ctPCMSamples));
    struct Case {
        QString source;
        qint64 cut;
        const char* message;
    };
    const Case cases[] = {
        {path("src.ogg"), m_samples - 1, "Cutpoint too close to the end"},
        {path("late.ogg"), 1, "Cutpoint too close to the start"},
    };
    for (const Case& c : cases) {
        // The handlers are set again for each case, and m_error ends up holding that case's
        // message.
        record(ogg);
        EXPECT_FALSE(ogg.FileSplit(c.source, path("x.ogg"), path("y.ogg"), c.cut, ctPCMSamples)) << c.cut;
        EXPECT_TRUE(m_error.contains(c.message)) << qPrintable(m_error);
        // A refused cut must create neither output file.
        EXPECT_FALSE(QFile::exists(path("x.ogg")));
        EXPECT_FALSE(QFile::exists(path("y.ogg")));
    }
}

TEST_F(SplitMergeTest, SplitEventsSerialsAndTheSecondFilesFirstPage) {
    TOvOggVorbis ogg;
    record(ogg);
    ogg.SetFileName(path("src.ogg"));
    // Split_vcut takes its source from FileName().
    ASSERT_TRUE(ogg.Split_vcut(path("a.ogg"), path("b.ogg"), m_samples / 2));
    const qint64 length = QFile(path("src.ogg")).size();
    ASSERT_EQ(m_events.size(), 2u);
    // The begin event carries the source file's length in bytes, and progress is expected to reach
    // that same length.
    EXPECT_EQ(m_events[0], "split-begin " + std::to_string(length) + " splitting");
    EXPECT_EQ(m_events[1], "split-end");
    EXPECT_GT(m_progressCount, 3);
    EXPECT_EQ(m_lastProgress, length);

    const auto a = oggPages(readFile(path("a.ogg")));
    const auto b = oggPages(readFile(path("b.ogg")));
    EXPECT_EQ(a.front().serial, 1234567890u);
    // The first file keeps the source's serial and the second gets a different one.
    EXPECT_NE(b.front().serial, 1234567890u);
    EXPECT_TRUE(a.back().eos);
    EXPECT_EQ(a.back().granule, m_samples / 2);
    EXPECT_TRUE(b.back().eos);
    // The second file's granules count from its own start, so its last page ends at the samples
    // left after the cut.
    EXPECT_EQ(b.back().granule, m_samples - m_samples / 2);
    // The two packets around the cut open the second file on one page.
    EXPECT_EQ(b[2].packetsEnding, 2);
    EXPECT_LT(b[2].granule, 2048);
}

TEST_F(SplitMergeTest, SplitPositionsByRawBytesAndPcmBytes) {
    TOvOggVorbis probe;
    ASSERT_TRUE(probe.PrepareDecode(path("src.ogg")));
    // The probe finds the sample at which the decoder lands after jumping to the middle of the
    // source's bytes; a raw-byte cut there must give a first file of exactly that many samples.
    ASSERT_TRUE(probe.JumpInRawBytes(probe.TotalInRawBytes() / 2));
    const qint64 atRaw = probe.TellInPCMSamples();
    probe.FinishDecode();

    struct Case {
        qint64 position;
        TCutType type;
        qint64 sample;  // 0: refused without events
    };
    const Case cases[] = {
        {QFile(path("src.ogg")).size() / 2, ctRawBytes, atRaw},
        {0, ctRawBytes, 0},
        {20001 * 2, ctPCMBytes, 20001},
    };
    for (const Case& c : cases) {
        TOvOggVorbis ogg;
        m_events.clear();
        record(ogg);
        // Removed first, so the refused case can check that no first file was created.
        QFile::remove(path("a.ogg"));
        const bool ok = ogg.FileSplit(path("src.ogg"), path("a.ogg"), path("b.ogg"), c.position, c.type);
        EXPECT_EQ(ok, c.sample > 0);
        if (c.sample > 0) {
            EXPECT_EQ(decodeOgg(path("a.ogg")).size(), c.sample * 2);
        } else {
            EXPECT_TRUE(m_events.empty());
            EXPECT_FALSE(QFile::exists(path("a.ogg")));
        }
    }
}

// Raw-byte and PCM-byte positions open the decoder on the source; a source
// it refuses fails the split like any other, and never throws.
TEST_F(SplitMergeTest, SplitByPositionOfAFileTheDecoderRefusesFailsWithoutThrowing) {
    const struct {
        const char* name;
        QByteArray bytes;
    } sources[] = {
        {"not Ogg", QByteArray(10000, 'j')},
        {"headers only half there", readFile(path("src.ogg")).left(200)},
    };
    for (const auto& source : sources) {
        for (const TCutType type : {ctRawBytes, ctPCMBytes}) {
            SCOPED_TRACE(std::string(source.name) + (type == ctRawBytes ? ", raw bytes" : ", PCM bytes"));
            writeFile(path("bad.ogg"), source.bytes);
            TOvOggVorbis ogg;
            m_events.clear();
            record(ogg);
            // ok starts true so that a throw, which skips the assignment, still fails the
            // EXPECT_FALSE below.
            bool ok = true;
            EXPECT_NO_THROW(ok = ogg.FileSplit(path("bad.ogg"), path("a.ogg"), path("b.ogg"), 4000, type));
            EXPECT_FALSE(ok);
            // The decoder opened to find the position must not stay open after the failure.
            EXPECT_FALSE(ogg.Decoding());
            EXPECT_TRUE(m_error.contains(QStringLiteral("is not valid Ogg Vorbis file")))
                << m_error.toStdString();
            EXPECT_FALSE(QFile::exists(path("a.ogg")));
            EXPECT_FALSE(QFile::exists(path("b.ogg")));
        }
    }
}

// What decides whether two streams join page by page: the set-up headers,
// read without decoding, and the same as the encoder writes for a format.
TEST_F(SplitMergeTest, StreamHeadersAndTheEncodersSetUp) {
    const struct {
        int rate, channels;
        float quality;
    } formats[] = {{44100, 1, 0.3f}, {22050, 1, 0.3f}, {44100, 2, 0.3f}, {44100, 1, 0.9f}};
    QList<QByteArray> setups;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.rate);
        encodeOgg(path("f.ogg"), makePcm(f.rate, f.channels, 16, 0.5), f.rate, f.channels, 16, f.quality);
        const auto h = TOvOggVorbis::ReadStreamHeaders(path("f.ogg"));
        // A readable stream yields headers; a junk file or a missing one yields nothing.
        ASSERT_TRUE(h);
        EXPECT_EQ(h->sampleRate, f.rate);
        EXPECT_EQ(h->channels, f.channels);
        // The set-up header read from the file must equal what EncoderSetup gives for the same
        // rate, channels and quality, and no two of the four formats may share one.
        EXPECT_EQ(h->setup, TOvOggVorbis::EncoderSetup(f.rate, f.channels, f.quality));
        EXPECT_FALSE(setups.contains(h->setup)) << "each format has a set-up of its own";
        setups << h->setup;
    }
    writeFile(path("junk.ogg"), QByteArray(5000, 'j'));
    EXPECT_FALSE(TOvOggVorbis::ReadStreamHeaders(path("junk.ogg")));
    EXPECT_FALSE(TOvOggVorbis::ReadStreamHeaders(path("none.ogg")));
    // No set-up is produced for zero channels.
    EXPECT_TRUE(TOvOggVorbis::EncoderSetup(44100, 0, 0.3f).isEmpty());
}

// A stored section is joined or cut only when it is one whole stream:
// decoders skip damage, and what they skip would be lost.
TEST_F(SplitMergeTest, AStreamIsIntactOnlyWhenEveryPageIsThere) {
    const QByteArray whole = readFile(path("src.ogg"));
    encodeOgg(path("other.ogg"), makePcm(44100, 1, 16, 0.5, 2), 44100, 1, 16, 0.3f, 42);
    QByteArray flipped = whole;
    // Flips one bit of the byte 60 % into the file.
    flipped[whole.size() * 6 / 10] = char(flipped[whole.size() * 6 / 10] ^ 0x40);
    QByteArray hole = whole;
    hole.replace(whole.size() * 6 / 10, 500, QByteArray(500, '\0'));
    const std::vector<PageInfo> pages = oggPages(whole);
    ASSERT_GE(pages.size(), 4u);
    // Leaves out page 3 by joining the bytes before its offset to those from page 4's offset on.
    QByteArray missingPage = whole.left(pages[3].offset) + whole.mid(pages[4].offset);
    const struct {
        const char* name;
        QByteArray bytes;
        bool intact;
    } cases[] = {
        {"whole", whole, true},
        {"a byte changed", flipped, false},
        {"bytes zeroed", hole, false},
        {"a page left out", missingPage, false},
        {"cut short", whole.left(whole.size() - 100), false},
        {"without its last page", whole.left(pages.back().offset), false},
        {"bytes after its end", whole + QByteArray(10, 'x'), false},
        {"followed by another stream", whole + readFile(path("other.ogg")), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("c.ogg"), c.bytes);
        EXPECT_EQ(OggStreamIntact(path("c.ogg")), c.intact);
    }
    // A missing file doesn't count as intact either.
    EXPECT_FALSE(OggStreamIntact(path("none.ogg")));
}

// While the instance is decoding or encoding, Split, Merge and Split_vcut must fail without any
// event and without writing a file.
TEST_F(SplitMergeTest, SplitIsRefusedWhileDecodingOrEncoding) {
    TOvOggVorbis ogg;
    record(ogg);
    ASSERT_TRUE(ogg.PrepareDecode(path("src.ogg")));
    EXPECT_FALSE(ogg.Split(path("a.ogg"), path("b.ogg"), 1000, ctPCMSamples));
    QStringList list{path("src.ogg"), path("src.ogg")};
    EXPECT_FALSE(ogg.Merge(list, path("m.ogg")));
    ogg.FinishDecode();
    ASSERT_TRUE(ogg.PrepareEncode(path("enc.ogg")));
    EXPECT_FALSE(ogg.Split_vcut(path("a.ogg"), path("b.ogg"), 1000));
    ogg.FinishEncode();
    EXPECT_TRUE(m_events.empty());
    EXPECT_FALSE(QFile::exists(path("a.ogg")));
}

TEST_F(SplitMergeTest, AFailedSplitLeavesNoOutputAndOldFilesAlone) {
    writeFile(path("a.ogg"), "old first");
    TOvOggVorbis ogg;
    record(ogg);
    ogg.SetFileName(path("src.ogg"));
    const QByteArray source = readFile(path("src.ogg"));
    // A cut one sample past the end is refused inside the job: begin, one error, end, and an error
    // text ending in "Processing failed".
    EXPECT_FALSE(ogg.Split_vcut(path("a.ogg"), path("b.ogg"), m_samples + 1));
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"split-begin " + std::to_string(source.size()) + " splitting",
                                        "error inside", "split-end"}));
    EXPECT_TRUE(m_error.contains("Cutpoint not within stream. Second file will be empty\n"));
    EXPECT_TRUE(m_error.endsWith("Processing failed"));
    // The failed split must not replace the old first file, create a second one or change the
    // source.
    EXPECT_EQ(readFile(path("a.ogg")), QByteArray("old first"));
    EXPECT_FALSE(QFile::exists(path("b.ogg")));
    EXPECT_EQ(readFile(path("src.ogg")), source);
    // Only src.ogg and a.ogg may remain in the directory.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left over

    // A source that is not Ogg, and files that can't be opened.
    writeFile(path("junk.ogg"), QByteArray(10000, 'j'));
    ogg.SetFileName(path("junk.ogg"));
    EXPECT_FALSE(ogg.Split_vcut(path("c.ogg"), path("d.ogg"), 100));
    // The junk source fails inside the job; m_events is cleared after it so only the next two
    // failures are counted.
    EXPECT_TRUE(m_error.startsWith("Input not ogg.\nError reading headers\n"));
    m_events.clear();
    ogg.SetFileName(path("none.ogg"));
    EXPECT_FALSE(ogg.Split_vcut(path("c.ogg"), path("d.ogg"), 100));
    // A source that can't be opened fails before the job starts, so it fires an error but no begin
    // and no end.
    EXPECT_EQ(m_error, "Couldn't open " + path("none.ogg") + " for reading");
    ogg.SetFileName(path("src.ogg"));
    EXPECT_FALSE(ogg.Split_vcut(path("c.ogg"), path("no/such/dir/d.ogg"), 100));
    // An output that can't be opened for writing fails before the job as well, and must not leave
    // the first output file behind.
    EXPECT_EQ(m_error, "Couldn't open " + path("no/such/dir/d.ogg") + " for writing");
    EXPECT_EQ(m_events, (std::vector<std::string>{"error", "error"}));  // no begin, no end
    EXPECT_FALSE(QFile::exists(path("c.ogg")));
}

TEST_F(SplitMergeTest, MergeOfThreeFiles) {
    // Halves of one file join back exactly; independent files follow each
    // other with the few samples of their overlap in between.
    TOvOggVorbis ogg;
    // Splits the source at sample 30000 and then the rest at 25000, giving three pieces of one
    // stream.
    ASSERT_TRUE(ogg.FileSplit(path("src.ogg"), path("a.ogg"), path("bc.ogg"), 30000, ctPCMSamples));
    ASSERT_TRUE(ogg.FileSplit(path("bc.ogg"), path("b.ogg"), path("c.ogg"), 25000, ctPCMSamples));
    QStringList pieces{path("a.ogg"), path("b.ogg"), path("c.ogg")};
    QStringList list = pieces;
    m_events.clear();
    record(ogg);
    ASSERT_TRUE(ogg.Merge(list, path("joined.ogg")));
    // Pieces of one stream must join back to exactly the decoded source.
    EXPECT_EQ(decodeOgg(path("joined.ogg")), m_decoded);
    qint64 total = 0;
    for (const QString& p : pieces) total += QFile(p).size();
    // The merge's begin event carries the sum of the input file sizes, and progress ends at that
    // sum.
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"merge-begin " + std::to_string(total) + " merging", "merge-end"}));
    EXPECT_EQ(m_lastProgress, total);
    // Merge replaces the list with one number per input: the first equals a.ogg's size, the last
    // the joined file's size, and the middle one falls on the start of a page.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toLongLong(), QFile(path("a.ogg")).size());
    EXPECT_EQ(list[2].toLongLong(), QFile(path("joined.ogg")).size());
    const QByteArray joined = readFile(path("joined.ogg"));
    EXPECT_EQ(joined.mid(list[1].toLongLong(), 4), QByteArray("OggS"));  // pieces end on page boundaries

    // Independent encodes: A's serial and headers, rising granules, one end.
    const QByteArray other = makePcm(44100, 1, 16, 0.7, 9);
    encodeOgg(path("x.ogg"), other, 44100, 1, 16, 0.3f, 77);
    list = {path("src.ogg"), path("x.ogg"), path("src.ogg")};
    ASSERT_TRUE(ogg.Merge(list, path("mixed.ogg")));
    const QByteArray mixed = readFile(path("mixed.ogg"));
    const auto src = oggPages(readFile(path("src.ogg")));
    // The mixed output opens with src.ogg's header pages byte for byte, up to where its audio
    // starts.
    EXPECT_EQ(mixed.left(src[2].offset), readFile(path("src.ogg")).left(src[2].offset));
    const auto pages = oggPages(mixed);
    qint64 last = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].serial, 1234567890u);
        EXPECT_EQ(pages[i].bos, i == 0);
        EXPECT_EQ(pages[i].eos, i + 1 == pages.size());
        // Granules must never go back across the joins.
        EXPECT_GE(pages[i].granule, last);
        last = pages[i].granule;
    }
    const QByteArray out = decodeOgg(path("mixed.ogg"));
    // The last granule must equal the decoded length in samples.
    EXPECT_EQ(pages.back().granule, out.size() / 2);
    const QByteArray x = decodeOgg(path("x.ogg"));
    qsizetype at = 0;
    for (const QByteArray& part : {m_decoded, x, m_decoded}) {
        const qsizetype found = out.indexOf(part, at);
        ASSERT_GE(found, at);
        // Each decoded part must appear in order, at most 2 × 2048 bytes (2048 mono samples) after
        // the end of the one before.
        EXPECT_LE(found - at, 2 * 2048);
        at = found + part.size();
    }
    EXPECT_EQ(at, out.size());
}

TEST_F(SplitMergeTest, MergeRefusals) {
    TOvOggVorbis ogg;
    record(ogg);
    QStringList one{path("src.ogg")};
    // A single input and an empty output name are both refused with no event and no file.
    EXPECT_FALSE(ogg.Merge(one, path("m.ogg")));
    QStringList two{path("src.ogg"), path("src.ogg")};
    EXPECT_FALSE(ogg.Merge(two, QString()));
    EXPECT_TRUE(m_events.empty());
    EXPECT_FALSE(QFile::exists(path("m.ogg")));
}

TEST_F(SplitMergeTest, AFailedMergeLeavesEveryFileAsItWas) {
    writeWav(path("w.wav"), 44100, 1, 16, makePcm(44100, 1, 16, 0.2));
    encodeOgg(path("q9.ogg"), makePcm(44100, 1, 16, 0.5), 44100, 1, 16, 0.9f);
    writeFile(path("dest.ogg"), "old destination");
    struct Case {
        QString second;
        const char* message;
    };
    const Case cases[] = {
        {path("w.wav"), "Input not ogg.\nError reading second input file\nProcessing failed"},
        // Packets of another encoder set-up would decode to noise.
        {path("q9.ogg"), "Error reading second input file\nProcessing failed"},
        {path("none.ogg"), ""},
    };
    for (const Case& c : cases) {
        const QByteArray second = readFile(c.second);
        const QByteArray first = readFile(path("src.ogg"));
        TOvOggVorbis ogg;
        m_events.clear();
        record(ogg);
        QStringList list{path("src.ogg"), c.second};
        EXPECT_FALSE(ogg.Merge(list, path("dest.ogg")));
        // Every case gives begin, an error inside the job, then end.
        ASSERT_EQ(m_events.size(), 3u);
        EXPECT_EQ(m_events[1], "error inside");
        if (*c.message) {
            EXPECT_TRUE(m_error.endsWith(c.message)) << qPrintable(m_error);
        } else {
            EXPECT_EQ(m_error, "Couldn't open " + c.second + " for reading");
        }
        // The failed merge must leave the old destination and both inputs unchanged.
        EXPECT_EQ(readFile(path("dest.ogg")), QByteArray("old destination"));
        EXPECT_EQ(readFile(path("src.ogg")), first);
        EXPECT_EQ(readFile(c.second), second);
    }
    // Only src.ogg, w.wav, q9.ogg and dest.ogg may remain.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 4);  // no temporary left over
}

TEST_F(SplitMergeTest, WriteFailuresAreReportedAsWritesAndLeaveOldFilesAlone) {
    // Outputs gather 64 KiB before they write: the long source's pieces fail
    // in the middle of the job, the short one's when the files close.
    encodeOgg(path("long.ogg"), makePcm(44100, 2, 16, 8.0, 3), 44100, 2, 16, 0.9f);
    const qint64 longSize = QFile(path("long.ogg")).size();
    ASSERT_GT(longSize, 3 * 65536);
    // At 44100 samples, one second, the first piece fits under half the long file's size while the
    // second piece doesn't.
    const rlim_t firstFits = static_cast<rlim_t>(longSize / 2);  // a cut after 1 s fits, the rest doesn't

    const struct {
        const char* name;
        QStringList inputs;  // one: split it; more: merge them
        qint64 cut;
        rlim_t limit;
        const char* words;
    } cases[] = {
        {"split, first file at its close",
         {path("src.ogg")},
         30000,
         1000,
         "Error writing first output file\n"},
        {"split, first file midway",
         {path("long.ogg")},
         4 * 44100,
         1000,
         "Error writing first output file\n"},
        {"split, second file midway",
         {path("long.ogg")},
         44100,
         firstFits,
         "Error writing second output file\n"},
        {"merge at the close", {path("src.ogg"), path("src.ogg")}, 0, 1000, "Error writing output file\n"},
        {"merge in the first input",
         {path("long.ogg"), path("src.ogg")},
         0,
         1000,
         "Error writing output file\n"},
        {"merge in the second input",
         {path("long.ogg"), path("long.ogg")},
         0,
         static_cast<rlim_t>(longSize * 3 / 2),
         "Error writing output file\n"},
    };
    writeFile(path("a.ogg"), "old first");
    writeFile(path("b.ogg"), "old second");
    // Counted after a.ogg and b.ogg exist, so the count includes them.
    const int filesBefore = QDir(m_dir.path()).entryList(QDir::Files).size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOvOggVorbis ogg;
        m_events.clear();
        m_error.clear();
        record(ogg);
        bool ok = true;
        {
            const FileSizeLimit limit(c.limit);
            if (c.inputs.size() == 1) {
                ok = ogg.FileSplit(c.inputs[0], path("a.ogg"), path("b.ogg"), c.cut, ctPCMSamples);
            } else {
                QStringList list = c.inputs;
                ok = ogg.Merge(list, path("a.ogg"));
            }
        }
        EXPECT_FALSE(ok);
        // One message, between the begin and the end of the job.
        EXPECT_EQ(m_events.size(), 3u);
        EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "error inside"), 1);
        // A write failure must be reported as a write, with the output's name in the words, and
        // never as a read error.
        EXPECT_TRUE(m_error.endsWith(QLatin1String(c.words) + "Processing failed")) << qPrintable(m_error);
        EXPECT_FALSE(m_error.contains(QLatin1String("reading"))) << qPrintable(m_error);
        EXPECT_EQ(readFile(path("a.ogg")), QByteArray("old first"));
        EXPECT_EQ(readFile(path("b.ogg")), QByteArray("old second"));
        // A failure must leave behind no temporary file.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), filesBefore);  // no temporary left over
    }
}

// Merging into x.ogg while x.ogg is also the first input must still yield x's samples followed by
// the source's.
TEST_F(SplitMergeTest, MergeMayWriteOverOneOfItsInputs) {
    encodeOgg(path("x.ogg"), makePcm(44100, 1, 16, 0.4, 5), 44100, 1, 16);
    const QByteArray x = decodeOgg(path("x.ogg"));
    TOvOggVorbis ogg;
    QStringList list{path("x.ogg"), path("src.ogg")};
    ASSERT_TRUE(ogg.Merge(list, path("x.ogg")));
    const QByteArray out = decodeOgg(path("x.ogg"));
    EXPECT_TRUE(out.startsWith(x));
    EXPECT_TRUE(out.endsWith(m_decoded));
}

}  // namespace
}  // namespace quillon::test
