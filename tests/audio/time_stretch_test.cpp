// Slow and fast play that keeps the pitch: the pitch and the length of
// stretched tones at every tape speed, normal speed untouched, the position
// mapping against where tone bursts come out, and speed changes and resets in
// the middle of a stream.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "audio/time_stretch.h"
#include "audio_test_support.h"

namespace quillon {
namespace {

const WaveFormat kMono8{44100, 1, 8};
const WaveFormat kStereo16{44100, 2, 16};

WaveFormat atRate(WaveFormat f, int rate) {
    f.sampleRate = rate;
    return f;
}

// Feeds in through s in pieces of piece bytes (cutting frames where the size
// says so), then finishes.
QByteArray stretch(TimeStretch& s, const QByteArray& in, qsizetype piece) {
    QByteArray out;
    for (qsizetype at = 0; at < in.size(); at += piece)
        EXPECT_TRUE(s.process(in.constData() + at, std::min(piece, in.size() - at), out));
    EXPECT_TRUE(s.finish(out));
    return out;
}

QByteArray silence(const WaveFormat& f, double seconds) {
    return QByteArray(std::llround(seconds * f.sampleRate) * f.blockAlign(),
                      f.bitsPerSample == 8 ? '\x80' : '\0');
}

// The first channel of a frame, -1..1.
double sampleAt(const QByteArray& pcm, const WaveFormat& f, qsizetype frame) {
    const char* p = pcm.constData() + frame * f.blockAlign();
    if (f.bitsPerSample == 8) return (static_cast<quint8>(*p) - 128) / 128.0;
    return qFromLittleEndian<qint16>(p) / 32768.0;
}

// Frames where a tone sets in: the first sample reaching half the tone's
// amplitude of 0.5 after at least 20 ms without one.
std::vector<qsizetype> onsets(const QByteArray& pcm, const WaveFormat& f) {
    std::vector<qsizetype> found;
    const qsizetype quiet = f.sampleRate / 50;
    qsizetype lastLoud = -quiet;
    for (qsizetype i = 0; i < pcm.size() / f.blockAlign(); ++i) {
        if (std::abs(sampleAt(pcm, f, i)) < 0.25) continue;
        if (i - lastLoud >= quiet) found.push_back(i);
        lastLoud = i;
    }
    return found;
}

double frameMs(qint64 bytes, const WaveFormat& f) {
    return 1000.0 * double(bytes) / f.bytesPerSecond();
}

TEST(TimeStretchTest, OpensOnlyFormatsAndSpeedsItCanStretch) {
    const struct {
        WaveFormat format;
        double speed;
        bool opens;
    } cases[] = {
        {kMono8, 1.0, true},
        {atRate(kStereo16, 11025), 0.6285, true},
        {kMono8, TimeStretch::kMinSpeed, true},
        {kStereo16, TimeStretch::kMaxSpeed, true},
        {kMono8, 0.49, false},
        {kMono8, 2.01, false},
        {kMono8, std::nan(""), false},
        {WaveFormat{44100, 1, 24}, 1.0, false},
        {WaveFormat{44100, 3, 16}, 1.0, false},
        {WaveFormat{0, 1, 8}, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.sampleRate << " Hz " << c.format.channels << " ch "
                                        << c.format.bitsPerSample << " bit at " << c.speed);
        TimeStretch s;
        EXPECT_EQ(s.open(c.format, c.speed), c.opens);
        EXPECT_EQ(s.isOpen(), c.opens);
        QByteArray out;
        EXPECT_EQ(s.process("\x80\x80\x80\x80", 4, out), c.opens);
    }
    TimeStretch s;
    ASSERT_TRUE(s.open(kMono8, 1.3716));
    EXPECT_FALSE(s.setSpeed(3.0));
    EXPECT_EQ(s.speed(), 1.3716);
}

TEST(TimeStretchTest, KeepsThePitchAtEveryTapeSpeed) {
    // The tape-speed table: four steps down and up from the cassette's rate.
    const struct {
        int rate;
        int step;
    } tapes[] = {{44100, 4096}, {11025, 1024}};
    const double seconds = 1.5;
    for (const auto& tape : tapes) {
        for (const WaveFormat& base : {kMono8, kStereo16}) {
            const WaveFormat f = atRate(base, tape.rate);
            const QByteArray tone = test::makeTone(f, 1000, seconds);
            for (int k = -4; k <= 4; ++k) {
                const double speed = double(tape.rate + k * tape.step) / tape.rate;
                SCOPED_TRACE(testing::Message()
                             << tape.rate << " Hz " << f.channels << " ch " << f.bitsPerSample << " bit at "
                             << tape.rate + k * tape.step << " Hz");
                TimeStretch s;
                ASSERT_TRUE(s.open(f, speed));
                const QByteArray out = stretch(s, tone, 12345);
                const test::ToneReport r = test::analyzeTone(out, f, 1000);
                ASSERT_TRUE(r.found);
                EXPECT_NEAR(r.hz, 1000, 10);
                EXPECT_NEAR(r.seconds, seconds / speed, 0.020);
                EXPECT_EQ(r.longestGapMs, 0);
                EXPECT_EQ(s.inputForOutput(out.size()), tone.size());
            }
        }
    }
}

TEST(TimeStretchTest, NormalSpeedIsByteIdentical) {
    for (const WaveFormat& f : {kMono8, kStereo16}) {
        SCOPED_TRACE(f.bitsPerSample);
        QByteArray noise(44100 * f.blockAlign(), Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char& c : noise) c = static_cast<char>(random.bounded(256));
        TimeStretch s;
        ASSERT_TRUE(s.open(f, 1.0));
        EXPECT_EQ(stretch(s, noise, 1001), noise);
        EXPECT_EQ(s.inputForOutput(4 * 1001), 4 * 1001);

        // Back to normal from fast play: what libsonic held comes out next,
        // unchanged, and all that follows.
        s.reset();
        ASSERT_TRUE(s.setSpeed(1.3716));
        QByteArray out;
        const qsizetype half = noise.size() / 2;
        ASSERT_TRUE(s.process(noise.constData(), half, out));
        const qsizetype stretched = out.size();
        const qint64 held = half - s.inputForOutput(out.size());
        ASSERT_GT(held, 0);
        ASSERT_TRUE(s.setSpeed(1.0));
        ASSERT_TRUE(s.process(noise.constData() + half, noise.size() - half, out));
        EXPECT_EQ(out.mid(stretched), noise.mid(half - held));
        EXPECT_EQ(s.inputForOutput(out.size()), noise.size());
    }
}

TEST(TimeStretchTest, PositionFollowsTheAudioAcrossSpeedChanges) {
    // Bursts of tone with silence between them, fed in blocks at changing
    // speeds; where each burst comes out must map back to where it went in.
    const double speeds[] = {1.3716, 0.6285, 1.1858, 1.0, 0.8143, 1.2787, 0.7214, 1.0929};
    for (const WaveFormat& f : {kMono8, atRate(kStereo16, 11025)}) {
        SCOPED_TRACE(testing::Message() << f.sampleRate << " Hz " << f.bitsPerSample << " bit");
        QByteArray in;
        for (int k = 0; k < 12; ++k) in += test::makeTone(f, 1000, 0.25) + silence(f, 0.06);
        TimeStretch s;
        ASSERT_TRUE(s.open(f, speeds[0]));
        QByteArray out;
        const qsizetype block = f.bytesPerSecond() * 23 / 100;
        for (qsizetype at = 0, n = 0; at < in.size(); at += block, ++n) {
            ASSERT_TRUE(s.setSpeed(speeds[n % std::size(speeds)]));
            ASSERT_TRUE(s.process(in.constData() + at, std::min(block, in.size() - at), out));
            EXPECT_EQ(s.inputBytes(), std::min(at + block, in.size()) / f.blockAlign() * f.blockAlign());
            EXPECT_EQ(s.outputBytes(), out.size());
        }
        ASSERT_TRUE(s.finish(out));

        // Every output frame, in order: never backwards, all input at the end.
        std::vector<qint64> mapped;
        for (qint64 frame = 0; frame <= out.size() / f.blockAlign(); ++frame) {
            mapped.push_back(s.inputForOutput(frame * f.blockAlign()));
            ASSERT_TRUE(mapped.size() < 2 || mapped.back() >= mapped[mapped.size() - 2]) << frame;
            ASSERT_EQ(mapped.back() % f.blockAlign(), 0);
        }
        EXPECT_EQ(mapped.front(), 0);
        EXPECT_EQ(mapped.back(), in.size());

        const std::vector<qsizetype> went = onsets(in, f), came = onsets(out, f);
        ASSERT_EQ(went.size(), 12u);
        ASSERT_EQ(came.size(), went.size());
        for (size_t k = 0; k < went.size(); ++k)
            EXPECT_NEAR(frameMs(mapped[came[k]], f), frameMs(went[k] * f.blockAlign(), f), 5.0)
                << "burst " << k;
    }
}

TEST(TimeStretchTest, SpeedChangesKeepTheToneContinuous) {
    const struct {
        double from, to;
    } changes[] = {{0.6285, 1.3716}, {1.3716, 0.6285}, {1.2787, 1.0}, {1.0, 0.8143}};
    for (const WaveFormat& f : {kMono8, atRate(kStereo16, 11025)}) {
        const QByteArray tone = test::makeTone(f, 1000, 2.0);
        for (const auto& c : changes) {
            SCOPED_TRACE(testing::Message() << f.sampleRate << " Hz from " << c.from << " to " << c.to);
            TimeStretch s;
            ASSERT_TRUE(s.open(f, c.from));
            QByteArray out;
            const qsizetype half = tone.size() / 2 + 3 * f.blockAlign();
            ASSERT_TRUE(s.process(tone.constData(), half, out));
            const qsizetype changedAt = out.size();
            ASSERT_TRUE(s.setSpeed(c.to));
            ASSERT_TRUE(s.process(tone.constData() + half, tone.size() - half, out));
            ASSERT_TRUE(s.finish(out));
            const test::ToneReport r = test::analyzeTone(out, f, 1000);
            ASSERT_TRUE(r.found);
            EXPECT_NEAR(r.hz, 1000, 10);
            EXPECT_EQ(r.longestGapMs, 0);
            // Each speed shifts the tone's phase steadily by its own tiny
            // amount, so steps show against a straight line only near the
            // change: 80 ms either side. Even 3 frames lost there show.
            const qsizetype span = f.sampleRate * 80 / 1000 * f.blockAlign();
            const test::ToneReport near = test::analyzeTone(out.mid(changedAt - span, 2 * span), f, 1000);
            ASSERT_TRUE(near.found);
            EXPECT_LT(near.phaseJump, 0.2);
        }
    }
}

TEST(TimeStretchTest, ResetDropsWhatIsHeldAndStartsAtZero) {
    for (const WaveFormat& f : {kMono8, kStereo16}) {
        SCOPED_TRACE(f.bitsPerSample);
        TimeStretch s;
        ASSERT_TRUE(s.open(f, 0.7214));
        QByteArray out;
        const QByteArray tone = test::makeTone(f, 1000, 0.3);
        ASSERT_TRUE(s.process(tone.constData(), tone.size() - 1, out));
        ASSERT_LT(s.inputForOutput(out.size()), tone.size() - f.blockAlign());  // libsonic holds some

        s.reset();
        EXPECT_EQ(s.inputBytes(), 0);
        EXPECT_EQ(s.outputBytes(), 0);
        EXPECT_EQ(s.inputForOutput(0), 0);
        const QByteArray quiet = silence(f, 0.3);
        out = stretch(s, quiet, 4000);
        EXPECT_EQ(out, QByteArray(out.size(), quiet.front()));  // nothing of the tone
        EXPECT_NEAR(frameMs(out.size(), f), 300 / 0.7214, 1.0);
        EXPECT_EQ(s.inputForOutput(out.size()), quiet.size());
    }
}

}  // namespace
}  // namespace quillon
