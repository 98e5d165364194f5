// qlntool export and import, run as users run them.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "conversion_fixture.h"
#include "sound/wav_file.h"
#include "test_support.h"

namespace quillon {
namespace {

// qlntool runs the built binary from QUILLON_BIN_DIR as a child process, and each test applies it
// to a meeting file written fresh by SetUp. Tests read results back through qlntool's own info
// --json output and through WAV and Ogg readers. They check exit codes, text on stderr, and that
// failed runs leave the meeting file byte for byte or create no output. SetUp, path and records
// must be used within one test, because m_dir and m_meeting belong to the fixture instance.
test::ToolRun qlntool(const QStringList& args) {
    return test::runTool(QStringLiteral(QUILLON_BIN_DIR "/qlntool"), args);
}

class QlntoolExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_meeting = path("m.qln");
        // Two mono 22050 Hz PCM sections of 0.5 s and 0.8 s, the second named "Budget", in a
        // meeting named "Board"; later length checks rely on this 1.3 s total.
        test::writeFile(m_meeting, test::pcmMeetingFile(22050, 1, 16,
                                                        {{test::pcmTone(22050, 1, 16, 0.5, 1)},
                                                         {test::pcmTone(22050, 1, 16, 0.8, 2), "Budget"}},
                                                        QStringLiteral("Board")));
    }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QJsonArray records() {
        const test::ToolRun r = qlntool({QStringLiteral("info"), m_meeting, QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        // If stdout is not a JSON object, the chain yields an empty array, so size checks fail
        // instead of crashing.
        return QJsonDocument::fromJson(r.out).object()[QStringLiteral("records")].toArray();
    }

    QTemporaryDir m_dir;
    QString m_meeting;
};

TEST_F(QlntoolExchange, ImportAddsSectionsAndSavesTheMeeting) {
    test::writeSndfileWav(path("Talk.wav"), 44100, 2, SF_FORMAT_PCM_24, false, 1.2);
    test::writeOgg(path("o.ogg"), 48000, 1, 0.9, {QStringLiteral("TITLE=Outlook")});
    // Files given in one call are appended in argument order, so they become records 2 and 3. The
    // WAV is named after its file and the Ogg after its TITLE.
    const test::ToolRun r = qlntool({QStringLiteral("import"), m_meeting, path("Talk.wav"), path("o.ogg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray recs = records();
    ASSERT_EQ(recs.size(), 4);
    EXPECT_EQ(recs[2].toObject()[QStringLiteral("userName")].toString(), QStringLiteral("Talk"));
    EXPECT_NEAR(recs[2].toObject()[QStringLiteral("duration")].toDouble(), 1.2, 0.01);
    EXPECT_EQ(recs[3].toObject()[QStringLiteral("userName")].toString(), QStringLiteral("Outlook"));
    EXPECT_NEAR(recs[3].toObject()[QStringLiteral("duration")].toDouble(), 0.9, 0.01);
    // A successful verify prints nothing on stdout.
    EXPECT_TRUE(qlntool({QStringLiteral("verify"), m_meeting}).out.isEmpty());
}

TEST_F(QlntoolExchange, AFailedImportLeavesTheMeetingFileAlone) {
    test::writeSndfileWav(path("good.wav"), 22050, 1, SF_FORMAT_PCM_16, false, 0.5);
    test::writeFile(path("bad.mp3"), QByteArray(3000, 'z'));
    const QByteArray before = test::readFile(m_meeting);
    // The bad MP3 comes after a good WAV, and the file must still be unchanged, so even the first
    // file's section must not be saved.
    const test::ToolRun r = qlntool({QStringLiteral("import"), m_meeting, path("good.wav"), path("bad.mp3")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Cannot read from file: bad.mp3")) << r.err.constData();
    EXPECT_EQ(test::readFile(m_meeting), before);
}

TEST_F(QlntoolExchange, ExportWritesEachFormatAndRange) {
    test::ToolRun r =
        qlntool({QStringLiteral("export"), m_meeting, path("s.wav"), QStringLiteral("--section"),
                 QStringLiteral("2"), QStringLiteral("--rate"), QStringLiteral("11025")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    WavReader wav;
    ASSERT_TRUE(wav.open(path("s.wav")));
    EXPECT_EQ(wav.format(), (WaveFormat{11025, 1, 16}));
    // Section 2 at 11025 Hz must be mono 16-bit, and 0.8 s is about 8820 frames.
    EXPECT_NEAR(double(wav.frames()) / 11025, 0.8, 0.001);

    r = qlntool({QStringLiteral("export"), m_meeting, path("all.ogg"), QStringLiteral("--all"),
                 QStringLiteral("--quality"), QStringLiteral("5")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Both sections together last 0.5 + 0.8 = 1.3 s.
    EXPECT_NEAR(test::oggSeconds(path("all.ogg")), 1.3, 0.001);

    r = qlntool({QStringLiteral("export"), m_meeting, path("t"), QStringLiteral("--separate"),
                 QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--bitrate"),
                 QStringLiteral("48")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // --separate with base "t" writes one file per section, numbered from 001 with no extension.
    EXPECT_TRUE(QFileInfo::exists(path("t001")));
    EXPECT_TRUE(QFileInfo::exists(path("t002")));

    r = qlntool({QStringLiteral("export"), m_meeting, path("min.rtf"), QStringLiteral("--minutes")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(test::readFile(path("min.rtf")).startsWith("{\\rtf1"));
}

TEST_F(QlntoolExchange, ExportErrorsAreToldAndFail) {
    struct Case {
        QStringList args;
        const char* text;
    };
    // The first argument of each row is the output name and the rest are options; the expected
    // text must appear on stderr.
    const Case cases[] = {
        {{QStringLiteral("x.flac")}, "--format"},
        {{QStringLiteral("x.wav"), QStringLiteral("--section"), QStringLiteral("9")}, "no section 9"},
        {{QStringLiteral("x.wav"), QStringLiteral("--rate"), QStringLiteral("48000")}, "not at 48000 Hz"},
        {{QStringLiteral("x.mp3"), QStringLiteral("--bitrate"), QStringLiteral("320")}, "320 kBit/s"},
        {{QStringLiteral("x.wav"), QStringLiteral("--all"), QStringLiteral("--separate")}, "usage"},
    };
    for (const Case& c : cases) {
        QStringList args{QStringLiteral("export"), m_meeting};
        args << c.args;
        // The output name is moved into the temp folder, so the check for no output file looks in
        // the right place.
        args[2] = m_dir.filePath(args[2]);
        const test::ToolRun r = qlntool(args);
        EXPECT_NE(r.exitCode, 0) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.constData();
        EXPECT_FALSE(QFileInfo::exists(args[2]));
    }
    // A missing meeting file must fail and explain itself on stderr.
    const test::ToolRun missing = qlntool({QStringLiteral("export"), path("none.qln"), path("x.wav")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.err.isEmpty());
}

}  // namespace
}  // namespace quillon
