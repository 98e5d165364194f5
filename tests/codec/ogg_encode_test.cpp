// Encoding: events, stream layout, block handling, WAV input, output offsets
// and failures.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QFile>
#include <cmath>
#include <csignal>
#include <string>

#include "codec/ogg_vorbis.h"
#include "codec_test_util.h"
#include "platform/byte_stream.h"
#include "test_support.h"

namespace quillon::test {
namespace {

// Adds nothing to TempDirTest; every test below keeps its inputs and outputs under path().
class EncodeTest : public TempDirTest {};

TEST_F(EncodeTest, FileEncodeFiresEventsInOrderAndPutsHeadersOnPagesOfTheirOwn) {
    const QByteArray pcm = makePcm(44100, 2, 16, 0.5);
    const QString raw = path("in.raw");
    writeFile(raw, pcm);
    TOvOggVorbis ogg;
    ogg.SetSerial(1234567890);
    ogg.SetComments({"TITLE=QLN Audio Section", "DESCRIPTION=Quillon", "COMMENT=Quillon"});
    // Reading starts at byte 100 of the raw file, which is why the byte count expected below is
    // pcm.size() - 100.
    ogg.SetPCMSourceStartPos(100);
    ogg.SetPCMSourceEndPos(pcm.size());
    ogg.SetFileName(path("out.ogg"));
    // Offset 0 writes the stream from the start of out.ogg; after the encode EncOffset() is
    // expected to equal the file's size, so it ends up where writing stopped.
    ogg.SetEncOffset(0);
    std::vector<std::string> events;
    qint64 lastProgress = -1;
    // The handler expects the byte count that will be read, and Encoding() to be true already when
    // it runs.
    ogg.OnEncodeBegin = [&](TOvOggVorbis& s, qint64 size) {
        events.push_back("begin " + std::to_string(size));
        EXPECT_TRUE(s.Encoding());
    };
    // The handler may rewrite each block before it is encoded; zeroing every block is what the
    // near-silence check on the decoded samples relies on.
    ogg.OnModifyReadBuffer = [&](TOvOggVorbis&, void* buf, int len) {
        events.push_back("read");
        std::memset(buf, 0, static_cast<size_t>(len));  // what the handler leaves is encoded
    };
    // Progress must never go back, and its last value must equal the byte count given to
    // OnEncodeBegin.
    ogg.OnProgress = [&](TOvOggVorbis&, qint64 p) {
        events.push_back("progress");
        EXPECT_GE(p, lastProgress);
        lastProgress = p;
    };
    // By the time OnEncodeEnd fires, Encoding() must already be false.
    ogg.OnEncodeEnd = [&](TOvOggVorbis& s) {
        events.push_back("end");
        EXPECT_FALSE(s.Encoding());
    };
    ASSERT_TRUE(ogg.FileEncode(raw));

    const qint64 size = pcm.size() - 100;
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "begin " + std::to_string(size));
    EXPECT_EQ(events.back(), "end");
    // Reads come in blocks of up to 4096 bytes, plus one empty read that ends the stream; for
    // example 10000 bytes give (10000 + 4095) / 4096 = 3 reads plus the empty one, 4 in all.
    const qint64 blocks = (size + 4095) / 4096 + 1;  // the last read is empty and ends the stream
    EXPECT_EQ(static_cast<qint64>(std::count(events.begin(), events.end(), "read")), blocks);
    // After "begin", events must alternate: a read at each odd index, then its progress.
    for (size_t i = 1; i + 1 < events.size(); i += 2) {
        EXPECT_EQ(events[i], "read");
        EXPECT_EQ(events[i + 1], "progress");
    }
    EXPECT_EQ(lastProgress, size);
    // The comment list is expected to be empty once the encode is over, while the decoder below
    // still finds all three comments in the file.
    EXPECT_TRUE(ogg.Comments().isEmpty());
    EXPECT_TRUE(ogg.EndOfStream());

    const QByteArray file = readFile(path("out.ogg"));
    EXPECT_EQ(ogg.EncOffset(), file.size());
    const auto pages = oggPages(file);
    // Page 0 holds only the identification header (bos, one packet ending, granule 0), page 1 ends
    // the comment and set-up headers, and audio must start on page 2 rather than continue a header
    // page.
    ASSERT_GE(pages.size(), 3u);
    EXPECT_TRUE(pages[0].bos);
    EXPECT_EQ(pages[0].packetsEnding, 1);
    EXPECT_EQ(pages[0].granule, 0);
    EXPECT_EQ(pages[1].granule, 0);  // comment and set-up
    EXPECT_GT(pages[2].granule, 0);  // audio starts on a fresh page
    EXPECT_FALSE(pages[2].continued);
    EXPECT_TRUE(pages.back().eos);
    for (const PageInfo& p : pages) EXPECT_EQ(p.serial, 1234567890u);

