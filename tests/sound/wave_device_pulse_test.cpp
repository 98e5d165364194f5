// The libpulse devices and mixer against a real sound server: a tone played
// by our output into the null sink comes back through our input (the sink's
// monitor) whole, at its frequency and without gaps, also across rate
// changes; hundreds of open-close cycles hand every block back once; the
// mixer sets and follows the server's volumes. Runs inside scripts/with-pulse.
//
// Children are started with test::ChildProcess rather than QProcess, whose
// vfork-style start ThreadSanitizer cannot follow.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "audio_test_support.h"
#include "sound/pulse_mixer.h"
#include "sound/pulse_wave_device.h"
#include "sound/wav_file.h"
#include "sound/wave_loops.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::runFor;
using test::runUntil;

// Fixture for tests that need a running sound server. SetUpTestSuite runs once for the suite.
// SetUp runs before each test and stops it early, with a hint to use scripts/with-pulse, if the
// device lists cannot be read or either list is empty.
class PulseDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test environment selects the simulated devices; these tests and
        // the qlntool they start use the real ones.
        qputenv("QUILLON_AUDIO", "real");
        test::ensureApp();
    }
    // A failed ASSERT inside SetUp ends only that test; the body never runs, so no test reaches
    // the devices without a server that lists at least one input and one output.
    void SetUp() override {
        QList<AudioDeviceInfo> inputs, outputs;
        ASSERT_TRUE(PulseDeviceLists(&inputs, &outputs))
            << "no sound server: run these tests through scripts/with-pulse";
        ASSERT_FALSE(inputs.isEmpty());
        ASSERT_FALSE(outputs.isEmpty());
    }
};

// Frequency of every test tone in hertz, 1000. makeTone is given it as the pitch and analyzeTone
// as the frequency to look for.
constexpr double kHz = 1000;

// Plays a tone of seconds through the output (in playFormat, or format)
// while the input captures it in format; blocks the main thread for stallMs
// half way through.
QByteArray playAndCapture(const WaveFormat& format, double seconds, int stallMs = 0,
                          std::optional<WaveFormat> playFormat = std::nullopt) {
    // The input and output live only for this call. Both loops are destroyed on return, so every
    // capture starts from fresh devices.
    PulseWaveIn in;
    PulseWaveOut out;
    CaptureLoop capture(in);
    // Capture starts first and runs 200 ms before playback begins. Without that lead the first
    // part of the tone could be lost, and expectWholeTone checks the tone's length to within 30
    // ms.
    EXPECT_EQ(capture.start(format), MmResult::NoError);
    runFor(200);
    PlaybackLoop playback(out);
    // The tone is made in the played format, so it keeps its pitch and length whatever rate is
    // played; it still comes back at kHz in the capture format, for example played at 60,484 Hz
    // and captured at 44,100 Hz.
    const WaveFormat played = playFormat.value_or(format);
    EXPECT_EQ(playback.play(played, test::makeTone(played, kHz, seconds)), MmResult::NoError);
    // The stall is a sleep on the main thread, fired by a single-shot timer half way through the
    // tone (2 s gives 1000 ms), so no event is handled for stallMs while the devices keep running.
    if (stallMs > 0) {
        QTimer::singleShot(static_cast<int>(seconds * 500),
                           [stallMs] { std::this_thread::sleep_for(std::chrono::milliseconds(stallMs)); });
    }
    // The wait allows the tone's length plus 5 s. runUntil keeps the event loop turning, which the
    // playback loop needs to refill and finish.
    EXPECT_TRUE(runUntil([&] { return !playback.isPlaying(); }, static_cast<int>(seconds * 1000) + 5000));
    // Another 300 ms lets the tail of the tone that is still between output and input reach the
    // capture before it stops.
    runFor(300);
    capture.stop();
    // The result holds silence before and after the tone; analyzeTone finds where the tone starts
    // and how long it lasts.
    return capture.data();
}

// Shared pass criteria: frequency within 1% (10 Hz at 1000 Hz), length within 30 ms, no gap at
// all, and a phase jump under 0.3. The ASSERT returns from this helper only, so a missing tone
// skips the rest of these checks while the test goes on.
void expectWholeTone(const test::ToneReport& r, double seconds) {
    ASSERT_TRUE(r.found);
    EXPECT_NEAR(r.hz, kHz, kHz * 0.01);
    EXPECT_NEAR(r.seconds, seconds, 0.03);
    EXPECT_EQ(r.longestGapMs, 0);
    EXPECT_LT(r.phaseJump, 0.3);
}

