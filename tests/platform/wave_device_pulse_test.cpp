// The Qt Multimedia devices against a real sound server: a tone played by our
// output into the null sink comes back through our input (the sink's monitor)
// whole, at its frequency and without gaps. Runs inside scripts/with-pulse.

#include <gtest/gtest.h>

#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "audio_test_support.h"
#include "platform/qt_wave_device.h"
#include "platform/wav_file.h"
#include "platform/wave_loops.h"

namespace quillon {
namespace {

using test::runFor;
using test::runUntil;

// Fixture for tests that need a real sound server; SetUp stops each test with a hint when no
// default output or input device exists.
class PulseDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test environment selects the simulated devices; these tests and
        // the qlntool they start use the real ones.
        qputenv("QUILLON_AUDIO", "real");
        test::ensureApp();
    }
    void SetUp() override {
        ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
            << "no sound server: run these tests through scripts/with-pulse";
        ASSERT_FALSE(QMediaDevices::defaultAudioInput().isNull());
    }
};

// Frequency of every generated tone; the checks below allow 1 % of it, 10 Hz, as error.
constexpr double kHz = 1000;

// Plays a tone of seconds through the output (in playFormat, or format)
// while the input captures it in format; blocks the main thread for stallMs
// half way through.
QByteArray playAndCapture(const WaveFormat& format, double seconds, int stallMs = 0,
                          std::optional<WaveFormat> playFormat = std::nullopt) {
    QtWaveIn in;
    QtWaveOut out;
    CaptureLoop capture(in);
    EXPECT_EQ(capture.start(format), MmResult::NoError);
    // Capture runs for 200 ms before playback starts, so the beginning of the tone is not lost
    // while the input gets going.
    runFor(200);
    PlaybackLoop playback(out);
    // When playFormat is given, the tone is generated for that format, so it still sounds at kHz
    // even though the output runs at a different rate than the capture.
    const WaveFormat played = playFormat.value_or(format);
    EXPECT_EQ(playback.play(played, test::makeTone(played, kHz, seconds)), MmResult::NoError);
    if (stallMs > 0) {
        // The stall fires half way through, at seconds * 500 ms (1500 ms for a 3 s tone), and
        // sleeps on the main thread so no event-loop callback runs during it.
        QTimer::singleShot(static_cast<int>(seconds * 500),
                           [stallMs] { std::this_thread::sleep_for(std::chrono::milliseconds(stallMs)); });
    }
    // Waits for playback to end with 5 s to spare beyond the tone's length, then runs 300 ms more
    // so the tail reaches the capture before it stops.
    EXPECT_TRUE(runUntil([&] { return !playback.isPlaying(); }, static_cast<int>(seconds * 1000) + 5000));
    runFor(300);
    capture.stop();
    return capture.data();
}

// The tone must be within 1 % of kHz and 30 ms of the expected length, with no gap at all and a
// phase jump below 0.3.
void expectWholeTone(const test::ToneReport& r, double seconds) {
    ASSERT_TRUE(r.found);
    EXPECT_NEAR(r.hz, kHz, kHz * 0.01);
    EXPECT_NEAR(r.seconds, seconds, 0.03);
    EXPECT_EQ(r.longestGapMs, 0);
    EXPECT_LT(r.phaseJump, 0.3);
}

TEST_F(PulseDevices, PlayedToneComesBackWholeThroughTheInput) {
    // Covers 8-bit mono at three rates and 16-bit stereo at 44100 Hz, each as a 2 s tone.
    for (const WaveFormat format : {WaveFormat{11025, 1, 8}, WaveFormat{22050, 1, 8}, WaveFormat{44100, 1, 8},
                                    WaveFormat{44100, 2, 16}}) {
        SCOPED_TRACE(testing::Message() << format.sampleRate << " Hz " << format.channels << " ch "
                                        << format.bitsPerSample << " bit");
        expectWholeTone(test::analyzeTone(playAndCapture(format, 2.0), format, kHz), 2.0);
    }
}

TEST_F(PulseDevices, PlaybackRefillsWithoutGapsAtTheHighestByteRate) {
    // At 60,484 Hz 16-bit stereo a 256 KiB block lasts 1.08 s: four blocks
    // pass through the two-block queue.
    const WaveFormat format{44100, 2, 16};
    // The output runs at 60484 Hz and capture at 44100 Hz; the tone is generated for the played
    // rate, so the capture is checked against the same 1000 Hz and 4 s.
    expectWholeTone(test::analyzeTone(playAndCapture(format, 4.0, 0, WaveFormat{60484, 2, 16}), format, kHz),
                    4.0);
}

