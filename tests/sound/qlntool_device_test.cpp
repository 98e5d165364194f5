// qlntool devices, capture and play on the simulated devices: formats and
// lengths, what reaches the output, and the program's words when a device
// refuses or is missing.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "audio_test_support.h"
#include "platform/message_table.h"
#include "sound/wav_file.h"
#include "sound/wave_device.h"

namespace quillon {
namespace {

// exitCode stays −1 when the tool does not finish in time or does not exit normally.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs qlntool on the simulated devices (four times real time) with the
// given extra environment.
ToolRun qlntool(const QStringList& args, const QStringList& env = {}) {
    // The simulated devices run at four times real time; each extra entry is split at its first
    // '=', so a value may itself contain '='.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QUILLON_AUDIO"), QStringLiteral("simulated"));
    e.insert(QStringLiteral("QUILLON_AUDIO_SPEED"), QStringLiteral("4"));
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(QUILLON_BIN_DIR "/qlntool"), args);
    ToolRun r;
    // After 30 s the run is given up with exitCode −1 and empty output.
    if (!p.waitForFinished(30000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Each step must succeed for the file to be a complete WAV.
void writeWav(const QString& path, const WaveFormat& format, const QByteArray& audio) {
    WavWriter w;
    ASSERT_TRUE(w.create(path, format));
    ASSERT_TRUE(w.write(audio.constData(), audio.size()));
    ASSERT_TRUE(w.finish());
}

TEST(QlntoolDevices, CaptureRecordsTheRequestedFormatAndLength) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    const ToolRun r =
        qlntool({QStringLiteral("capture"), path, QStringLiteral("--seconds"), QStringLiteral("1"),
                 QStringLiteral("--rate"), QStringLiteral("22050"), QStringLiteral("--channels"),
                 QStringLiteral("2"), QStringLiteral("--bits"), QStringLiteral("16")},
                {QStringLiteral("QUILLON_AUDIO_INPUT=tone:1000")});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    WavReader take;
    ASSERT_TRUE(take.open(path));
    const WaveFormat format{22050, 2, 16};
    EXPECT_EQ(take.format(), format);
    // One second at 22050 Hz, two channels of 2 bytes: 22050 × 4 = 88200 bytes.
    EXPECT_EQ(take.dataBytes(), 88200);
    const test::ToneReport tone = test::analyzeTone(take.readAll(), format, 1000);
    EXPECT_NEAR(tone.hz, 1000, 2);
    // The tolerance of 6 ms is just over one 5 ms analysis window, the resolution of the tone's
    // length.
    EXPECT_NEAR(tone.seconds, 1.0, 0.006);
    // A phase departure under 0.05 rad means no audio was dropped or repeated in the capture.
    EXPECT_LT(tone.phaseJump, 0.05);
}

TEST(QlntoolDevices, PlayHandsTheFileToTheOutputAndReopensAtTheGivenRate) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.wav")), out = dir.filePath(QStringLiteral("out.wav"));
    const WaveFormat format{11025, 1, 8};
    // 1.0 s at 11025 Hz mono 8-bit gives 11025 bytes.
    const QByteArray audio = test::makeTone(format, 440, 1.0);
    writeWav(in, format, audio);

    ToolRun r = qlntool({QStringLiteral("play"), in}, {QStringLiteral("QUILLON_AUDIO_OUTPUT=") + out});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    WavReader played;
    ASSERT_TRUE(played.open(out));
    EXPECT_EQ(played.format(), format);
    // The output must hold exactly the file's bytes, with nothing added, dropped or altered.
    EXPECT_EQ(played.readAll(), audio);

    // Half a second at 11,025 Hz, then the rest at twice the rate, which the
    // output file (in the first format) holds in half the time.
    r = qlntool({QStringLiteral("play"), in, QStringLiteral("--rate"), QStringLiteral("22050")},
                {QStringLiteral("QUILLON_AUDIO_OUTPUT=") + out});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QLatin1String("then 22050 Hz"))) << qPrintable(r.out);
    ASSERT_TRUE(played.open(out));
    // The first half second is 5512 frames; the remaining 5513 played at 22050 Hz fill about 5513
    // / 2 = 2756 frames of the output, about 8268 in all, allowed 20 frames short and required
    // well under the 11025 of the plain run.
    EXPECT_GT(played.frames(), 5512 + 5513 / 2 - 20);
    EXPECT_LT(played.frames(), 11025 - 1000);
}

