// Our files against Debian's vorbis-tools: ogginfo accepts what we write,
// oggdec and we decode to the same PCM, our cut matches vcut's and a join
// of three files plays them in order, and qlntool ogg reports failures.

#include <gtest/gtest.h>

#include <QFile>

#include "codec/ogg_vorbis.h"
#include "codec_test_util.h"
#include "test_support.h"

namespace quillon::test {
namespace {

// Every test works in the temporary folder from TempDirTest, naming files through path() and
// passing m_dir.path() to decodeWithOggdec.
class ToolsTest : public TempDirTest {
protected:
    // The built tool is run by its full path under QUILLON_BIN_DIR, fixed at build time, while
    // ogginfo, oggdec, oggenc and vcut are named bare.
    QString qlntool() const { return QStringLiteral(QUILLON_BIN_DIR "/qlntool"); }
};

TEST_F(ToolsTest, OurFilesPassOgginfoAndDecodeLikeOggdec) {
    struct Case {
        int rate, channels, bits;
    };
    // The last case is 8-bit mono at 8000 Hz; each case's bits is passed to both decoders, so the
    // PCM is compared at the file's own sample width.
    const Case cases[] = {{44100, 1, 16}, {22050, 2, 16}, {8000, 1, 8}};
    for (const Case& c : cases) {
        // For {44100, 1, 16} this gives "f44100-1-16", shared by the .wav and the .ogg.
        const QString name = path(QStringLiteral("f%1-%2-%3").arg(c.rate).arg(c.channels).arg(c.bits));
        writeWav(name + ".wav", c.rate, c.channels, c.bits, makePcm(c.rate, c.channels, c.bits, 1.2));
        TOvOggVorbis ogg;
        ogg.SetFileName(name + ".ogg");
        ASSERT_TRUE(ogg.WavEncode(name + ".wav", 0.3f));
        const ToolRun info = runTool("ogginfo", {name + ".ogg"});
        EXPECT_EQ(info.exitCode, 0) << qPrintable(info.output);
        // A zero exit code is not enough: any "warning" or "error" text, in any letter case, fails
        // the case, and the output is printed with the failure.
        EXPECT_FALSE(info.output.contains("WARNING", Qt::CaseInsensitive)) << qPrintable(info.output);
        EXPECT_FALSE(info.output.contains("error", Qt::CaseInsensitive)) << qPrintable(info.output);
        // An empty result means oggdec produced nothing, so the test stops before comparing
        // against it.
        const QByteArray ref = decodeWithOggdec(name + ".ogg", m_dir.path(), c.bits);
        ASSERT_FALSE(ref.isEmpty());
        // Our decoder must match oggdec byte for byte, not just in length.
        EXPECT_EQ(decodeOgg(name + ".ogg", c.bits), ref);
    }
}

TEST_F(ToolsTest, WeDecodeOggencOutputLikeOggdec) {
    writeWav(path("in.wav"), 44100, 2, 16, makePcm(44100, 2, 16, 1.0));
    ASSERT_EQ(runTool("oggenc", {"-Q", "-q", "3", "-o", path("ref.ogg"), path("in.wav")}).exitCode, 0);
    const QByteArray ref = decodeWithOggdec(path("ref.ogg"), m_dir.path());
    // One second of 44100 Hz stereo 16-bit is 44100 frames of 4 bytes, 176400 bytes.
    ASSERT_EQ(ref.size(), 44100 * 4);
    EXPECT_EQ(decodeOgg(path("ref.ogg")), ref);

    TOvOggVorbis ogg;
    // With PCM conversion off, the data chunk of the WAV from DecodeToWav must equal oggdec's raw
    // output.
    ogg.SetConvertPCMOnDecode(false);
    ogg.SetFileName(path("ref.ogg"));
    ASSERT_TRUE(ogg.DecodeToWav(path("ours.wav")));
    EXPECT_EQ(wavData(path("ours.wav")), ref);
}

TEST_F(ToolsTest, OurCutMatchesVcut) {
    const QByteArray pcm = makePcm(44100, 2, 16, 2.0);
    writeWav(path("in.wav"), 44100, 2, 16, pcm);
    ASSERT_EQ(runTool("oggenc", {"-Q", "-q", "3", "-o", path("in.ogg"), path("in.wav")}).exitCode, 0);
    const QByteArray whole = decodeWithOggdec(path("in.ogg"), m_dir.path());
    // Frames, at 4 bytes per stereo 16-bit frame; two seconds at 44100 Hz give 88200 if oggdec
    // returns them all.
    const qint64 total = whole.size() / 4;
    // Cut points near the start, in the middle, and 5000 frames before the end.
    for (qint64 cut : {qint64(777), total / 2, total - 5000}) {
        TOvOggVorbis ogg;
        // ctPCMSamples makes the cut a count of sample frames, so a must hold exactly `cut`
        // frames.
        ASSERT_TRUE(ogg.FileSplit(path("in.ogg"), path("a.ogg"), path("b.ogg"), cut, ctPCMSamples));
        const QByteArray a = decodeWithOggdec(path("a.ogg"), m_dir.path());
        const QByteArray b = decodeWithOggdec(path("b.ogg"), m_dir.path());
        EXPECT_EQ(a.size(), cut * 4);
        EXPECT_EQ(b.size(), (total - cut) * 4);
        // Joining the decoded halves must give back the whole, so the cut loses and repeats no
        // frame.
        EXPECT_EQ(a + b, whole) << cut;

        // vcut's outputs from the previous cut point are removed first, so each comparison is
        // against this cut's files.
        QFile::remove(path("va.ogg"));
        QFile::remove(path("vb.ogg"));
        const ToolRun v =
            runTool("vcut", {path("in.ogg"), path("va.ogg"), path("vb.ogg"), QString::number(cut)});
        ASSERT_EQ(v.exitCode, 0) << qPrintable(v.output);
        // vcut's pieces are compared as decoded PCM, not as file bytes.
        EXPECT_EQ(decodeWithOggdec(path("va.ogg"), m_dir.path()), a) << cut;
        EXPECT_EQ(decodeWithOggdec(path("vb.ogg"), m_dir.path()), b) << cut;
    }
}

TEST_F(ToolsTest, AJoinOfThreeFilesPlaysThemInOrder) {
    // Pieces of one recording join back into it, sample for sample.
    writeWav(path("in.wav"), 22050, 1, 16, makePcm(22050, 1, 16, 3.0));
    ASSERT_EQ(
        runTool(qlntool(), {"ogg", "encode", path("in.wav"), path("in.ogg"), "--quality", "4"}).exitCode, 0);
    const QByteArray whole = decodeWithOggdec(path("in.ogg"), m_dir.path());
    // Three seconds at 22050 Hz is 66150 frames: p1 takes 20000, and the second split leaves p2
    // with 15000 and p3 with 31150.
    ASSERT_EQ(runTool(qlntool(),
                      {"ogg", "split", path("in.ogg"), path("p1.ogg"), path("rest.ogg"), "--sample", "20000"})
                  .exitCode,
              0);
    ASSERT_EQ(runTool(qlntool(),
                      {"ogg", "split", path("rest.ogg"), path("p2.ogg"), path("p3.ogg"), "--sample", "15000"})
                  .exitCode,
              0);
    ASSERT_EQ(
        runTool(qlntool(), {"ogg", "join", path("j.ogg"), path("p1.ogg"), path("p2.ogg"), path("p3.ogg")})
            .exitCode,
        0);
    QByteArray parts;
    // The decoded pieces in order must rebuild the whole, so neither split dropped or doubled a
    // frame.
    for (const char* p : {"p1.ogg", "p2.ogg", "p3.ogg"}) parts += decodeWithOggdec(path(p), m_dir.path());
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(decodeWithOggdec(path("j.ogg"), m_dir.path()), whole);
    const ToolRun info = runTool("ogginfo", {path("j.ogg")});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_FALSE(info.output.contains("WARNING", Qt::CaseInsensitive)) << qPrintable(info.output);

    // Separate recordings of the same kind play one after the other.
    encodeOgg(path("o1.ogg"), makePcm(22050, 1, 16, 0.5, 2), 22050, 1, 16, 0.4f);
    // o1 and o2 share in.ogg's rate, channels and bits but come from other makePcm calls, 0.5 s
    // and 0.8 s long.
    encodeOgg(path("o2.ogg"), makePcm(22050, 1, 16, 0.8, 3), 22050, 1, 16, 0.4f);
    ASSERT_EQ(
        runTool(qlntool(), {"ogg", "join", path("k.ogg"), path("o1.ogg"), path("in.ogg"), path("o2.ogg")})
            .exitCode,
        0);
    const QByteArray joined = decodeWithOggdec(path("k.ogg"), m_dir.path());
    qsizetype at = 0;
    for (const char* p : {"o1.ogg", "in.ogg", "o2.ogg"}) {
        const QByteArray part = decodeWithOggdec(path(p), m_dir.path());
        // Each part is searched for from where the previous one ended, so finding them proves
        // their order.
        const qsizetype found = joined.indexOf(part, at);
        ASSERT_GE(found, at) << p;
        // A part may start at most 8192 bytes (2 × 2048 × 2, which is 4096 frames of 16-bit mono)
        // after the previous part ended.
        EXPECT_LE(found - at, 2 * 2048 * 2) << p;
        at = found + part.size();
    }
    // Nothing may follow the last part.
    EXPECT_EQ(at, joined.size());
    const auto pages = oggPages(readFile(path("k.ogg")));
    // Granule positions must never go backwards across the joined pages.
    for (size_t i = 1; i < pages.size(); ++i) EXPECT_GE(pages[i].granule, pages[i - 1].granule);
    // For 16-bit mono one frame is 2 bytes, so the last granule must equal the total frame count.
    EXPECT_EQ(pages.back().granule, joined.size() / 2);
}

TEST_F(ToolsTest, QlntoolOggReportsFailures) {
    writeWav(path("in.wav"), 8000, 1, 16, makePcm(8000, 1, 16, 1.0));
    ASSERT_EQ(runTool(qlntool(), {"ogg", "encode", path("in.wav"), path("in.ogg")}).exitCode, 0);
    const ToolRun info = runTool(qlntool(), {"ogg", "info", path("in.ogg")});
    EXPECT_EQ(info.exitCode, 0);
    // One second at 8000 Hz, encoded with no quality option, reports 8000 samples.
    EXPECT_TRUE(info.output.contains("samples: 8000")) << qPrintable(info.output);
    EXPECT_TRUE(info.output.contains("rate: 8000"));

    struct Case {
        QStringList args;
        QString message;
    };
    // Each command must fail with a nonzero exit and print its message: info and decode on a WAV
    // and on a missing file, a cut at 9000 in an 8000-sample stream, a join including a WAV, and
    // encoding an Ogg file as input.
    const Case cases[] = {
        {{"ogg", "info", path("in.wav")}, "File " + path("in.wav") + " is not valid Ogg Vorbis file"},
        {{"ogg", "decode", path("missing.ogg"), path("out.wav")},
         "File " + path("missing.ogg") + " is not valid Ogg Vorbis file"},
        {{"ogg", "split", path("in.ogg"), path("a.ogg"), path("b.ogg"), "--sample", "9000"},
         "Cutpoint not within stream. Second file will be empty"},
        {{"ogg", "join", path("j.ogg"), path("in.ogg"), path("in.wav")}, "Input not ogg."},
        {{"ogg", "encode", path("in.ogg"), path("x.ogg")}, "could not encode"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(qlntool(), c.args);
        EXPECT_NE(r.exitCode, 0) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.output.contains(c.message)) << qPrintable(r.output);
    }
    // The failed split and join must leave neither a.ogg nor j.ogg behind.
    EXPECT_FALSE(QFile::exists(path("a.ogg")));
    EXPECT_FALSE(QFile::exists(path("j.ogg")));
}

// Encoding over an existing, longer file gives the file a fresh encode
// gives, nothing of the old one after its end; a failed encode leaves the old
// file as it was.
TEST_F(ToolsTest, QlntoolOggEncodeReplacesALongerFileWhole) {
    writeWav(path("long.wav"), 22050, 2, 16, makePcm(22050, 2, 16, 3.0, 1));
    writeWav(path("short.wav"), 22050, 2, 16, makePcm(22050, 2, 16, 1.0, 2));
    ASSERT_EQ(runTool(qlntool(), {"ogg", "encode", path("long.wav"), path("out.ogg")}).exitCode, 0);
    ASSERT_EQ(runTool(qlntool(), {"ogg", "encode", path("short.wav"), path("fresh.ogg")}).exitCode, 0);
    // out.ogg must start longer than fresh.ogg, so any leftover tail of the old file would show in
    // the comparison.
    ASSERT_GT(QFile(path("out.ogg")).size(), QFile(path("fresh.ogg")).size());
    ASSERT_EQ(runTool(qlntool(), {"ogg", "encode", path("short.wav"), path("out.ogg")}).exitCode, 0);
    // Byte equality needs both the old tail gone and two encodes of the same WAV to give identical
    // bytes.
    EXPECT_EQ(readFile(path("out.ogg")), readFile(path("fresh.ogg")));
    const ToolRun info = runTool("ogginfo", {path("out.ogg")});
    EXPECT_EQ(info.exitCode, 0) << qPrintable(info.output);
    EXPECT_FALSE(info.output.contains("WARNING", Qt::CaseInsensitive)) << qPrintable(info.output);
    // One second of 22050 Hz stereo 16-bit is 22050 × 4 bytes.
    EXPECT_EQ(decodeOgg(path("out.ogg")).size(), 22050 * 4);

    const QByteArray kept = readFile(path("out.ogg"));
    // fresh.ogg is not a WAV, so this encode fails; out.ogg must keep its bytes and no
    // out.ogg.part may remain beside it.
    EXPECT_NE(runTool(qlntool(), {"ogg", "encode", path("fresh.ogg"), path("out.ogg")}).exitCode, 0);
    EXPECT_EQ(readFile(path("out.ogg")), kept);
    EXPECT_FALSE(QFile::exists(path("out.ogg.part")));
}

}  // namespace
}  // namespace quillon::test
