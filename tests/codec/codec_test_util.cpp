/*
 * Builds the inputs and checks that the codec tests share. makePcm makes seeded synthetic PCM,
 * which is the usual input to writeWav (a WAV through WavWriter, optionally with an extra chunk
 * after the audio) and to encodeOgg (an Ogg Vorbis file through TOvOggVorbis). wavData, decodeOgg
 * and decodeWithOggdec turn results back into PCM bytes for comparison, and oggPages lists a
 * file's page headers. runTool runs an external program such as oggdec. A failed ASSERT inside
 * these void helpers returns only from the helper and the calling test carries on.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"

#include <QFile>
#include <QProcess>
#include <cmath>
#include <cstring>
#include <random>

#include "sound/wav_file.h"
#include "test_support.h"

namespace quillon::test {

// The frame count is rate × seconds truncated; for example 22050 × 2.3 gives 50715 frames. The
// value 16 for bits writes two bytes per sample, and any other value writes one.
QByteArray makePcm(int rate, int channels, int bits, double seconds, unsigned seed) {
    const qint64 frames = static_cast<qint64>(rate * seconds);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(frames * channels * bits / 8));
    // A fixed seed gives the same bytes on every run, so outputs can be compared across encoders
    // and decoders.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    for (qint64 f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        for (int c = 0; c < channels; ++c) {
            // Channel c starts at 220 + 110 c Hz, and the phase term (f0 + 150 t) t makes the
            // pitch rise by 300 Hz per second. A peak of 0.4 plus noise of at most 0.03 stays
            // under full scale, so neither conversion below clips.
            const double v = 0.4 * std::sin(2 * M_PI * (220.0 + 110.0 * c + 150.0 * t) * t) + noise(rng);
            if (bits == 16) {
                // Signed 16-bit samples are written low byte first.
                const auto s = static_cast<qint16>(std::lrint(v * 32767));
                out.append(static_cast<char>(s & 0xff));
                out.append(static_cast<char>((s >> 8) & 0xff));
            } else {
                // Any width other than 16 is written as unsigned 8-bit, with silence at 128.
                out.append(static_cast<char>(std::lrint(v * 127) + 128));
            }
        }
    }
    return out;
}

void writeWav(const QString& path, int rate, int channels, int bits, const QByteArray& pcm,
              const QByteArray& trailingChunk) {
    WavWriter w;
    ASSERT_TRUE(w.create(path, RiffFormat::pcm(rate, channels, bits)));
    ASSERT_TRUE(w.write(pcm.constData(), pcm.size()));
    ASSERT_TRUE(w.finish());
    if (!trailingChunk.isEmpty()) {
        // Append a chunk after "data" and grow the RIFF size to cover it.
        QByteArray file = readFile(path);
        file += trailingChunk;
        // The RIFF size field at bytes 4–7 counts everything after itself, hence the file length
        // minus 8, stored little-endian.
        const quint32 riff = static_cast<quint32>(file.size() - 8);
        for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>(riff >> (8 * i));
        writeFile(path, file);
    }
}

QByteArray wavData(const QString& path) {
    WaveChunks chunks;
    if (!ReadWaveChunks(path, &chunks)) return {};
    return readFile(path).mid(chunks.dataOffset, chunks.dataSize);
}

void encodeOgg(const QString& oggPath, const QByteArray& pcm, int rate, int channels, int bits, float quality,
               qint32 serial) {
    // The encoder reads from a file, so the PCM goes to a sibling .raw file first and is removed
    // after a successful encode.
    const QString raw = oggPath + QStringLiteral(".raw");
    writeFile(raw, pcm);
    TOvOggVorbis ogg;
    ogg.SetSampleRate(rate);
    ogg.SetChannels(channels);
    ogg.SetBits(bits);
    ogg.SetCompression(quality);
    ogg.SetSerial(serial);
    ogg.SetPCMSourceStartPos(0);
    ogg.SetPCMSourceEndPos(pcm.size());
    ogg.SetFileName(oggPath);
    ogg.SetEncOffset(0);
    ASSERT_TRUE(ogg.FileEncode(raw));
    QFile::remove(raw);
}

QByteArray decodeOgg(const QString& oggPath, int bits) {
    TOvOggVorbis ogg;
    // With conversion off the decoder keeps the stream's own rate and channels; only the sample
    // width comes from bits.
    ogg.SetConvertPCMOnDecode(false);
    ogg.SetBits(bits);
    if (!ogg.PrepareDecode(oggPath)) return {};
    QByteArray all;
    std::vector<char> buf(65536);
    // The loop ends when Decode returns zero or less, so an error mid-stream still yields the
    // audio decoded before it.
    qint64 n;
    while ((n = ogg.Decode(buf.data(), static_cast<qint64>(buf.size()))) > 0) all.append(buf.data(), n);
    ogg.FinishDecode();
    return all;
}

// Walks headers from offset 0 until fewer than 27 bytes remain or a page lacks "OggS", so garbage
// between pages ends the list.
std::vector<PageInfo> oggPages(const QByteArray& file) {
    std::vector<PageInfo> pages;
    const auto* d = reinterpret_cast<const unsigned char*>(file.constData());
    qint64 at = 0;
    while (at + 27 <= file.size() && std::memcmp(d + at, "OggS", 4) == 0) {
        PageInfo p{};
        p.offset = at;
        // Header type byte: bit 0 marks a continued packet, bit 1 the beginning of the stream and
        // bit 2 its end.
        p.continued = d[at + 5] & 1;
        p.bos = d[at + 5] & 2;
        p.eos = d[at + 5] & 4;
        quint64 g = 0;
        // The granule position is stored little-endian in bytes 6–13, so the loop builds it from
        // the high byte down.
        for (int i = 7; i >= 0; --i) g = (g << 8) | d[at + 6 + i];
        p.granule = static_cast<qint64>(g);
        p.serial = quint32(d[at + 14]) | quint32(d[at + 15]) << 8 | quint32(d[at + 16]) << 16 |
                   quint32(d[at + 17]) << 24;
        const int segs = d[at + 26];
        qint64 body = 0;
        for (int i = 0; i < segs; ++i) {
            body += d[at + 27 + i];
            // Each lacing value below 255 closes a packet, which makes this the number of packets
            // ending on the page.
            if (d[at + 27 + i] < 255) ++p.packetsEnding;
        }
        pages.push_back(p);
        // The next page follows the 27-byte header, the segment table and the body whose size is
        // the sum of the lacing values.
        at += 27 + segs + body;
    }
    return pages;
}

ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    // After a two-minute timeout, or when the program cannot start, the result keeps exitCode -1
    // and empty output.
    if (!p.waitForFinished(120000)) return r;
    r.output = QString::fromLocal8Bit(p.readAll());
    // A crash also reports -1, so only a normal exit gives the program's own code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QByteArray decodeWithOggdec(const QString& oggPath, const QString& scratchDir, int bits) {
    const QString wav = scratchDir + QStringLiteral("/oggdec-out.wav");
    // Removes any leftover output so that a file from an earlier run cannot pass as this run's
    // result.
    QFile::remove(wav);
    const ToolRun r =
        runTool(QStringLiteral("oggdec"),
                {QStringLiteral("-Q"), QStringLiteral("-b"), QString::number(bits), QStringLiteral("-s"),
                 QString::number(bits == 8 ? 0 : 1), QStringLiteral("-o"), wav, oggPath});
    // A non-zero or -1 exit gives empty bytes, and so does a WAV whose chunks cannot be read.
    if (r.exitCode != 0) return {};
    return wavData(wav);
}

}  // namespace quillon::test
