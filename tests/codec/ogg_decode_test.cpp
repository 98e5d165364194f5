// Decoding: the open count, reads, conversion, destinations and positions.

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "codec/ogg_vorbis.h"
#include "codec_test_util.h"
#include "test_support.h"

namespace quillon::test {
namespace {

class DecodeTest : public TempDirTest {
protected:
    // Builds 1.5 s of 44100 Hz stereo 16-bit PCM, which is 66150 frames or 264600 bytes. It
    // encodes that to s.ogg and keeps the helper's decode as the reference. The assert requires
    // the reference to be exactly as long as the input, so later tests can size expectations from
    // m_pcm and compare bytes against m_decoded.
    void SetUp() override {
        m_pcm = makePcm(44100, 2, 16, 1.5);
        encodeOgg(path("s.ogg"), m_pcm, 44100, 2, 16);
        m_decoded = decodeOgg(path("s.ogg"));
        ASSERT_EQ(m_decoded.size(), m_pcm.size());
    }
    // Calls Decode with a fixed request size until it returns 0 at the end or -1 on a closed
    // instance, and joins every piece into one array.
    QByteArray readAll(TOvOggVorbis& ogg, qint64 piece) {
        QByteArray all;
        std::vector<char> buf(static_cast<size_t>(piece));
        qint64 n;
        while ((n = ogg.Decode(buf.data(), piece)) > 0) all.append(buf.data(), n);
        return all;
    }
    QByteArray m_pcm;
    QByteArray m_decoded;  // stereo 16-bit, the stream's own format
};

// PrepareDecode keeps a nesting count. Only the first call opens a file, but each call fires
// OnDecodeBegin with the decoded size. Each FinishDecode fires OnDecodeEnd, even a surplus call
// made after the count has reached zero.
TEST_F(DecodeTest, PrepareDecodeNestsByCount) {
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    int begins = 0, ends = 0;
    ogg.OnDecodeBegin = [&](TOvOggVorbis&, qint64 size) {
        ++begins;
        EXPECT_EQ(size, m_decoded.size());
    };
    ogg.OnDecodeEnd = [&](TOvOggVorbis&) { ++ends; };
    ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
    ASSERT_TRUE(ogg.PrepareDecode(path("other.ogg")));  // only counted, not opened
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ogg.FileName(), path("s.ogg"));
    // Inner finish: the count drops from two to one, so the stream stays open and still decodes
    // from the start.
    ogg.FinishDecode();
    EXPECT_TRUE(ogg.Decoding());
    EXPECT_EQ(readAll(ogg, 4096), m_decoded);
    ogg.FinishDecode();
    EXPECT_FALSE(ogg.Decoding());
    ogg.FinishDecode();
    EXPECT_FALSE(ogg.Decoding());
    EXPECT_EQ(ends, 3);
}

// Before PrepareDecode, Decode returns -1, jumps fail and every position or total reads zero.
TEST_F(DecodeTest, AClosedInstanceDeliversNothing) {
    TOvOggVorbis ogg;
    char buf[64];
    EXPECT_EQ(ogg.Decode(buf, sizeof buf), -1);
    EXPECT_FALSE(ogg.JumpInPCMSamples(10));
    EXPECT_FALSE(ogg.JumpInRawBytes(10));
    EXPECT_FALSE(ogg.JumpInSeconds(0.1));
    EXPECT_EQ(ogg.TellInPCMSamples(), 0);
    EXPECT_EQ(ogg.TotalInRawBytes(), 0);
    EXPECT_EQ(ogg.TotalInSeconds(), 0.0);
}

TEST_F(DecodeTest, ReadingPastTheEnd) {
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    // With conversion off, PrepareDecode overwrites this setting with the stream's own channel
    // count.
    ogg.SetChannels(1);  // replaced by the stream's own count
    ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
    EXPECT_EQ(ogg.Channels(), 2);
    EXPECT_EQ(ogg.SampleRate(), 44100);
    std::vector<char> buf(m_decoded.size() + 1000);
    EXPECT_EQ(ogg.Decode(buf.data(), 1000), 1000);
    EXPECT_FALSE(ogg.EndOfStream());
    // Asking for more than remains returns only the remaining bytes and sets EndOfStream.
    EXPECT_EQ(ogg.Decode(buf.data() + 1000, m_decoded.size()), m_decoded.size() - 1000);
    EXPECT_TRUE(ogg.EndOfStream());
    EXPECT_EQ(QByteArray(buf.data(), m_decoded.size()), m_decoded);
    // Once the stream has ended, further reads return 0. Progress equals the total bytes
    // delivered.
    EXPECT_EQ(ogg.Decode(buf.data(), 1000), 0);
    EXPECT_EQ(ogg.Progress(), m_decoded.size());
    ogg.FinishDecode();
}

TEST_F(DecodeTest, ReadsOfAnyLengthDeliverTheSameBytes) {
    // Three channels: 6 bytes a frame, which 4096-byte pieces don't divide.
    QByteArray pcm3;
    const QByteArray mono = makePcm(22050, 1, 16, 0.6);
    // Copies each 2-byte mono sample into all three channels of a frame.
    for (qsizetype i = 0; i < mono.size(); i += 2) pcm3 += mono.mid(i, 2).repeated(3);
    encodeOgg(path("three.ogg"), pcm3, 22050, 3, 16);
    const QByteArray whole = decodeOgg(path("three.ogg"));
    ASSERT_EQ(whole.size(), pcm3.size());
    // None of these sizes is a multiple of 6, for example 4096 mod 6 = 4. Decode must hand out
    // partial frames and carry the remainder into the next call without losing or repeating bytes.
    for (qint64 piece : {1, 7, 4095, 4096}) {
        TOvOggVorbis ogg;
        ogg.SetConvertPCMOnDecode(false);
        ASSERT_TRUE(ogg.PrepareDecode(path("three.ogg")));
        EXPECT_EQ(readAll(ogg, piece), whole) << piece;
        ogg.FinishDecode();
    }
    // DecodeToFile fails on a missing destination, so an empty file is created first.
    writeFile(path("three.raw"), {});
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    // DecodeToFile opens the stream named by SetFileName; no PrepareDecode call is needed.
    ogg.SetFileName(path("three.ogg"));
    ASSERT_TRUE(ogg.DecodeToFile(path("three.raw")));
    EXPECT_EQ(readFile(path("three.raw")), whole);
}

TEST_F(DecodeTest, ConversionOnDecode) {
    struct Case {
        int rate, channels, bits;
    };
    const Case cases[] = {{44100, 1, 16}, {22050, 1, 16}, {48000, 2, 8}};
    for (const Case& c : cases) {
        TOvOggVorbis ogg;
        ogg.SetSampleRate(c.rate);
        ogg.SetChannels(c.channels);
        ogg.SetBits(c.bits);
        ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
        // Conversion is on by default, so the rate, channel and bit settings made above apply.
        EXPECT_TRUE(ogg.ConvertPCMOnDecode());
        // Converts source frames to frames at the target rate, rounding half up, since 22050 is
        // half of 44100. For example, 48000 Hz gives (66150*48000+22050)/44100 = 72000 frames. As
        // stereo 8-bit, that is 144000 bytes.
        const qint64 frames = (m_pcm.size() / 4 * c.rate + 22050) / 44100;
        // Size reports the converted length as soon as PrepareDecode returns.
        EXPECT_EQ(ogg.Size(), frames * c.channels * c.bits / 8);
        const QByteArray out = readAll(ogg, 4096);
        EXPECT_EQ(out.size(), ogg.Size()) << c.rate;
        ogg.FinishDecode();
        if (c.rate == 44100 && c.channels == 1 && c.bits == 16) {
            // Same rate: each mono sample is the rounded mean of the two channels.
            const auto* st = reinterpret_cast<const qint16*>(m_decoded.constData());
            const auto* mo = reinterpret_cast<const qint16*>(out.constData());
            for (qsizetype i = 0; i < out.size() / 2; ++i)
                ASSERT_NEAR(mo[i], (st[2 * i] + st[2 * i + 1]) / 2.0, 1.0) << i;
        }
    }
}

// A balanced inner FinishDecode must not reset the conversion settings of the still-open outer
// decode.
TEST_F(DecodeTest, AnInnerFinishKeepsTheConversion) {
    TOvOggVorbis ogg;
    ogg.SetChannels(1);
    ogg.SetSampleRate(44100);
    ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
    ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
    ogg.FinishDecode();
    // Same rate and bits with one channel instead of two halves the byte count.
    EXPECT_EQ(readAll(ogg, 4096).size(), m_decoded.size() / 2);
    EXPECT_TRUE(ogg.ConvertPCMOnDecode());
    ogg.FinishDecode();
}

TEST_F(DecodeTest, DecodeToFileAppendsOrWritesInPlace) {
    const QByteArray before(100, 'x');
    writeFile(path("dest.raw"), before);
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    ogg.SetFileName(path("s.ogg"));
    // A position of -1 appends at the destination's end. Afterwards the property reports the
    // offset where writing began, here 100.
    ogg.SetPCMDestinationPosition(-1);
    ASSERT_TRUE(ogg.DecodeToFile(path("dest.raw")));
    EXPECT_EQ(ogg.PCMDestinationPosition(), 100);
    EXPECT_EQ(readFile(path("dest.raw")), before + m_decoded);

    // Writing at offset 10 overwrites the bytes in place and leaves whatever lies past the written
    // span.
    ogg.SetPCMDestinationPosition(10);
    ASSERT_TRUE(ogg.DecodeToFile(path("dest.raw")));
    EXPECT_EQ(readFile(path("dest.raw")),
              before.left(10) + m_decoded + (before + m_decoded).mid(10 + m_decoded.size()));

    // A missing destination fails and leaves no decode open.
    EXPECT_FALSE(ogg.DecodeToFile(path("missing.raw")));
    EXPECT_FALSE(ogg.Decoding());
}

TEST_F(DecodeTest, DecodeToWavAndWavInfo) {
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    // Even with conversion off, the WAV comes out 8-bit, while the rate and channel count stay the
    // stream's.
    ogg.SetBits(8);
    ogg.SetFileName(path("s.ogg"));
    ASSERT_TRUE(ogg.DecodeToWav(path("out.wav")));
    qint32 rate = 0, bits = 0, channels = 0;
    ASSERT_TRUE(TOvOggVorbis::WavInfo(path("out.wav"), rate, bits, channels));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(wavData(path("out.wav")), decodeOgg(path("s.ogg"), 8));
    // WavInfo returns false for a file without a WAV header.
    EXPECT_FALSE(TOvOggVorbis::WavInfo(path("s.ogg"), rate, bits, channels));
}

TEST_F(DecodeTest, AFileThatIsNotOggVorbisRaisesEInvalidFile) {
    writeWav(path("a.wav"), 8000, 1, 16, makePcm(8000, 1, 16, 0.1));
    // A WAV file and a missing file are rejected the same way. PrepareDecode throws before
    // OnDecodeBegin fires, so the instance stays invalid and not decoding. Time on the same name
    // throws as well.
    for (const QString& name : {path("a.wav"), path("missing.ogg")}) {
        TOvOggVorbis ogg;
        bool began = false;
        ogg.OnDecodeBegin = [&](TOvOggVorbis&, qint64) { began = true; };
        try {
            ogg.PrepareDecode(name);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidFile& e) {
            EXPECT_EQ(e.Message(), "File " + name + " is not valid Ogg Vorbis file");
        }
        EXPECT_FALSE(ogg.Valid());
        EXPECT_FALSE(began);
        EXPECT_FALSE(ogg.Decoding());
        ogg.SetFileName(name);
        EXPECT_THROW(ogg.Time(), EInvalidFile);
    }
}

TEST_F(DecodeTest, PositionsInEveryUnit) {
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
    EXPECT_EQ(ogg.TellInSeconds(), 0.0);
    // Samples count frames: one stereo 16-bit sample here is 4 bytes.
    EXPECT_EQ(ogg.TotalInPCMSamples(), m_pcm.size() / 4);
    EXPECT_EQ(ogg.TotalInPCMBytes(), m_pcm.size());
    EXPECT_GT(ogg.TotalInRawBytes(), QFile(path("s.ogg")).size() / 2);  // vorbisfile leaves out the headers
    EXPECT_LE(ogg.TotalInRawBytes(), QFile(path("s.ogg")).size());
    EXPECT_DOUBLE_EQ(ogg.TotalInSeconds(), 1.5);

    std::vector<char> buf(4000);
    ASSERT_TRUE(ogg.JumpInPCMSamples(12345));
    // 4000 bytes are 1000 frames, so the position advances from 12345 to 13345.
    ASSERT_EQ(ogg.Decode(buf.data(), 4000), 4000);
    EXPECT_EQ(QByteArray(buf.data(), 4000), m_decoded.mid(12345 * 4, 4000));
    EXPECT_EQ(ogg.TellInPCMSamples(), 12345 + 1000);
    EXPECT_EQ(ogg.TellInPCMBytes(), (12345 + 1000) * 4);

    // A byte jump rounds down to a whole frame: 160007 bytes lands on frame 40001.
    ASSERT_TRUE(ogg.JumpInPCMBytes(40001 * 4 + 3));
    EXPECT_EQ(ogg.TellInPCMSamples(), 40001);
    ASSERT_TRUE(ogg.JumpInSeconds(1.0));
    EXPECT_EQ(ogg.TellInPCMSamples(), 44100);
    EXPECT_DOUBLE_EQ(ogg.TellInSeconds(), 1.0);

    // A raw jump lands on a page; decoding goes on from the sample there.
    const qint64 raw = ogg.TotalInRawBytes() / 2;
    ASSERT_TRUE(ogg.JumpInRawBytes(raw));
    const qint64 at = ogg.TellInPCMSamples();
    EXPECT_GT(at, 0);
    // The raw jump lands on a page boundary near the request, hence the slack of 8192 bytes.
    EXPECT_LE(ogg.TellInRawBytes(), raw + 8192);
    ASSERT_EQ(ogg.Decode(buf.data(), 4000), 4000);
    EXPECT_EQ(QByteArray(buf.data(), 4000), m_decoded.mid(at * 4, 4000));
    // 264600 samples lies beyond the 66150 in the stream, so the jump is refused.
    EXPECT_FALSE(ogg.JumpInPCMSamples(m_pcm.size()));
    ogg.FinishDecode();
}

TEST_F(DecodeTest, AJumpAfterTheEndDecodesAgain) {
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    ASSERT_TRUE(ogg.PrepareDecode(path("s.ogg")));
    EXPECT_EQ(readAll(ogg, 65536), m_decoded);
    EXPECT_TRUE(ogg.EndOfStream());
    // A successful jump clears EndOfStream. Decoding resumes at frame 1000, which is byte 4000.
    ASSERT_TRUE(ogg.JumpInPCMSamples(1000));
    EXPECT_FALSE(ogg.EndOfStream());
    EXPECT_EQ(readAll(ogg, 65536), m_decoded.mid(4000));
    ogg.FinishDecode();
}

TEST_F(DecodeTest, TimeCountsTheFirstStreamOnly) {
    encodeOgg(path("one.ogg"), makePcm(22050, 1, 16, 1.0), 22050, 1, 16);
    encodeOgg(path("two.ogg"), makePcm(22050, 1, 16, 2.0, 3), 22050, 1, 16, 0.3f, 42);
    writeFile(path("chain.ogg"), readFile(path("one.ogg")) + readFile(path("two.ogg")));
    TOvOggVorbis ogg;
    ogg.SetFileName(path("chain.ogg"));
    // Time reads the 1 s length of the first chained stream in whole seconds, without starting a
    // decode. TotalInSeconds, once the file is open, spans both streams.
    EXPECT_EQ(ogg.Time(), 1);
    EXPECT_FALSE(ogg.Decoding());
    ASSERT_TRUE(ogg.PrepareDecode(path("chain.ogg")));
    EXPECT_DOUBLE_EQ(ogg.TotalInSeconds(), 3.0);
    EXPECT_EQ(ogg.Time(), 1);
    ogg.FinishDecode();
}

}  // namespace
}  // namespace quillon::test