TEST_F(PulseDevices, PlayedToneComesBackWholeThroughTheInput) {
    // Three 8-bit mono rates and 16-bit stereo at 44,100 Hz, two seconds each. Each round opens
    // new devices through playAndCapture.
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
    // The played rate differs from the capture format. Because the tone is built at the played
    // rate, the check still expects kHz and the full 4.0 s.
    expectWholeTone(test::analyzeTone(playAndCapture(format, 4.0, 0, WaveFormat{60484, 2, 16}), format, kHz),
                    4.0);
}

TEST_F(PulseDevices, CaptureSurvivesABlockedMainThread) {
    // At 176,400 bytes per second an 800 ms stall leaves about 141,000 bytes that must wait
    // outside the blocks, and expectWholeTone still requires no gap.
    const WaveFormat format{44100, 2, 16};
    // 1024-byte blocks hold 5.8 ms here: eight of them cover far less than
    // the stall, the rest waits in the sound server.
    expectWholeTone(test::analyzeTone(playAndCapture(format, 3.0, 800), format, kHz), 3.0);
}

// Drives PulseWaveOut directly, without PlaybackLoop, so the order of returned blocks and the byte
// position can be checked at each step.
TEST_F(PulseDevices, OutputPositionFollowsPlaybackAndPauseHoldsIt) {
    const WaveFormat format{44100, 2, 16};
    // Each half-second tone at 176,400 bytes per second is 88,200 bytes.
    QByteArray a = test::makeTone(format, kHz, 0.5), b = test::makeTone(format, kHz, 0.5);
    // The headers carry only the data pointer and length; prepareHeader has to be called on each
    // before write.
    WaveHeader ha{a.data(), static_cast<quint32>(a.size())}, hb{b.data(), static_cast<quint32>(b.size())};
    PulseWaveOut out;
    std::vector<WaveHeader*> done;
    std::vector<qint64> positionAtDone;
    // The callback records the order in which blocks come back and reads the device position at
    // that moment, from inside the notification.
    ASSERT_EQ(out.open(format,
                       [&](int, WaveHeader* h) {
                           done.push_back(h);
                           positionAtDone.push_back(out.position());
                       }),
              MmResult::NoError);
    for (WaveHeader* h : {&ha, &hb}) {
        out.prepareHeader(h);
        ASSERT_EQ(out.write(h), MmResult::NoError);
    }
    qint64 last = 0;
    bool monotonic = true;
    // Sampling every 5 ms checks that the position never goes backwards while blocks play and the
    // device pauses and restarts.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 p = out.position();
        monotonic = monotonic && p >= last;
        last = p;
    });
    sampler.start(5);
    // Waits until playback is past the middle of the first block (44,100 bytes), so the pause
    // falls inside a block.
    ASSERT_TRUE(runUntil([&] { return out.position() > a.size() / 2; }, 3000));
    out.pause();
    const qint64 paused = out.position();
    // 300 ms of event-loop time while paused: the position must not move and no block may be
    // returned.
    runFor(300);
    EXPECT_EQ(out.position(), paused);
    EXPECT_TRUE(done.empty());
    out.restart();
    ASSERT_TRUE(runUntil([&] { return done.size() == 2; }, 4000));
    EXPECT_EQ(done, (std::vector<WaveHeader*>{&ha, &hb}));
    // When the first block is returned, the position already counts all of its 88,200 bytes.
    EXPECT_GE(positionAtDone[0], a.size());
    // After both blocks, the position is the byte total, 176,400.
    EXPECT_EQ(out.position(), a.size() + b.size());
    EXPECT_TRUE(monotonic);

    // Reset returns the queued block at once and starts counting again.
    out.write(&ha);
    runFor(100);
    ASSERT_EQ(out.reset(), MmResult::NoError);
    EXPECT_EQ(out.position(), 0);
    // The returned block is announced through the event loop, hence the short run before counting
    // a third notification.
    runFor(50);
    EXPECT_EQ(done.size(), 3u);
    out.close();
}