TEST_F(PulseDevices, CaptureSurvivesABlockedMainThread) {
    const WaveFormat format{44100, 2, 16};
    // 1024-byte blocks hold 5.8 ms here: eight of them cover far less than
    // the stall, the rest waits in the sound server.
    expectWholeTone(test::analyzeTone(playAndCapture(format, 3.0, 800), format, kHz), 3.0);
}

TEST_F(PulseDevices, OutputPositionFollowsPlaybackAndPauseHoldsIt) {
    const WaveFormat format{44100, 2, 16};
    QByteArray a = test::makeTone(format, kHz, 0.5), b = test::makeTone(format, kHz, 0.5);
    // Two half-second blocks are queued back to back; the headers point into a and b, which stay
    // alive until the device is closed.
    WaveHeader ha{a.data(), static_cast<quint32>(a.size())}, hb{b.data(), static_cast<quint32>(b.size())};
    QtWaveOut out;
    std::vector<WaveHeader*> done;
    std::vector<qint64> positionAtDone;
    // The done callback records each header handed back and the position at that moment, so the
    // order and timing of returns can be checked afterwards.
    ASSERT_EQ(out.open(format,
                       [&](int, WaveHeader* h) {
                           done.push_back(h);
                           positionAtDone.push_back(out.position());
                       }),
              MmResult::NoError);
    // Each header is prepared before it is written, and both are queued at once so the second
    // follows the first without a gap.
    for (WaveHeader* h : {&ha, &hb}) {
        out.prepareHeader(h);
        ASSERT_EQ(out.write(h), MmResult::NoError);
    }
    qint64 last = 0;
    bool monotonic = true;
    QTimer sampler;
    // A 5 ms timer samples the position throughout, including across the pause, to check that it
    // never goes backwards.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 p = out.position();
        monotonic = monotonic && p >= last;
        last = p;
    });
    sampler.start(5);
    // Pausing past the middle of the first block leaves that block still outstanding, so nothing
    // may be returned while paused.
    ASSERT_TRUE(runUntil([&] { return out.position() > a.size() / 2; }, 3000));
    out.pause();
    const qint64 paused = out.position();
    runFor(300);
    EXPECT_EQ(out.position(), paused);
    EXPECT_TRUE(done.empty());
    out.restart();
    ASSERT_TRUE(runUntil([&] { return done.size() == 2; }, 4000));
    EXPECT_EQ(done, (std::vector<WaveHeader*>{&ha, &hb}));
    // A block comes back only once its bytes have been played, and the final position is the byte
    // total of both blocks.
    EXPECT_GE(positionAtDone[0], a.size());
    EXPECT_EQ(out.position(), a.size() + b.size());
    EXPECT_TRUE(monotonic);

    // Reset returns the queued block at once and starts counting again.
    out.write(&ha);
    // The short run lets the block start playing before reset.
    runFor(100);
    ASSERT_EQ(out.reset(), MmResult::NoError);
    EXPECT_EQ(out.position(), 0);
    runFor(50);
    // The third entry is the block written just before reset, returned by it.
    EXPECT_EQ(done.size(), 3u);
    out.close();
}

// Opens the output and then the input at 6929 Hz 8-bit mono and at 60484 Hz 16-bit stereo; capture
// only has to deliver 2048 bytes to pass.
TEST_F(PulseDevices, DevicesOpenAtEveryTapeSpeedRate) {
    for (const WaveFormat format : {WaveFormat{6929, 1, 8}, WaveFormat{60484, 2, 16}}) {
        SCOPED_TRACE(format.sampleRate);
        QtWaveOut out;
        PlaybackLoop playback(out);
        ASSERT_EQ(playback.play(format, test::makeTone(format, kHz, 0.3)), MmResult::NoError);
        EXPECT_TRUE(runUntil([&] { return !playback.isPlaying(); }, 3000));
        QtWaveIn in;
        CaptureLoop capture(in);
        ASSERT_EQ(capture.start(format), MmResult::NoError);
        EXPECT_TRUE(runUntil([&] { return capture.capturedBytes() >= 2048; }, 3000));
    }
}

// ---------------------------------------------------------------------------
// qlntool on the real devices