TEST(QlntoolDevices, RefusedCaptureFormatGivesTheProgramsWords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    const ToolRun r =
        qlntool({QStringLiteral("capture"), path, QStringLiteral("--seconds"), QStringLiteral("1")},
                {QStringLiteral("QUILLON_AUDIO_INPUT_FORMATS=0x011")});
    // A refused format ends the tool with exit code 1, the text for MmResult::BadFormat, a list of
    // message table entries on their own indented lines, the device's error line, and no output
    // file.
    EXPECT_EQ(r.exitCode, 1);
    const MessageTable m;
    EXPECT_TRUE(r.err.contains(WaveErrorText(MmResult::BadFormat))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(m[18] + "\n  " + m[19] + "\n  " + m[23] + "\n")) << qPrintable(r.err);
    // m[27] is the one entry the refused format list must leave out.
    EXPECT_FALSE(r.err.contains(m[27])) << "44.1 kHz is not offered";
    EXPECT_TRUE(r.err.contains(m.text(5, QStringLiteral("07")) + ": " + m[60])) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(path));
}

// Each case sets one simulated device error and expects exit code 1 with the error line built from
// message 5 with a code, a colon and a table entry.
TEST(QlntoolDevices, MissingOrBusyDevicesGiveTheProgramsWords) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("in.wav"));
    writeWav(wav, {11025, 1, 8}, QByteArray(1000, char(0x80)));
    const MessageTable m;
    const struct {
        QStringList args;
        const char* env;
        QString words;
    } cases[] = {
        {{QStringLiteral("play"), wav},
         "QUILLON_AUDIO_OUTPUT_ERROR=4",
         m.text(5, QStringLiteral("01")) + ": " + m[3]},
        {{QStringLiteral("play"), wav},
         "QUILLON_AUDIO_OUTPUT_ERROR=6",
         m.text(5, QStringLiteral("03")) + ": " + m[9]},
        {{QStringLiteral("play"), wav},
         "QUILLON_AUDIO_OUTPUT_ERROR=32",
         m.text(5, QStringLiteral("05")) + ": " + m[14]},
        {{QStringLiteral("capture"), dir.filePath(QStringLiteral("x.wav")), QStringLiteral("--seconds"),
          QStringLiteral("1")},
         "QUILLON_AUDIO_INPUT_ERROR=6",
         m.text(5, QStringLiteral("07")) + ": " + m[60]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        // The case's single NAME=value string is the only extra environment entry.
        const ToolRun r = qlntool(c.args, {QString::fromLatin1(c.env)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.words)) << qPrintable(r.err);
    }
}

TEST(QlntoolDevices, DevicesListsTheSimulatedDevicesAndBadArgumentsAreRefused) {
    ToolRun r = qlntool({QStringLiteral("devices")}, {QStringLiteral("QUILLON_AUDIO_INPUT=tone:440")});
    EXPECT_EQ(r.exitCode, 0);
    // The devices listing names the simulated implementation, the simulated input with its tone
    // setting, and the default output.
    EXPECT_TRUE(r.out.contains(QLatin1String("implementation: simulated")));
    EXPECT_TRUE(r.out.contains(QLatin1String("Simulated input (tone:440)")));
    EXPECT_TRUE(r.out.contains(QLatin1String("default output: simulated-output")));

    // Rejected here are a capture without --seconds, a negative length, and an option play does
    // not take.
    const QStringList bad[] = {
        {QStringLiteral("capture"), QStringLiteral("x.wav")},
        {QStringLiteral("capture"), QStringLiteral("x.wav"), QStringLiteral("--seconds"),
         QStringLiteral("-1")},
        {QStringLiteral("play"), QStringLiteral("x.wav"), QStringLiteral("--speed"), QStringLiteral("2")},
    };
    // Exit code 2 marks a bad command line, apart from code 1 for device failures.
    for (const QStringList& args : bad) EXPECT_EQ(qlntool(args).exitCode, 2) << qPrintable(args.join(' '));
}

}  // namespace
}  // namespace quillon