TEST_F(PulseDevices, DevicesOpenAtEveryTapeSpeedRate) {
    // The lowest and highest rates in the suite's lists, one 8-bit mono and one 16-bit stereo.
    // Each format must play 0.3 s of tone to the end and then capture at least 2048 bytes, each
    // within 3 s.
    for (const WaveFormat format : {WaveFormat{6929, 1, 8}, WaveFormat{60484, 2, 16}}) {
        SCOPED_TRACE(format.sampleRate);
        PulseWaveOut out;
        PlaybackLoop playback(out);
        ASSERT_EQ(playback.play(format, test::makeTone(format, kHz, 0.3)), MmResult::NoError);
        EXPECT_TRUE(runUntil([&] { return !playback.isPlaying(); }, 3000));
        PulseWaveIn in;
        CaptureLoop capture(in);
        ASSERT_EQ(capture.start(format), MmResult::NoError);
        EXPECT_TRUE(runUntil([&] { return capture.capturedBytes() >= 2048; }, 3000));
    }
}

// ---------------------------------------------------------------------------
// qlntool on the real devices

QString qlntool() {
    // QUILLON_BIN_DIR is a string literal joined with the tool's name at compile time.
    return QStringLiteral(QUILLON_BIN_DIR "/qlntool");
}

TEST_F(PulseDevices, QlntoolListsTheServersDevices) {
    test::ChildProcess p;
    // The child inherits QUILLON_AUDIO=real from SetUpTestSuite, so it must report the real
    // implementation.
    p.start(qlntool(), {QStringLiteral("devices")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.standardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains(QLatin1String("implementation: real"))) << qPrintable(out);
    // quillon_in and quillon_out are also the source and sink that the mixer tests query and reset
    // with pactl.
    EXPECT_TRUE(out.contains(QLatin1String("default input: quillon_in"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QLatin1String("default output: quillon_out"))) << qPrintable(out);
}

TEST_F(PulseDevices, QlntoolCapturesWhatIsPlayed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    const WaveFormat format{44100, 2, 16};
    PulseWaveOut out;
    PlaybackLoop playback(out);
    // The 4 s tone starts 300 ms before the tool records 2 s, so the whole recording falls inside
    // the tone.
    ASSERT_EQ(playback.play(format, test::makeTone(format, kHz, 4.0)), MmResult::NoError);
    runFor(300);
    test::ChildProcess p;
    p.start(qlntool(), {QStringLiteral("capture"), path, QStringLiteral("--seconds"), QStringLiteral("2"),
                        QStringLiteral("--rate"), QStringLiteral("44100"), QStringLiteral("--channels"),
                        QStringLiteral("2"), QStringLiteral("--bits"), QStringLiteral("16")});
    // runUntil, not a blocking wait, keeps the event loop running so this process's playback goes
    // on while the child records.
    ASSERT_TRUE(runUntil([&] { return p.finished(); }, 10000));
    EXPECT_EQ(p.exitCode(), 0) << p.standardError().constData();
    playback.stop();
    WavReader take;
    ASSERT_TRUE(take.open(path));
    EXPECT_EQ(take.format(), format);
    // Two seconds at 176,400 bytes per second is 352,800 data bytes.
    EXPECT_EQ(take.dataBytes(), 2 * format.bytesPerSecond());
    expectWholeTone(test::analyzeTone(take.readAll(), format, kHz), 2.0);
}

// One second at the file's rate, then the rest 30242 / 22050 times as fast
// and as high, by reopening the device and by changing its rate in place
// (which leaves no gap at all).
TEST_F(PulseDevices, QlntoolPlayChangesToTheRequestedRate) {
    // The file holds 2 s of 1000 Hz tone at 22,050 Hz, 8-bit mono: 44,100 bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    const WaveFormat format{22050, 1, 8};
    const QByteArray tone = test::makeTone(format, kHz, 2.0);
    WavWriter file;
    ASSERT_TRUE(file.create(path, format));
    ASSERT_TRUE(file.write(tone.constData(), tone.size()));
    ASSERT_TRUE(file.finish());

    // The same file is played twice, first with the device reopened at the new rate, then with
    // --in-place. Only the in-place run must be gapless.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "reopened");
        PulseWaveIn in;
        CaptureLoop capture(in);
        // Capture stays at the file's format for both runs, so the fast part comes back higher in
        // pitch, not at another sample rate.
        ASSERT_EQ(capture.start(format), MmResult::NoError);
        runFor(200);
        test::ChildProcess p;
        QStringList args{QStringLiteral("play"), path, QStringLiteral("--rate"), QStringLiteral("30242")};
        if (inPlace) args << QStringLiteral("--in-place");
        p.start(qlntool(), args);
        ASSERT_TRUE(runUntil([&] { return p.finished(); }, 10000));
        EXPECT_EQ(p.exitCode(), 0) << p.standardError().constData();
        runFor(300);
        capture.stop();

        const QByteArray got = capture.data();
        const test::ToneReport whole = test::analyzeTone(got, format, kHz);
        ASSERT_TRUE(whole.found);
        // One second at 22,050 Hz, then the remaining 22,050 bytes at 30,242 Hz, which take 0.729
        // s: about 1.729 s in all, within 0.1 s.
        EXPECT_NEAR(whole.seconds, 1.0 + 22050.0 / 30242, 0.1);
        if (inPlace) {
            EXPECT_EQ(whole.longestGapMs, 0);
        }
        // At 22,050 Hz, 8-bit mono, one byte is one frame, so seconds times bytesPerSecond gives
        // byte offsets into the capture.
        const qint64 start = static_cast<qint64>(whole.startSeconds * format.bytesPerSecond());
        const qint64 end = start + static_cast<qint64>(whole.seconds * format.bytesPerSecond());
        // The slow window starts 100 ms (2,205 bytes) after the tone begins and lasts 0.7 s
        // (15,435 bytes), inside the first second. The fast window starts 0.5 s (11,025 bytes)
        // before the end and lasts 0.4 s (8,820 bytes), inside the last 0.729 s.
        const test::ToneReport slow = test::analyzeTone(got.mid(start + 2205, 15435), format, kHz);
        const test::ToneReport fast =
            test::analyzeTone(got.mid(end - 11025, 8820), format, kHz * 30242 / 22050);
        EXPECT_NEAR(slow.hz, kHz, 10);
        // The fast part should be near 1000 × 30242 / 22050, about 1371.5 Hz; 14 Hz is about 1% of
        // that.
        EXPECT_NEAR(fast.hz, kHz * 30242 / 22050, 14);
    }
}

// ---------------------------------------------------------------------------
// Opening and closing, over and over

// A block lent to a device, and whether the device holds it now.
struct TrackedBlock {
    // Storage the header points to. The vector is sized once, before any header is built, so the
    // pointer stays valid.
    std::vector<char> data;
    WaveHeader header{};
    bool lent = false;

    // Rebuilds the header from scratch, which clears whatever flags a device left in it, and marks
    // the block as held by the test again.
    void renew() {
        header = WaveHeader{data.data(), static_cast<quint32>(data.size())};
        lent = false;
    }
};

TEST_F(PulseDevices, HundredsOfInterleavedCyclesHandEveryBlockBackOnceAndNothingAfterClose) {
    // A fixed seed makes the random sequence, and so a failing cycle, repeat from run to run.
    std::mt19937 random(20261213);
    const WaveFormat formats[] = {
        {6929, 1, 8}, {11025, 1, 8}, {22050, 2, 16}, {44100, 1, 16}, {60484, 2, 16}};
    const int rates[] = {6929, 13858, 30242, 44100, 60484};
    std::array<TrackedBlock, 4> outBlocks;
    std::array<TrackedBlock, 8> inBlocks;
    // Four 4 KiB output blocks and eight 1 KiB input blocks are reused across all 300 cycles.
    for (TrackedBlock& b : outBlocks) b.data.assign(4096, 0);
    for (TrackedBlock& b : inBlocks) b.data.assign(1024, 0);

    int generation = 0;
    int returnedOut = 0, returnedIn = 0, late = 0, unknown = 0;
    // Each opening has callbacks of its own generation: a notification of an
    // older one arrived after close.
    auto track = [&](auto& blocks, int& returned) {
        // Each callback keeps the generation that was current when it was made. Any call after the
        // counter has moved on is counted as late.
        return [&, gen = generation](int, WaveHeader* h) {
            if (gen != generation) {
                ++late;
                return;
            }
            // A block is matched by the address of its header and must be lent. Because lent is
            // cleared on the first return, a second return of the same block counts as unknown.
            auto it = std::find_if(blocks.begin(), blocks.end(),
                                   [h](const TrackedBlock& b) { return &b.header == h && b.lent; });
            if (it == blocks.end()) {
                ++unknown;  // handed back twice, or never lent
                return;
            }
            it->lent = false;
            ++returned;
        };
    };
    // lent is set only after both calls succeed. A failed ASSERT returns from this lambda alone,
    // leaving the block unlent.
    auto write = [](PulseWaveOut& out, TrackedBlock& b) {
        b.renew();
        ASSERT_EQ(out.prepareHeader(&b.header), MmResult::NoError);
        ASSERT_EQ(out.write(&b.header), MmResult::NoError);
        b.lent = true;
    };
    // A refused prepare or add is not a failure here; the block just stays unlent and may be
    // offered again in a later step.
    auto add = [](PulseWaveIn& in, TrackedBlock& b) {
        if (in.prepareHeader(&b.header) == MmResult::NoError && in.addBuffer(&b.header) == MmResult::NoError)
            b.lent = true;
    };

    for (int cycle = 0; cycle < 300; ++cycle) {
        SCOPED_TRACE(cycle);
        // The counter moves before the devices open, so the callbacks made for this cycle carry
        // the new number.
        ++generation;
        const WaveFormat format = formats[random() % std::size(formats)];
        auto out = std::make_unique<PulseWaveOut>();
        auto in = std::make_unique<PulseWaveIn>();
        ASSERT_EQ(out->open(format, track(outBlocks, returnedOut)), MmResult::NoError);
        ASSERT_EQ(in->open(format, track(inBlocks, returnedIn)), MmResult::NoError);
        for (TrackedBlock& b : inBlocks) {
            b.renew();
            add(*in, b);
        }
        ASSERT_EQ(in->start(), MmResult::NoError);
        for (TrackedBlock& b : outBlocks) b.renew();
        // Between one and four blocks are written, always starting from the first block.
        const int writes = 1 + static_cast<int>(random() % outBlocks.size());
        for (int i = 0; i < writes; ++i) write(*out, outBlocks[i]);

        for (int step = 0; step < 5; ++step) {
            // Five random steps per cycle, chosen from seven kinds; the default branch covers the
            // seventh.
            switch (random() % 7) {
                case 0:
                    // Lets up to 24 ms of events through, so blocks can play, fill and come back
                    // between the other steps.
                    runFor(static_cast<int>(random() % 25));
                    break;
                case 1:
                    EXPECT_EQ(out->pause(), MmResult::NoError);
                    break;
                case 2:
                    EXPECT_EQ(out->restart(), MmResult::NoError);
                    break;
                case 3:
                    EXPECT_EQ(out->setSampleRate(rates[random() % std::size(rates)]), MmResult::NoError);
                    break;
                case 4:
                    // Reset hands back every block at once; they go out again.
                    EXPECT_EQ(out->reset(), MmResult::NoError);
                    // Delivering the posted returns first means every output block must now be
                    // back with the test.
                    test::deliverPosted();
                    for (TrackedBlock& b : outBlocks) {
                        EXPECT_FALSE(b.lent);
                        if (!b.lent) {
                            // The returned block is unprepared, then renewed and prepared again by
                            // write, before it goes back out.
                            out->unprepareHeader(&b.header);
                            write(*out, b);
                        }
                    }
                    break;
                case 5:
                    EXPECT_EQ(in->stop(), MmResult::NoError);
                    EXPECT_EQ(in->start(), MmResult::NoError);
                    break;
                default:
                    // Captured blocks go back into the queue, as during a take.
                    test::deliverPosted();
                    for (TrackedBlock& b : inBlocks) {
                        if (!b.lent) add(*in, b);
                    }
                    break;
            }
        }

        // Three ways to end: reset then close, close with blocks lent, or
        // destroying the devices while they are open.
        switch (cycle % 3) {
            case 0:
                EXPECT_EQ(out->reset(), MmResult::NoError);
                EXPECT_EQ(in->reset(), MmResult::NoError);
                test::deliverPosted();
                // After both resets and delivery, no block of either device may still be held.
                for (const TrackedBlock& b : outBlocks) EXPECT_FALSE(b.lent);
                for (const TrackedBlock& b : inBlocks) EXPECT_FALSE(b.lent);
                EXPECT_EQ(out->close(), MmResult::NoError);
                EXPECT_EQ(in->close(), MmResult::NoError);
                break;
            case 1:
                EXPECT_EQ(out->close(), MmResult::NoError);
                EXPECT_EQ(in->close(), MmResult::NoError);
                break;
            default:
                break;
        }
        // Destroys both devices. With the third ending this is the first time they are shut down.
        out.reset();
        in.reset();
        ++generation;  // whatever arrives from here on came after close
        // Gives any stray notifications from the devices just destroyed a few milliseconds, and a
        // delivery, to arrive and be counted as late.
        runFor(static_cast<int>(random() % 5));
        test::deliverPosted();
    }
    runFor(50);
    EXPECT_EQ(late, 0) << "notifications after close";
    EXPECT_EQ(unknown, 0) << "blocks handed back twice or never lent";
    // Over 300 cycles, each kind of block must come back more than 300 times in total.
    EXPECT_GT(returnedOut, 300);
    EXPECT_GT(returnedIn, 300);
}

// Opens devices and the mixer, leaves them open and ends the process.
[[noreturn]] void exitWithStreamsOpen(bool deleteApplication) {
    const WaveFormat format{44100, 2, 16};
    static QByteArray tone = test::makeTone(format, kHz, 2.0);
    static WaveHeader block{tone.data(), static_cast<quint32>(tone.size())};
    static char captured[8][1024];
    static WaveHeader blocks[8];
    auto* out = new PulseWaveOut;
    auto* in = new PulseWaveIn;
    auto* mixer = new PulseMixer;
    if (out->open(format, [](int, WaveHeader*) {}) != MmResult::NoError ||
        in->open(format, [](int, WaveHeader*) {}) != MmResult::NoError)
        std::_Exit(3);
    out->prepareHeader(&block);
    out->write(&block);
    for (int i = 0; i < 8; ++i) {
        blocks[i] = WaveHeader{captured[i], 1024};
        in->prepareHeader(&blocks[i]);
        in->addBuffer(&blocks[i]);
    }
    in->start();
    // The Wave volume is read only so the mixer is in use when the process ends.
    mixer->outputVolume(VolumeTarget::Wave);
    runFor(300);
    if (deleteApplication) delete QCoreApplication::instance();
    std::exit(0);
}

// Leaving the program with streams open, without closing them, and even
// after the application object is gone.
TEST_F(PulseDevices, ExitingWithStreamsOpenEndsCleanly) {
    // In the threadsafe style gtest runs the death test in a newly started copy of the test
    // binary, not in a fork of this multithreaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes when the child exits with code 0, whatever it writes to stderr.
    EXPECT_EXIT(exitWithStreamsOpen(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exitWithStreamsOpen(true), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// The mixer

QString pactl(const QStringList& args) {
    // Waits up to 10 s. Only standard output is returned, so a failing pactl gives an empty or
    // partial string.
    test::ChildProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.standardOutput());
}

// The first percentage pactl shows for a volume.
int pactlPercent(const QString& text) {
    // Digits directly before a percent sign: a text with "... 40% ..." gives 40. A text without
    // any percentage gives -1, which no expected value matches.
    const auto m = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST_F(PulseDevices, MixerSetsTheServersVolumesAndHearsTheirChanges) {
    PulseMixer mixer;
    std::vector<int> master, input, wave;
    // Every level each signal reports is stored, so a test can check the last value and how many
    // times a value was reported.
    QObject::connect(&mixer, &AudioMixer::masterVolumeChanged, [&](int l) { master.push_back(l); });
    QObject::connect(&mixer, &AudioMixer::inputVolumeChanged, [&](int l) { input.push_back(l); });
    QObject::connect(&mixer, &AudioMixer::waveVolumeChanged, [&](int l) { wave.push_back(l); });
    EXPECT_EQ(mixer.outputDeviceName(), QStringLiteral("Quillon-test-output"));
    EXPECT_EQ(mixer.inputDeviceName(), QStringLiteral("Quillon-test-input"));

    // Ours: the default sink and source take the level, and the change is
    // reported back once.
    ASSERT_TRUE(mixer.setOutputVolume(VolumeTarget::Master, VolumeFromPercent(40)));
    ASSERT_TRUE(mixer.setInputVolume(VolumeFromPercent(65)));
    EXPECT_EQ(VolumePercent(mixer.outputVolume(VolumeTarget::Master)), 40);
    EXPECT_EQ(VolumePercent(mixer.inputVolume()), 65);
    EXPECT_EQ(pactlPercent(pactl({QStringLiteral("get-sink-volume"), QStringLiteral("quillon_out")})), 40);
    EXPECT_EQ(pactlPercent(pactl({QStringLiteral("get-source-volume"), QStringLiteral("quillon_in")})), 65);
    // Change signals arrive through the event loop, so the test waits for them before checking
    // their values.
    ASSERT_TRUE(runUntil([&] { return !master.empty() && !input.empty(); }, 3000));
    EXPECT_EQ(VolumePercent(master.back()), 40);
    EXPECT_EQ(VolumePercent(input.back()), 65);

    // Another program's.
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("quillon_out"), QStringLiteral("70%")});
    // The change is made by pactl, outside this process. The mixer must report 70, and after
    // another 200 ms it must have reported 70 exactly once.
    ASSERT_TRUE(runUntil([&] { return VolumePercent(master.back()) == 70; }, 3000));
    runFor(200);
    EXPECT_EQ(std::count_if(master.begin(), master.end(), [](int l) { return VolumePercent(l) == 70; }), 1);

    // The program's own playback stream.
    const WaveFormat format{44100, 2, 16};
    PulseWaveOut out;
    PlaybackLoop playback(out);
    ASSERT_EQ(playback.play(format, test::makeTone(format, kHz, 3.0)), MmResult::NoError);
    // 200 ms lets the playback stream reach the server before its volume is set through the Wave
    // target.
    runFor(200);
    ASSERT_TRUE(mixer.setOutputVolume(VolumeTarget::Wave, VolumeFromPercent(50)));
    int streamPercent = -1;
    // Splitting pactl's listing at each "Sink Input #" gives one entry per stream. Percentages are
    // read only from the Volume: line of the entry named "Quillon playback", so other numbers in
    // the entry are skipped.
    for (const QString& entry : pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                    .split(QStringLiteral("Sink Input #"))) {
        if (entry.contains(QStringLiteral("media.name = \"Quillon playback\"")))
            streamPercent = pactlPercent(entry.mid(entry.indexOf(QStringLiteral("Volume:"))));
    }
    EXPECT_EQ(streamPercent, 50);
    EXPECT_EQ(VolumePercent(mixer.outputVolume(VolumeTarget::Wave)), 50);
    ASSERT_TRUE(runUntil([&] { return !wave.empty(); }, 3000));
    EXPECT_EQ(VolumePercent(wave.back()), 50);
    playback.stop();

    // Puts the sink and source back at 100%, the levels the other mixer test restores too.
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("quillon_out"), QStringLiteral("100%")});
    pactl({QStringLiteral("set-source-volume"), QStringLiteral("quillon_in"), QStringLiteral("100%")});
}

