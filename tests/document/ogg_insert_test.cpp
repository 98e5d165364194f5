// An insert into a compressed section, joined by MergeOggInsert: a section
// of the take's own set-up is joined page by page and decodes exactly as it
// did before the insert point and after the take; a section of any other
// set-up (rate, channels, encoder quality) is made anew in the meeting's
// format with all its audio; a section that can't be read fails the insert
// and leaves both files as they were. Checked by decoding.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "codec/ogg_reencode.h"
#include "codec/ogg_vorbis.h"
#include "document/insert_merge.h"
#include "document/working_files.h"
#include "platform/file_system.h"
#include "platform/progress.h"
#include "sound/pcm_converter.h"
#include "test_support.h"

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr int kRate = 22050;  // the meeting: 22,050 Hz, mono, quality 3

// A rising tone with a little noise, 16-bit, a different one per seed.
QByteArray makePcm(int rate, int channels, double seconds, unsigned seed) {
    const qint64 frames = qint64(rate * seconds);
    QByteArray out;
    quint32 noise = seed;
    for (qint64 f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 0.4 * std::sin(2 * M_PI * (200.0 + 40.0 * seed + 110.0 * c + 150.0 * t) * t) +
                             0.03 * (double(noise >> 8) / double(1u << 23) - 1.0);
            const auto s = qint16(std::lrint(v * 32767));
            out.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
        }
    }
    return out;
}

void encodeOgg(const QString& file, const QByteArray& pcm, int rate, int channels, float quality) {
    TOvOggVorbis codec;
    codec.SetSampleRate(rate);
    codec.SetChannels(channels);
    codec.SetBits(16);
    codec.SetCompression(quality);
    codec.SetSerial(1234567890);
    QFile::remove(file);
    ASSERT_TRUE(codec.PrepareEncode(file));
    codec.Encode(pcm.constData(), pcm.size());
    codec.Encode(nullptr, 0);
    codec.FinishEncode();
}

// A whole decode, 16-bit in the stream's own rate and channels.
QByteArray decodeOgg(const QString& file) {
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    codec.SetBits(16);
    try {
        if (!codec.PrepareDecode(file)) return {};
    } catch (const EInvalidFile&) {
        return {};
    }
    QByteArray all;
    std::vector<char> block(65536);
    for (qint64 n; (n = codec.Decode(block.data(), qint64(block.size()))) > 0;) all.append(block.data(), n);
    codec.FinishDecode();
    return all;
}

// 16-bit samples of a decode.
std::vector<qint16> samples(const QByteArray& pcm) {
    std::vector<qint16> s(std::size_t(pcm.size() / 2));
    std::memcpy(s.data(), pcm.constData(), s.size() * 2);
    return s;
}

// Frames at the start (and at the end) that two mono decodes share exactly.
qint64 commonPrefix(const std::vector<qint16>& a, const std::vector<qint16>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return qint64(n);
}
qint64 commonSuffix(const std::vector<qint16>& a, const std::vector<qint16>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    return qint64(n);
}

// The error of a against the reference b over [from, from + count) of both,
// relative to b's level: 0 is the same sound, 1 no likeness at all.
double relativeError(const std::vector<qint16>& a, qint64 aFrom, const std::vector<qint16>& b, qint64 bFrom,
                     qint64 count) {
    double diff = 0, level = 0;
    for (qint64 i = 0; i < count; ++i) {
        const double x = a[std::size_t(aFrom + i)], y = b[std::size_t(bFrom + i)];
        diff += (x - y) * (x - y);
        level += y * y;
    }
    return level > 0 ? std::sqrt(diff / level) : 1.0;
}

// A decode in the meeting's format, through the program's own converter.
std::vector<qint16> inMeetingFormat(const QByteArray& pcm, int rate, int channels) {
    if (rate == kRate && channels == 1) return samples(pcm);
    PcmConverter c;
    EXPECT_TRUE(c.open({rate, channels, 16}, {kRate, 1, 16}));
    std::vector<char> out;
    c.convert(pcm.constData(), pcm.size(), out);
    c.finish(out);
    return samples(QByteArray(out.data(), qsizetype(out.size())));
}

OggEncoding meeting() {
    OggEncoding e;
    e.sampleRate = kRate;
    e.channels = 1;
    e.qualityLevel = 3;
    return e;
}

struct StoredKind {
    const char* name;
    int rate, channels;
    float quality;
    bool sameSetUp;  // joined page by page
};

const StoredKind kKinds[] = {
    {"the take's set-up", kRate, 1, 0.3f, true},
    {"another quality", kRate, 1, 0.9f, false},
    {"another rate", 44100, 1, 0.3f, false},
    {"stereo", kRate, 2, 0.3f, false},
};

struct Point {
    const char* name;
    double at;  // fraction of the stored file's bytes
};
const Point kPoints[] = {{"at the start", 0.0}, {"in the middle", 0.5}, {"at the end", 1.0}};

struct OggInsertTest : ::testing::Test {
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString section() const { return path(WorkingFiles::sectionFileName(1)); }
    QString stored() const { return path(WorkingFiles::kInsert); }
    QTemporaryDir m_dir;
};

