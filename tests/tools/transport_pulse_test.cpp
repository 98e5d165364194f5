// qlntool record and play - the program's controller and transport - on the
// real devices of a sound server: a tone played into the null sink is
// recorded into a section whole, and a section of a tone is heard whole
// through the sink's monitor at every speed. Runs inside scripts/with-pulse.
//
// Children are started with test::ChildProcess rather than QProcess, whose
// vfork-style start ThreadSanitizer cannot follow.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "audio_test_support.h"
#include "codec/ogg_vorbis.h"
#include "document/meeting_file_reader.h"
#include "sound/pulse_wave_device.h"
#include "sound/wave_loops.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::runFor;
using test::runUntil;

constexpr double kHz = 1000;

QString qlntool() {
    return QStringLiteral(QUILLON_BIN_DIR "/qlntool");
}

class TransportOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test environment selects the simulated devices; the qlntool
        // these tests start uses the real ones, and settings of its own.
        qputenv("QUILLON_AUDIO", "real");
        s_config = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_config->path()));
        test::ensureApp();
    }
    static void TearDownTestSuite() {
        delete s_config;
        s_config = nullptr;
    }
    void SetUp() override {
        QList<AudioDeviceInfo> inputs, outputs;
        ASSERT_TRUE(PulseDeviceLists(&inputs, &outputs))
            << "no sound server: run these tests through scripts/with-pulse";
        ASSERT_FALSE(inputs.isEmpty());
        ASSERT_FALSE(outputs.isEmpty());
    }

    // Runs qlntool to its end while the event loop turns (the test's own
    // devices keep playing or capturing meanwhile); its standard output goes
    // to out when given.
    static void runQlntool(const QStringList& args, int timeoutMs, QByteArray* out = nullptr) {
        test::ChildProcess p;
        ASSERT_TRUE(p.start(qlntool(), args));
        ASSERT_TRUE(runUntil([&] { return p.finished(); }, timeoutMs)) << "qlntool did not end";
        ASSERT_EQ(p.exitCode(), 0) << p.standardError().constData();
        if (out) *out = p.standardOutput();
    }

    QTemporaryDir dir;

private:
    static inline QTemporaryDir* s_config = nullptr;
};

// The audio of the first section of a saved meeting, as PCM: an
// uncompressed cassette's bytes, or a compressed one's stream decoded.
struct SectionAudio {
    WaveFormat format;
    QByteArray pcm;
    double seconds() const { return double(pcm.size()) / format.bytesPerSecond(); }
};

std::optional<SectionAudio> firstSectionAudio(const QString& meeting, const QString& scratch) {
    QString error;
    const std::optional<MeetingFileContents> contents = ReadMeetingFile(meeting, &error);
    EXPECT_TRUE(contents && contents->table) << qPrintable(error);
    if (!contents || !contents->table || contents->table->records.empty()) return std::nullopt;
    const SectionRecord& r = contents->table->records.front();
    QFile file(meeting);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(r.start)) return std::nullopt;
    const QByteArray bytes = file.read(r.end - r.start);
    SectionAudio out;
    if (contents->kind == MeetingKind::Pcm) {
        const CassetteFormat f = ReadFormatWord(contents->table->formatWord, 3);
        out.format = WaveFormat{f.sampleRate, f.channels, f.bitsPerSample};
        out.pcm = bytes;
        return out;
    }
    test::writeFile(scratch, bytes);
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    codec.SetBits(16);
    if (!codec.PrepareDecode(scratch)) return std::nullopt;
    out.format = WaveFormat{static_cast<int>(codec.SampleRate()), static_cast<int>(codec.Channels()), 16};
    std::vector<char> buffer(65536);
    for (qint64 n; (n = codec.Decode(buffer.data(), static_cast<qint64>(buffer.size()))) > 0;)
        out.pcm.append(buffer.data(), n);
    codec.FinishDecode();
    return out;
}