QString qlntool() {
    return QStringLiteral(QUILLON_BIN_DIR "/qlntool");
}

// The with-pulse environment provides devices named quillon_in and quillon_out, and qlntool must
// report them as the defaults.
TEST_F(PulseDevices, QlntoolListsTheServersDevices) {
    QProcess p;
    p.start(qlntool(), {QStringLiteral("devices")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains(QLatin1String("implementation: real"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QLatin1String("default input: quillon_in"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QLatin1String("default output: quillon_out"))) << qPrintable(out);
}

TEST_F(PulseDevices, QlntoolCapturesWhatIsPlayed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    const WaveFormat format{44100, 2, 16};
    QtWaveOut out;
    PlaybackLoop playback(out);
    // A 4 s tone starts 300 ms before qlntool records 2 s, so the whole recording falls inside the
    // tone.
    ASSERT_EQ(playback.play(format, test::makeTone(format, kHz, 4.0)), MmResult::NoError);
    runFor(300);
    QProcess p;
    p.start(qlntool(), {QStringLiteral("capture"), path, QStringLiteral("--seconds"), QStringLiteral("2"),
                        QStringLiteral("--rate"), QStringLiteral("44100"), QStringLiteral("--channels"),
                        QStringLiteral("2"), QStringLiteral("--bits"), QStringLiteral("16")});
    // Polls through runUntil instead of blocking in waitForFinished, so this process's event loop
    // keeps turning while qlntool records.
    ASSERT_TRUE(runUntil([&] { return p.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    playback.stop();
    WavReader take;
    ASSERT_TRUE(take.open(path));
    EXPECT_EQ(take.format(), format);
    // Two seconds of 44100 Hz 16-bit stereo is 2 * 176400 = 352800 data bytes.
    EXPECT_EQ(take.dataBytes(), 2 * format.bytesPerSecond());
    expectWholeTone(test::analyzeTone(take.readAll(), format, kHz), 2.0);
}

TEST_F(PulseDevices, QlntoolPlayReopensAtTheRequestedRate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    const WaveFormat format{22050, 1, 8};
    const QByteArray tone = test::makeTone(format, kHz, 2.0);
    WavWriter file;
    ASSERT_TRUE(file.open(path, format));
    file.write(tone.constData(), tone.size());
    file.close();

    QtWaveIn in;
    CaptureLoop capture(in);
    ASSERT_EQ(capture.start(format), MmResult::NoError);
    runFor(200);
    QProcess p;
    p.start(qlntool(), {QStringLiteral("play"), path, QStringLiteral("--rate"), QStringLiteral("30242")});
    ASSERT_TRUE(runUntil([&] { return p.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    runFor(300);
    capture.stop();

    // One second at the file's rate, then the second half 30242 / 22050 times
    // as fast and as high.
    const QByteArray got = capture.data();
    const test::ToneReport whole = test::analyzeTone(got, format, kHz);
    ASSERT_TRUE(whole.found);
    // Expected length: 1 s at the file rate plus the remaining 22050 samples played at 30242 Hz,
    // 22050 / 30242 ≈ 0.73 s, about 1.73 s in all.
    EXPECT_NEAR(whole.seconds, 1.0 + 22050.0 / 30242, 0.1);
    // Turns the tone's start and length into byte offsets; at 22050 Hz 8-bit mono one second is
    // 22050 bytes.
    const qint64 start = static_cast<qint64>(whole.startSeconds * format.bytesPerSecond());
    const qint64 end = start + static_cast<qint64>(whole.seconds * format.bytesPerSecond());
    // The slow window starts 0.1 s (2205 bytes) into the tone and spans 0.7 s (15435 bytes),
    // inside the first second.
    const test::ToneReport slow = test::analyzeTone(got.mid(start + 2205, 15435), format, kHz);
    // The fast window runs from 0.5 s (11025 bytes) before the tone's end for 0.4 s (8820 bytes),
    // inside the sped-up part.
    const test::ToneReport fast = test::analyzeTone(got.mid(end - 11025, 8820), format, kHz * 30242 / 22050);
    EXPECT_NEAR(slow.hz, kHz, 10);
    // The expected pitch is 1000 * 30242 / 22050 ≈ 1371.5 Hz, with 14 Hz allowed, about 1 %.
    EXPECT_NEAR(fast.hz, kHz * 30242 / 22050, 14);
}

}  // namespace
}  // namespace quillon
