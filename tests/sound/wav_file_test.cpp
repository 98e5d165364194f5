// WAV files: what the reader finds in files laid out in many ways (and which
// it refuses), and the writer's sizes, padding, refusals and whether a file is
// left behind.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "sound/wav_file.h"
#include "test_support.h"

namespace quillon {
namespace {

// Header fields are built byte by byte in little-endian order, so the files come out the same on
// any host.
QByteArray le16(quint16 v) {
    const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    return QByteArray(bytes, 2);
}
QByteArray le32(quint32 v) {
    return le16(static_cast<quint16>(v)) + le16(static_cast<quint16>(v >> 16));
}
quint32 le32At(const QByteArray& b, int at) {
    quint32 v = 0;
    // Reads four bytes at the offset as little-endian by shifting in the highest byte first.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b[at + i]);
    return v;
}

// A chunk whose size field is the body's length unless told otherwise.
QByteArray chunk(const char* id, const QByteArray& body, qint64 sizeField = -1) {
    // An odd-length body gets one zero pad byte that the size field does not count, so the next
    // chunk starts at an even offset: chunk("data", "abc") is 4 + 4 + 3 + 1 = 12 bytes with size
    // 3.
    const quint32 size = sizeField < 0 ? static_cast<quint32>(body.size()) : static_cast<quint32>(sizeField);
    return QByteArray(id, 4) + le32(size) + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A "fmt " chunk; subTag makes it an extensible format (40 bytes).
QByteArray fmt(quint16 tag, int channels, int rate, int bits, quint16 subTag = 0) {
    // blockAlign is channels × bits / 8 and the byte rate is rate × blockAlign: stereo 16-bit at
    // 44100 Hz gives 4 and 176400.
    const int align = channels * bits / 8;
    QByteArray body = le16(tag) + le16(static_cast<quint16>(channels)) + le32(static_cast<quint32>(rate)) +
                      le32(static_cast<quint32>(rate * align)) + le16(static_cast<quint16>(align)) +
                      le16(static_cast<quint16>(bits));
    if (subTag)
        body += le16(22) + le16(static_cast<quint16>(bits)) + le32(3) + le16(subTag) + QByteArray(14, 'G');
    return chunk("fmt ", body);
}

QByteArray riff(const QByteArray& chunks, qint64 sizeField = -1) {
    const quint32 size =
        sizeField < 0 ? static_cast<quint32>(4 + chunks.size()) : static_cast<quint32>(sizeField);
    return "RIFF" + le32(size) + "WAVE" + chunks;
}

// When the data size is 0, 0xFFFFFFFF or beyond the file, the reader is expected to take the audio
// up to the end of the file; a partial last frame is cut (7 bytes at 4 per frame gives 4). Float,
// 24-bit and 3-channel formats, data before the format, no data, a short format chunk and a header
// not starting with RIFF are all refused.
TEST(WavReader, FindsTheAudioOrRefusesTheFile) {
    const QByteArray mono8 = fmt(1, 1, 11025, 8);
    const struct {
        const char* name;
        QByteArray file;
        bool opens;
        WaveFormat format;
        QByteArray audio;
    } cases[] = {
        {"plain", riff(mono8 + chunk("data", "abc")), true, {11025, 1, 8}, "abc"},
        {"chunks around",
         riff(chunk("LIST", "info") + mono8 + chunk("junk", "x") + chunk("data", "abcd") +
              chunk("LIST", "tail")),
         true,
         {11025, 1, 8},
         "abcd"},
        {"data size 0 from a streaming recorder",
         riff(mono8 + chunk("data", "", 0) + "abcdef", 0xFFFFFFFF),
         true,
         {11025, 1, 8},
         "abcdef"},
        {"data size -1 from a streaming recorder",
         riff(mono8 + chunk("data", "", 0xFFFFFFFF) + "abcdef"),
         true,
         {11025, 1, 8},
         "abcdef"},
        {"data size beyond the file",
         riff(mono8 + chunk("data", "", 1000) + "abcdef"),
         true,
         {11025, 1, 8},
         "abcdef"},
        {"partial last frame",
         riff(fmt(1, 2, 44100, 16) + chunk("data", "abcdefg")),
         true,
         {44100, 2, 16},
         "abcd"},
        {"extensible PCM",
         riff(fmt(0xFFFE, 1, 22050, 16, 1) + chunk("data", "abcd")),
         true,
         {22050, 1, 16},
         "abcd"},
        {"float", riff(fmt(3, 1, 44100, 16) + chunk("data", "abcd")), false, {}, {}},
        {"extensible float", riff(fmt(0xFFFE, 1, 44100, 16, 3) + chunk("data", "abcd")), false, {}, {}},
        {"24 bits", riff(fmt(1, 1, 44100, 24) + chunk("data", "abcdef")), false, {}, {}},
        {"3 channels", riff(fmt(1, 3, 44100, 8) + chunk("data", "abcdef")), false, {}, {}},
        {"data before format", riff(chunk("data", "abcd") + mono8), false, {}, {}},
        {"no data", riff(mono8), false, {}, {}},
        {"format cut short", riff(mono8.left(20)), false, {}, {}},
        {"not RIFF", "RIFX" + riff(mono8 + chunk("data", "abcd")).mid(4), false, {}, {}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("in.wav"));
        // Every case writes to the same path, replacing the previous case's file.
        test::writeFile(path, c.file);
        WavReader reader;
        QString error;
        ASSERT_EQ(reader.open(path, &error), c.opens) << qPrintable(error);
        if (!c.opens) {
            // A refusal's message must name the file's path.
            EXPECT_TRUE(error.contains(path)) << qPrintable(error);
            continue;
        }
        EXPECT_EQ(reader.format(), c.format);
        EXPECT_EQ(reader.dataBytes(), c.audio.size());
        EXPECT_EQ(reader.frames(), c.audio.size() / c.format.blockAlign());
        EXPECT_EQ(reader.readAll(), c.audio);
        // Seeking to frame 1 must skip exactly one frame's bytes, so readAll then starts at the
        // second frame.
        ASSERT_TRUE(reader.seekFrame(1));
        EXPECT_EQ(reader.readAll(), c.audio.mid(c.format.blockAlign()));
    }
}

TEST(WavWriter, FinishedFilesArePaddedToEvenSizeAndReadBack) {
    const struct {
        WaveFormat format;
        QByteArray audio;
    } cases[] = {
        {{11025, 1, 8}, "abc"},
        {{44100, 2, 16}, "abcdefgh"},
        {{8000, 1, 8}, ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audio.size());
        const QString path = dir.filePath(QStringLiteral("out.wav"));
        WavWriter w;
        ASSERT_TRUE(w.create(path, c.format));
        ASSERT_TRUE(w.write(c.audio.constData(), c.audio.size()));
        ASSERT_TRUE(w.finish());
        EXPECT_FALSE(w.isOpen());

        const QByteArray file = test::readFile(path);
        // Odd sizes get one pad byte; with the 44-byte header, "abc" gives a 48-byte file, a RIFF
        // size of 40 at offset 4 and a data size of 3 at offset 40, which leaves out the pad.
        const qint64 padded = c.audio.size() + c.audio.size() % 2;
        ASSERT_EQ(file.size(), 44 + padded);
        EXPECT_EQ(le32At(file, 4), 36 + padded);
        EXPECT_EQ(le32At(file, 40), quint32(c.audio.size()));
        if (padded != c.audio.size()) {
            // The pad byte must be zero.
            EXPECT_EQ(file.back(), '\0');
        }

        WavReader r;
        ASSERT_TRUE(r.open(path));
        EXPECT_EQ(r.format(), c.format);
        EXPECT_EQ(r.readAll(), c.audio);
    }
}

// updateHeader writes the current sizes into the header, so a reader sees the first 4 bytes while
// the writer stays open, and all 8 after finish.
TEST(WavWriter, UpdateHeaderMakesTheFileWholeWhileItStaysOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    WavWriter w;
    ASSERT_TRUE(w.create(path, RiffFormat::pcm(22050, 1, 16)));
    ASSERT_TRUE(w.write("abcd", 4));
    ASSERT_TRUE(w.updateHeader());
    WavReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.readAll(), QByteArray("abcd"));

    ASSERT_TRUE(w.write("efgh", 4));
    ASSERT_TRUE(w.finish());
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.readAll(), QByteArray("abcdefgh"));
}

// Only finish keeps the file: discard or destroying the writer without finishing removes it, even
// after updateHeader had made it readable.
TEST(WavWriter, OnlyAFinishedFileStays) {
    enum class End { Finish, Discard, Destroy };
    const struct {
        End end;
        bool stays;
    } cases[] = {{End::Finish, true}, {End::Discard, false}, {End::Destroy, false}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        {
            WavWriter w;
            ASSERT_TRUE(w.create(path, WaveFormat{11025, 1, 8}));
            ASSERT_TRUE(w.write("abcd", 4));
            ASSERT_TRUE(w.updateHeader());
            if (c.end == End::Finish) {
                ASSERT_TRUE(w.finish());
            }
            if (c.end == End::Discard) w.discard();
        }
        EXPECT_EQ(QFile::exists(path), c.stays);
    }
    WavWriter w;
    // A create that fails, here in a folder that does not exist, leaves the writer closed, so
    // write and finish fail too.
    EXPECT_FALSE(w.create(dir.filePath(QStringLiteral("no/such/folder/out.wav")), WaveFormat{}));
    EXPECT_FALSE(w.write("ab", 2));
    EXPECT_FALSE(w.finish());
}

TEST(WavWriter, AWritePastTheRiffSizesIsRefusedAndTheFileStillFinishes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    WavWriter w;
    ASSERT_TRUE(w.create(path, WaveFormat{11025, 1, 8}));
    ASSERT_TRUE(w.write("ab", 2));
    // Refused before a byte is read: the buffer is far shorter than the length.
    const char tiny[1] = {0};
    // Had it been accepted, this write would bring the data to 0xFFFFFFFF − 36 bytes, an odd count
    // whose pad byte would push the RIFF size to 2^32; the refused write adds nothing and later
    // writes still work.
    EXPECT_FALSE(w.write(tiny, 0xFFFFFFFFll - 36 - 2));
    EXPECT_EQ(w.dataBytes(), 2);
    ASSERT_TRUE(w.write("cd", 2));
    ASSERT_TRUE(w.finish());
    WavReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.readAll(), QByteArray("abcd"));
}

TEST(WavWriter, AWriteTheDiskRefusesFailsFinishAndLeavesNoFile) {
    // Large writes reach the disk at once, small ones when the file closes.
    const struct {
        qint64 bytes;
        bool writeFails;
    } cases[] = {{200000, true}, {3000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.wav"));
        const QByteArray audio(c.bytes, 'a');
        bool finished = true;
        {
            // The limit stays in force only for this block, around the writer's whole life.
            const test::FileSizeLimit limit(2000);
            WavWriter w;
            ASSERT_TRUE(w.create(path, WaveFormat{11025, 1, 8}));
            // 200000 bytes fail at the write itself; 3000 bytes pass the write and fail only when
            // finish closes the file.
            EXPECT_EQ(w.write(audio.constData(), audio.size()), !c.writeFails);
            if (c.writeFails) {
                EXPECT_FALSE(w.write("a", 1)) << "a failed write fails every later one";
            }
            finished = w.finish();
        }
        // In both cases finish reports failure and the file is removed.
        EXPECT_FALSE(finished);
        EXPECT_FALSE(QFile::exists(path));
    }
}

}  // namespace
}  // namespace quillon