// A tone plays into the null sink from before the take until after it; the
// section holds it from its first byte to its last, without a gap or a
// dropped block.
TEST_F(TransportOnPulse, RecordTakesWhatIsPlayedWhole) {
    struct Case {
        const char* name;
        QStringList format;
    };
    const Case cases[] = {
        {"pcm 16-bit", {QStringLiteral("--bits"), QStringLiteral("16")}},
        {"pcm 8-bit", {QStringLiteral("--bits"), QStringLiteral("8")}},
        {"ogg vorbis",
         {QStringLiteral("--bits"), QStringLiteral("16"), QStringLiteral("--ogg"),
          QStringLiteral("--quality"), QStringLiteral("3")}},
    };
    const double seconds = 2.0;
    const WaveFormat played{44100, 2, 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString meeting = dir.filePath(QStringLiteral("%1.qln").arg(QLatin1String(c.name)));
        PulseWaveOut out;
        PlaybackLoop playback(out);
        ASSERT_EQ(playback.play(played, test::makeTone(played, kHz, seconds + 6)), MmResult::NoError);
        runFor(300);
        QByteArray said;
        runQlntool(QStringList{QStringLiteral("record"), meeting, QStringLiteral("--seconds"),
                               QString::number(seconds), QStringLiteral("--rate"), QStringLiteral("44100"),
                               QStringLiteral("--channels"), QStringLiteral("1")} +
                       c.format,
                   15000, &said);
        EXPECT_TRUE(playback.isPlaying()) << "the tone ended before the take";
        playback.stop();
        if (HasFatalFailure()) return;

        EXPECT_EQ(VerifyMeetingFile(meeting), QStringList());
        const std::optional<SectionAudio> take =
            firstSectionAudio(meeting, dir.filePath(QStringLiteral("section.ogg")));
        ASSERT_TRUE(take);
        EXPECT_EQ(take->format.sampleRate, 44100);
        EXPECT_EQ(take->format.channels, 1);
        // All that was captured from Record to Stop, the last block's part
        // included; qlntool says how long it is.
        EXPECT_NEAR(take->seconds(), seconds, 0.1);
        const QList<QByteArray> words = said.mid(said.indexOf("recorded ")).split(' ');
        ASSERT_GT(words.size(), 1) << said.constData();
        EXPECT_NEAR(words[1].toDouble(), take->seconds(), 0.006) << said.constData();
        const test::ToneReport r = test::analyzeTone(take->pcm, take->format, kHz);
        ASSERT_TRUE(r.found);
        EXPECT_NEAR(r.hz, kHz, kHz * 0.01);
        EXPECT_EQ(r.longestGapMs, 0);
        EXPECT_LT(r.phaseJump, 0.3);
        // The tone fills the section: nothing lost at either end.
        EXPECT_LT(r.startSeconds, 0.01);
        EXPECT_NEAR(r.seconds, take->seconds(), 0.01);
    }
}

// A section of a tone played by qlntool play, captured through the sink's
// monitor. Tape speed changes the pitch and the length by the rate ratio
// (4,096 Hz a step at 44.1 kHz); with the pitch kept only the length changes.
TEST_F(TransportOnPulse, PlayIsHeardWholeAtEverySpeed) {
    const QString meeting = dir.filePath(QStringLiteral("tone.qln"));
    {
        // Made on the simulated devices, ten times real time.
        qputenv("QUILLON_AUDIO", "simulated");
        qputenv("QUILLON_AUDIO_INPUT", "tone:1000");
        qputenv("QUILLON_AUDIO_SPEED", "10");
        runQlntool({QStringLiteral("record"), meeting, QStringLiteral("--seconds"), QStringLiteral("0.2"),
                    QStringLiteral("--rate"), QStringLiteral("44100"), QStringLiteral("--channels"),
                    QStringLiteral("1"), QStringLiteral("--bits"), QStringLiteral("16")},
                   10000);
        qputenv("QUILLON_AUDIO", "real");
        qunsetenv("QUILLON_AUDIO_INPUT");
        qunsetenv("QUILLON_AUDIO_SPEED");
        if (HasFatalFailure()) return;
    }
    const std::optional<SectionAudio> section =
        firstSectionAudio(meeting, dir.filePath(QStringLiteral("section.ogg")));
    ASSERT_TRUE(section);
    const double length = section->seconds();
    ASSERT_GT(length, 1.0);
    ASSERT_LT(length, 4.0);

    struct Case {
        const char* name;
        QStringList args;
        double pitch;  // of the tone
        double speed;  // of playback
    };
    const double fast = 60484.0 / 44100, slow = 27716.0 / 44100;
    const Case cases[] = {
        {"normal", {}, 1, 1},
        {"fast", {QStringLiteral("--speed"), QStringLiteral("4")}, fast, fast},
        {"slow", {QStringLiteral("--speed"), QStringLiteral("-4")}, slow, slow},
        {"fast, pitch kept",
         {QStringLiteral("--speed"), QStringLiteral("4"), QStringLiteral("--keep-pitch")},
         1,
         fast},
        {"slow, pitch kept",
         {QStringLiteral("--speed"), QStringLiteral("-4"), QStringLiteral("--keep-pitch")},
         1,
         slow},
    };
    const WaveFormat format{44100, 1, 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PulseWaveIn in;
        CaptureLoop capture(in);
        ASSERT_EQ(capture.start(format), MmResult::NoError);
        runFor(200);
        runQlntool(QStringList{QStringLiteral("play"), meeting} + c.args, 20000);
        runFor(300);
        capture.stop();
        if (HasFatalFailure()) return;

        const test::ToneReport r = test::analyzeTone(capture.data(), format, kHz * c.pitch);
        ASSERT_TRUE(r.found);
        EXPECT_NEAR(r.hz, kHz * c.pitch, kHz * c.pitch * 0.01);
        EXPECT_EQ(r.longestGapMs, 0);
        EXPECT_NEAR(r.seconds, length / c.speed, 0.03);
    }
}

}  // namespace
}  // namespace quillon