TEST_F(OggInsertTest, KeepsEverySampleOfTheSectionWhateverItsSetUp) {
    const QString takeSource = path(QStringLiteral("take.ogg"));
    encodeOgg(takeSource, makePcm(kRate, 1, 1.0, 7), kRate, 1, 0.3f);
    const std::vector<qint16> take = samples(decodeOgg(takeSource));
    for (const StoredKind& kind : kKinds) {
        for (const Point& point : kPoints) {
            SCOPED_TRACE(std::string(kind.name) + ", " + point.name);
            const QString storedSource = path(QStringLiteral("stored.ogg"));
            encodeOgg(storedSource, makePcm(kind.rate, kind.channels, 3.0, 3), kind.rate, kind.channels,
                      kind.quality);
            const QByteArray storedPcm = decodeOgg(storedSource);
            const std::vector<qint16> before = inMeetingFormat(storedPcm, kind.rate, kind.channels);
            // As the take's stop finds them: the take under the section's
            // name, the section as it was in the insert file.
            QFile::remove(section());
            QFile::remove(stored());
            ASSERT_TRUE(QFile::copy(takeSource, section()));
            ASSERT_TRUE(QFile::copy(storedSource, stored()));
            const qint64 insertPoint = qint64(point.at * double(FileSize(stored())));

            TOvOggVorbis codec;
            NoProgress none;
            const OggInsertResult r =
                MergeOggInsert(codec, section(), stored(), insertPoint, meeting(), none);
            ASSERT_TRUE(r.ok) << qPrintable(r.error);
            EXPECT_EQ(r.reencoded, !kind.sameSetUp);
            EXPECT_FALSE(QFile::exists(stored()));
            EXPECT_FALSE(QFile::exists(path(WorkingFiles::kMerge)));
            // Where the take ends in the joined file (made anew, its bytes
            // lie elsewhere than in the stored file).
            if (kind.sameSetUp) {
                EXPECT_GE(r.takeEnd, insertPoint);
            }
            EXPECT_GT(r.takeEnd, 0);
            EXPECT_LE(r.takeEnd, FileSize(section()));

            const auto headers = TOvOggVorbis::ReadStreamHeaders(section());
            ASSERT_TRUE(headers);
            EXPECT_EQ(headers->sampleRate, kRate);
            EXPECT_EQ(headers->channels, 1);
            const std::vector<qint16> after = samples(decodeOgg(section()));
            const double grown = double(qint64(after.size()) - qint64(before.size())) / kRate;
            const double takeSeconds = double(take.size()) / kRate;
            if (kind.sameSetUp) {
                // Every stored sample decodes as it did, before the take or
                // after it; the joints add a packet or two.
                EXPECT_GE(commonPrefix(after, before) + commonSuffix(after, before), qint64(before.size()));
                EXPECT_NEAR(grown, takeSeconds, 0.1);
            } else {
                // Made anew: exactly the section and the take, each sounding
                // as it did (a margin at the joints, where the sound jumps).
                EXPECT_NEAR(grown, takeSeconds, 0.002);
                const qint64 at = qint64(std::llround(
                    double(OggSampleAtRawOffset(storedSource, insertPoint)) * kRate / kind.rate));
                const qint64 takeAt = point.at == 1.0 ? qint64(before.size()) : at;
                const qint64 margin = 2048, n = qint64(take.size());
                const qint64 head = takeAt - margin, tail = qint64(before.size()) - takeAt - margin;
                if (head > 0) {
                    EXPECT_LT(relativeError(after, 0, before, 0, head), 0.35);
                }
                EXPECT_LT(relativeError(after, takeAt + margin, take, margin, n - 2 * margin), 0.35);
                if (tail > 0) {
                    EXPECT_LT(relativeError(after, qint64(after.size()) - tail, before,
                                            qint64(before.size()) - tail, tail),
                              0.35);
                }
            }
        }
    }
}

TEST_F(OggInsertTest, ASectionThatCantBeReadFailsTheInsertAndLeavesBothFiles) {
    const QString takeSource = path(QStringLiteral("take.ogg"));
    encodeOgg(takeSource, makePcm(kRate, 1, 1.0, 7), kRate, 1, 0.3f);
    const QByteArray takeBytes = readFile(takeSource);
    // A section of the take's set-up with bytes in the middle overwritten:
    // its headers read, but pages would be lost.
    encodeOgg(path(QStringLiteral("stored.ogg")), makePcm(kRate, 1, 3.0, 3), kRate, 1, 0.3f);
    QByteArray hurt = readFile(path(QStringLiteral("stored.ogg")));
    hurt.replace(hurt.size() * 6 / 10, 500, QByteArray(500, '\0'));
    writeFile(path(QStringLiteral("hurt.ogg")), hurt);
    ASSERT_TRUE(TOvOggVorbis::ReadStreamHeaders(path(QStringLiteral("hurt.ogg"))));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not Ogg at all", QByteArray(6000, 'x')},
        {"an Ogg capture pattern and noise", QByteArray("OggS") + QByteArray(6000, '\x5a')},
        {"cut off in its headers", takeBytes.left(60)},
        {"pages damaged in the middle", hurt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(section(), takeBytes);
        writeFile(stored(), c.bytes);
        const auto files = FolderSnapshot(m_dir.path());
        TOvOggVorbis codec;
        NoProgress none;
        OggInsertResult r;
        EXPECT_NO_THROW(r = MergeOggInsert(codec, section(), stored(), c.bytes.size() / 2, meeting(), none));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(FolderSnapshot(m_dir.path()), files) << "the take, the section and nothing else";
    }
}

}  // namespace