TEST_F(PulseDevices, QlntoolVolumeSetsStepsAndReads) {
    struct Case {
        QStringList args;
        QString printed;
    };
    // The cases run in order and each depends on the one before: set 40, up to 46, down to 40, a
    // bare read of 40, then input set to 0, down stays at 0, and set to 100.
    const Case cases[] = {
        {{QStringLiteral("set"), QStringLiteral("40")}, QStringLiteral("master: 40%")},
        {{QStringLiteral("--master"), QStringLiteral("up")}, QStringLiteral("master: 46%")},
        {{QStringLiteral("--master"), QStringLiteral("down")}, QStringLiteral("master: 40%")},
        {{}, QStringLiteral("master: 40%")},
        {{QStringLiteral("--input"), QStringLiteral("set"), QStringLiteral("0")},
         QStringLiteral("input: 0%")},
        {{QStringLiteral("--input"), QStringLiteral("down")}, QStringLiteral("input: 0%")},
        {{QStringLiteral("--input"), QStringLiteral("set"), QStringLiteral("100")},
         QStringLiteral("input: 100%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(QLatin1Char(' '))));
        test::ChildProcess p;
        p.start(qlntool(), QStringList{QStringLiteral("volume")} + c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.standardError().constData();
        EXPECT_EQ(QString::fromUtf8(p.standardOutput()).trimmed(), c.printed);
    }
    // After all cases the server's sink still shows the 40% the tool left, confirming that the
    // tool changed the server itself.
    EXPECT_EQ(pactlPercent(pactl({QStringLiteral("get-sink-volume"), QStringLiteral("quillon_out")})), 40);
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("quillon_out"), QStringLiteral("100%")});
}

}  // namespace
}  // namespace quillon