    TOvOggVorbis dec;
    dec.SetConvertPCMOnDecode(false);
    ASSERT_TRUE(dec.PrepareDecode(path("out.ogg")));
    EXPECT_EQ(dec.Comments(),
              QStringList({"TITLE=QLN Audio Section", "DESCRIPTION=Quillon", "COMMENT=Quillon"}));
    // Four bytes a stereo 16-bit frame, so the byte count divided by 4 is the frame count.
    EXPECT_EQ(dec.TotalInPCMSamples(), size / 4);
    std::vector<qint16> out(static_cast<size_t>(dec.Size() / 2));
    ASSERT_EQ(dec.Decode(out.data(), dec.Size()), dec.Size());
    // A tolerance of 2 leaves room for lossy coding noise around zero.
    for (qint16 v : out) ASSERT_LE(std::abs(v), 2);  // the zeroed blocks were encoded
    dec.FinishDecode();
}

TEST_F(EncodeTest, PartialFramesOfABlockAreDroppedAndEmptyInputGivesHeadersOnly) {
    const QByteArray pcm = makePcm(22050, 2, 16, 0.2);
    TOvOggVorbis ogg;
    ogg.SetSampleRate(22050);
    ASSERT_TRUE(ogg.PrepareEncode(path("blocks.ogg")));
    // Stereo 16-bit: 4 bytes a frame.
    const qint64 lengths[] = {4099, 1, 3, 4096};
    qint64 at = 0;
    for (qint64 len : lengths) {
        ogg.Encode(pcm.constData() + at, len);
        at += len;
    }
    // Progress counts every byte handed in, dropped ones included: 4099 + 1 + 3 + 4096 = 8199.
    EXPECT_EQ(ogg.Progress(), at);
    EXPECT_FALSE(ogg.EndOfStream());
    // An empty call ends the stream; EndOfStream() stays false until then.
    ogg.Encode(nullptr, 0);
    EXPECT_TRUE(ogg.EndOfStream());
    ogg.FinishEncode();
    EXPECT_EQ(decodeOgg(path("blocks.ogg")).size(), (1024 + 0 + 0 + 1024) * 4);

    writeFile(path("empty.raw"), pcm);
    TOvOggVorbis empty;
    // A start past the end means nothing is read, yet FileEncode still succeeds and writes a
    // stream with headers and no samples.
    empty.SetPCMSourceStartPos(500);
    empty.SetPCMSourceEndPos(400);
    empty.SetFileName(path("empty.ogg"));
    ASSERT_TRUE(empty.FileEncode(path("empty.raw")));
    TOvOggVorbis dec;
    ASSERT_TRUE(dec.PrepareDecode(path("empty.ogg")));
    EXPECT_EQ(dec.TotalInPCMSamples(), 0);
    dec.FinishDecode();
}

// A quality above 1, below 0 or NaN must give the same bytes as 1, 0 and 0, and WavEncode must
// leave the instance's properties as they were before the call.
TEST_F(EncodeTest, WavEncodeClampsQualityAndRestoresProperties) {
    const QString wav = path("in.wav");
    writeWav(wav, 22050, 1, 16, makePcm(22050, 1, 16, 0.5));
    struct Case {
        float given;
        float same;
    };
    const Case cases[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        TOvOggVorbis a, b;
        a.SetFileName(path("given.ogg"));
        b.SetFileName(path("same.ogg"));
        // Only a has compression, bits and source positions set; b's file still has to match a's
        // byte for byte, so WavEncode must use none of these.
        a.SetCompression(0.7f);
        a.SetBits(8);
        a.SetPCMSourceStartPos(3);
        a.SetPCMSourceEndPos(9);
        // Both outputs are removed so a file left by the previous case can't make the comparison
        // pass.
        QFile::remove(path("given.ogg"));
        QFile::remove(path("same.ogg"));
        ASSERT_TRUE(a.WavEncode(wav, c.given));
        ASSERT_TRUE(b.WavEncode(wav, c.same));
        EXPECT_EQ(readFile(path("given.ogg")), readFile(path("same.ogg"))) << c.given;
        EXPECT_FLOAT_EQ(a.Compression(), 0.7f);
        EXPECT_EQ(a.Bits(), 8);
        // The WAV is 22050 Hz mono, yet SampleRate() and Channels() must still give 44100 and 2,
        // values this test never set.
        EXPECT_EQ(a.SampleRate(), 44100);
        EXPECT_EQ(a.Channels(), 2);
        EXPECT_EQ(a.PCMSourceStartPos(), 3);
        EXPECT_EQ(a.PCMSourceEndPos(), 9);
    }
}

TEST_F(EncodeTest, WavEncodeKeepsTheWavFormatAndEncodesOnlyTheDataChunk) {
    const QByteArray pcm = makePcm(11025, 1, 8, 0.7);
    // A LIST chunk after the audio, as many editors write it.
    QByteArray list("LIST");
    const QByteArray info("INFOISFT\x0e\0\0\0Some editor\0\0\0", 24);
    list += QByteArray("\x18\0\0\0", 4) + info;
    writeWav(path("in.wav"), 11025, 1, 8, pcm, list);
    TOvOggVorbis ogg;
    ogg.SetFileName(path("out.ogg"));
    ASSERT_TRUE(ogg.WavEncode(path("in.wav"), 0.3f));
    TOvOggVorbis dec;
    dec.SetConvertPCMOnDecode(false);
    ASSERT_TRUE(dec.PrepareDecode(path("out.ogg")));
    EXPECT_EQ(dec.Channels(), 1);
    EXPECT_EQ(dec.SampleRate(), 11025);
    // With 8-bit mono input each byte is one sample, so a count equal to pcm.size() shows that the
    // trailing chunk was not encoded as audio; channels and rate come from the WAV header.
    EXPECT_EQ(dec.TotalInPCMSamples(), pcm.size());
    dec.FinishDecode();
}

// Each damaged file must make WavEncode fail before OnEncodeBegin fires and without creating the
// output file.
TEST_F(EncodeTest, WavEncodeRejectsWhatIsNotPlainPcm) {
    const QByteArray pcm = makePcm(8000, 1, 16, 0.1);
    writeWav(path("good.wav"), 8000, 1, 16, pcm);
    const QByteArray good = readFile(path("good.wav"));
    // Copies the good file and overwrites bytes.size() bytes at offset at, keeping the length
    // unchanged.
    auto patched = [&](int at, QByteArray bytes) {
        QByteArray f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    struct Case {
        const char* name;
        QByteArray file;
    };
    const Case cases[] = {
        {"not RIFF", QByteArray(200, 'x')},
        {"IEEE float", patched(20, QByteArray("\x03\0", 2))},
        {"24-bit", patched(34, QByteArray("\x18\0", 2))},
        {"no data chunk", patched(36, "junk")},
        {"truncated fmt", good.left(30)},
    };
    for (const Case& c : cases) {
        writeFile(path("bad.wav"), c.file);
        TOvOggVorbis ogg;
        ogg.SetFileName(path("bad.ogg"));
        bool began = false;
        ogg.OnEncodeBegin = [&](TOvOggVorbis&, qint64) { began = true; };
        EXPECT_FALSE(ogg.WavEncode(path("bad.wav"), 0.5f)) << c.name;
        EXPECT_FALSE(began) << c.name;
        EXPECT_FALSE(QFile::exists(path("bad.ogg"))) << c.name;
    }
    TOvOggVorbis ogg;
    ogg.SetFileName(path("missing.ogg"));
    // A missing input file fails in the same way.
    EXPECT_FALSE(ogg.WavEncode(path("no-such.wav"), 0.5f));
}

// The stream is written into an existing 300000-byte file starting at byte 1000; the file is not
// truncated, the bytes around the stream keep their old value, and EncOffset() afterwards gives
// the end of the stream.
TEST_F(EncodeTest, EncodingIntoALongerFileKeepsItsTailAndHonoursEncOffset) {
    const QByteArray old(300000, '\xab');
    writeFile(path("long.ogg"), old);
    const QByteArray pcm = makePcm(44100, 1, 16, 0.3);
    TOvOggVorbis ogg;
    ogg.SetChannels(1);
    ogg.SetEncOffset(1000);
    // The offset in effect at PrepareEncode is the one used; the later SetEncOffset(5) must not
    // move the stream.
    ASSERT_TRUE(ogg.PrepareEncode(path("long.ogg")));
    ogg.SetEncOffset(5);  // ignored while encoding
    ogg.Encode(pcm.constData(), pcm.size());
    ogg.Encode(nullptr, 0);
    ogg.FinishEncode();
    const qint64 end = ogg.EncOffset();
    const QByteArray file = readFile(path("long.ogg"));
    ASSERT_EQ(file.size(), old.size());
    ASSERT_GT(end, 1000);
    EXPECT_EQ(file.left(1000), old.left(1000));
    EXPECT_EQ(file.mid(end), old.mid(end));
    EXPECT_EQ(file.mid(1000, 4), QByteArray("OggS"));
    // The stream is cut back out of the long file to check that it decodes alone to exactly the
    // input's length.
    writeFile(path("cut.ogg"), file.mid(1000, end - 1000));
    EXPECT_EQ(decodeOgg(path("cut.ogg")).size(), pcm.size());
}

TEST_F(EncodeTest, ConversionOnEncodeAndItsFallback) {
    const QByteArray pcm = makePcm(44100, 2, 16, 0.5);
    struct Case {
        int toRate, toChannels;
        int wantRate, wantChannels;
        bool keepsFlag;
    };
    const Case cases[] = {
        {22050, 1, 22050, 1, true},
        {0, 1, 44100, 2, false},  // no converter for rate 0: the input is encoded as it is
    };
    for (const Case& c : cases) {
        TOvOggVorbis ogg;
        ogg.SetConvertPCMOnEncode(true);
        ogg.SetEncodeToSampleRate(c.toRate);
        ogg.SetEncodeToChannels(c.toChannels);
        ASSERT_TRUE(ogg.PrepareEncode(path("conv.ogg")));
        // The flag stays on when a converter can be set up for the target and is switched off when
        // it can't.
        EXPECT_EQ(ogg.ConvertPCMOnEncode(), c.keepsFlag);
        // Feeds the input in 4096-byte blocks, the last one shorter.
        for (qint64 at = 0; at < pcm.size(); at += 4096)
            ogg.Encode(pcm.constData() + at, std::min<qint64>(4096, pcm.size() - at));
        ogg.Encode(nullptr, 0);
        ogg.FinishEncode();
        TOvOggVorbis dec;
        dec.SetConvertPCMOnDecode(false);
        ASSERT_TRUE(dec.PrepareDecode(path("conv.ogg")));
        EXPECT_EQ(dec.SampleRate(), c.wantRate);
        EXPECT_EQ(dec.Channels(), c.wantChannels);
        // Frames scale by the rate ratio: converting to 22050 Hz halves the count of 44100 Hz
        // input frames; the input frame is always 4 bytes here, whatever the target channel count.
        EXPECT_EQ(dec.TotalInPCMSamples(), pcm.size() / 4 * c.wantRate / 44100);
        dec.FinishDecode();
        QFile::remove(path("conv.ogg"));
    }
}

TEST_F(EncodeTest, RefusedSetUpFiresNothingAndManagedBitrateWorks) {
    TOvOggVorbis bad;
    // Zero channels must make PrepareEncode fail with no event and leave Encoding() false.
    bad.SetChannels(0);
    bool began = false;
    bad.OnEncodeBegin = [&](TOvOggVorbis&, qint64) { began = true; };
    EXPECT_FALSE(bad.PrepareEncode(path("bad.ogg")));
    EXPECT_FALSE(began);
    EXPECT_FALSE(bad.Encoding());

    const QByteArray pcm = makePcm(44100, 2, 16, 0.5);
    TOvOggVorbis managed;
    // Managed bitrate: the nominal value is expected to reach the stream, where the decoder reads
    // it back.
    managed.SetUseBitrate(true);
    managed.SetMaxBitrate(192000);
    managed.SetNominalBitrate(128000);
    managed.SetMinBitrate(64000);
    ASSERT_TRUE(managed.PrepareEncode(path("managed.ogg")));
    EXPECT_FALSE(managed.PrepareEncode(path("other.ogg")));  // one encode at a time
    managed.Encode(pcm.constData(), pcm.size());
    managed.Encode(nullptr, 0);
    managed.FinishEncode();
    TOvOggVorbis dec;
    ASSERT_TRUE(dec.PrepareDecode(path("managed.ogg")));
    EXPECT_EQ(dec.NominalBitrate(), 128000);
    EXPECT_EQ(dec.TotalInPCMSamples(), pcm.size() / 4);
    dec.FinishDecode();
}

TEST_F(EncodeTest, EveryChannelOfAMultichannelInputIsEncoded) {
    // Three channels: two tones and one silent channel, which must stay silent.
    const QByteArray stereo = makePcm(44100, 2, 16, 0.3);
    QByteArray pcm;
    // Appends two zero bytes, one silent 16-bit sample, after each 4-byte stereo frame, giving
    // 6-byte frames of three channels.
    for (qsizetype i = 0; i < stereo.size(); i += 4) pcm += stereo.mid(i, 4) + QByteArray(2, '\0');
    encodeOgg(path("three.ogg"), pcm, 44100, 3, 16);
    const QByteArray out = decodeOgg(path("three.ogg"));
    ASSERT_EQ(out.size(), pcm.size());
    const auto* s = reinterpret_cast<const qint16*>(out.constData());
    int loudest = 0;
    double energy0 = 0;
    for (qsizetype f = 0; f < out.size() / 6; ++f) {
        // Samples are interleaved, so the silent channel is at index 3 * f + 2 and the first tone
        // at 3 * f.
        loudest = std::max(loudest, std::abs(int(s[3 * f + 2])));
        energy0 += double(s[3 * f]) * s[3 * f];
    }
    EXPECT_LE(loudest, 64);
    // A mean square above 1e6 shows that channel 0 kept its tone and was not dropped or silenced.
    EXPECT_GT(energy0 / (out.size() / 6), 1e6);
}

TEST_F(EncodeTest, AFailedWriteEndsTheEncodeWithoutWritingMore) {
    const QByteArray pcm = makePcm(44100, 2, 16, 3.0, 7);
    writeFile(path("in.raw"), pcm);
    // Files may not grow past 20 kB for this test: writes beyond fail.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit drops to 20000 bytes; saved keeps the old limits so they can be put
    // back.
    limit.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    TOvOggVorbis ogg;
    ogg.SetCompression(1.0f);
    ogg.SetPCMSourceEndPos(pcm.size());
    ogg.SetFileName(path("full.ogg"));
    int ends = 0;
    ogg.OnEncodeEnd = [&](TOvOggVorbis&) { ++ends; };
    const bool ok = ogg.FileEncode(path("in.raw"));
    const qint64 sizeAfter = ByteStream::fileLength(path("full.ogg"));
    // Once a failed write has ended the encode, further Encode calls must leave the file alone.
    ogg.Encode(pcm.constData(), 4096);  // the encode is over: nothing happens
    const qint64 sizeLater = ByteStream::fileLength(path("full.ogg"));

    // The limit and the signal handler are restored before any check, so nothing after this point
    // runs under the 20 kB limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(ogg.Encoding());
    // After the failure the instance no longer holds an output stream.
    EXPECT_EQ(ogg.EncodeFileStream(), nullptr);
    EXPECT_LE(sizeAfter, 20000);
    EXPECT_EQ(sizeLater, sizeAfter);
    // FinishEncode after the failure still fires OnEncodeEnd, a second time.
    ogg.FinishEncode();
    EXPECT_EQ(ends, 2);
}

TEST_F(EncodeTest, PcmOperationsConvertAStreamThroughSmallBuffers) {
    const QByteArray in = makePcm(22050, 1, 8, 0.4);
    TOvOggVorbis ogg;
    // From 22050 Hz mono 8-bit to 44100 Hz stereo 16-bit, each source byte becomes 2 (rate) × 2
    // (channels) × 2 (bytes) = 8 target bytes.
    ASSERT_TRUE(ogg.PCMPrepare(22050, 1, 8, 44100, 2, 16));
    const qint64 total = ogg.PCMDstBufSize(in.size());
    EXPECT_EQ(total, in.size() * 2 * 4);
    // PCMSrcBufSize(1000) must give a source size whose converted size covers at least 1000 target
    // bytes.
    EXPECT_GE(ogg.PCMDstBufSize(ogg.PCMSrcBufSize(1000)), 1000);
    QByteArray out;
    char buf[3000];
    qint64 produced = 0;
    // Source pieces of 1000 bytes give up to 8000 target bytes each; what the
    // 3000-byte buffer can't take comes with the next calls.
    for (qsizetype at = 0; at < in.size(); at += 1000) {
        ASSERT_TRUE(ogg.PCMConvert(in.constData() + at, std::min<qsizetype>(1000, in.size() - at), sizeof buf,
                                   buf, &produced));
        EXPECT_LE(produced, qint64(sizeof buf));
        out.append(buf, produced);
    }
    // With the input used up, empty calls drain what the converter still holds until a call
    // produces nothing.
    do {
        ASSERT_TRUE(ogg.PCMConvert(nullptr, 0, sizeof buf, buf, &produced));  // the end of the stream
        out.append(buf, produced);
    } while (produced > 0);
    EXPECT_EQ(out.size(), total);
    ogg.PCMClose();
    // After PCMClose, converting must fail.
    EXPECT_FALSE(ogg.PCMConvert(in.constData(), 10, sizeof buf, buf));
}

}  // namespace
}  // namespace quillon::test
