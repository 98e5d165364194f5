// qlntool compress and decompress, run as users run them.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "compression_fixture.h"
#include "platform/settings_store.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Runs qlntool as a separate process on meeting files saved from the fixture's document, and reads
// the results back through the tool's info --json output.
struct QlntoolCompress : CompressionFixture {
    // The user's settings live here, away from the machine's.
    QString config = root.filePath(QStringLiteral("config"));

    // Each run gets the system environment with XDG_CONFIG_HOME pointed at the temporary config
    // folder, so the tool sees only settings written there by a test.
    QlntoolRun qlntool(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        return RunQlntool(args, env);
    }

    // Exit code 0 is expected. Standard output is parsed as JSON; output that is not a JSON object
    // yields an empty object, which then fails the field checks.
    QJsonObject info(const QString& file) {
        const QlntoolRun r = qlntool({QStringLiteral("info"), file, QStringLiteral("--json")});
        EXPECT_EQ(r.code, 0) << r.err.constData();
        return QJsonDocument::fromJson(r.out).object();
    }

    // A meeting file of three uncompressed sections.
    QString meetingFile(const char* name, int rate) {
        // Mono 16-bit at the given rate, saved complete into the temporary root rather than the
        // work folder.
        makeMeeting(rate, 1, 16, {{1.2, 440, QStringLiteral("Welcome")}, {0.8, 660, {}}, {1.6, 880, {}}});
        const QString file = root.filePath(QLatin1String(name));
        EXPECT_TRUE(doc.SaveMeeting(file, MeetingDocument::kComplete));
        return file;
    }

    // The file's sections have the made ones' names and lengths (within 10 ms).
    void expectSections(const QJsonObject& i) {
        // Records are compared by position: the k-th must be number k+1, carry the made section's
        // user name and last within 10 ms of its length.
        const QJsonArray records = i[QStringLiteral("records")].toArray();
        ASSERT_EQ(records.size(), qsizetype(sections.size()));
        for (qsizetype k = 0; k < records.size(); ++k) {
            const QJsonObject r = records[k].toObject();
            EXPECT_EQ(r[QStringLiteral("number")].toInt(), k + 1);
            EXPECT_EQ(r[QStringLiteral("userName")].toString(), sections[k].userName);
            EXPECT_NEAR(r[QStringLiteral("duration")].toDouble(), sections[k].seconds, 0.010)
                << "section " << k + 1;
        }
    }

    // Any ~$ file in the root, where the meeting files live, counts as a leftover. This pattern is
    // wider than the ~$ovcnv* one used for the working folder.
    QStringList leftovers() const {
        return QDir(root.path())
            .entryList({QStringLiteral("~$*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
};

// Returns the format object of an info result, or an empty object when the result has none.
QJsonObject format(const QJsonObject& info) {
    return info[QStringLiteral("format")].toObject();
}

}  // namespace

TEST_F(QlntoolCompress, CompressesInPlaceAndDecompressesIntoANewFile) {
    const QString file = meetingFile("m.qln", 44100);
    // With no output path, compress rewrites the meeting file itself, here at quality 2 and 22050
    // Hz.
    QlntoolRun r = qlntool({QStringLiteral("compress"), file, QStringLiteral("--quality"),
                            QStringLiteral("2"), QStringLiteral("--rate"), QStringLiteral("22050")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // The summary names the section count, the old rate and the new quality and rate.
    EXPECT_TRUE(r.out.contains("compressed:   3 sections, 44100 Hz to Ogg Vorbis quality 2 at 22050 Hz"))
        << r.out.constData();
    QJsonObject i = info(file);
    EXPECT_EQ(i[QStringLiteral("kind")].toString(), QStringLiteral("ogg"));
    EXPECT_EQ(format(i)[QStringLiteral("sampleRate")].toInt(), 22050);
    EXPECT_EQ(format(i)[QStringLiteral("oggQuality")].toInt(), 2);
    expectSections(i);
    EXPECT_EQ(qlntool({QStringLiteral("verify"), file}).code, 0);

    const QByteArray compressed = readFile(file);
    const QString back = root.filePath(QStringLiteral("back.qln"));
    // Given an output path, decompress writes back.qln and must leave the compressed source byte
    // for byte unchanged.
    r = qlntool(
        {QStringLiteral("decompress"), file, back, QStringLiteral("--rate"), QStringLiteral("11025")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(readFile(file), compressed);  // the source stays as it was
    i = info(back);
    EXPECT_EQ(i[QStringLiteral("kind")].toString(), QStringLiteral("pcm"));
    EXPECT_EQ(format(i)[QStringLiteral("sampleRate")].toInt(), 11025);
    expectSections(i);
    EXPECT_EQ(qlntool({QStringLiteral("verify"), back}).code, 0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(QlntoolCompress, DefaultsAreTheMeetingsRateAndTheUsersQuality) {
    const struct {
        const char* setting;  // "NewOggQuality", empty for no settings file
        int quality;
    } cases[] = {{"", 3}, {"6", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Cleared for each case, so the first case runs with no settings file at all and falls
        // back to quality 3.
        QDir(config).removeRecursively();
        if (*c.setting) {
            // The settings file sits under the config folder qlntool is pointed at. Its
            // NewOggQuality of 6 applies when no --quality is given.
            IniSettingsStore store(config + QStringLiteral("/Orvalen/Quillon.ini"));
            store.WriteSetting(QStringLiteral("NewOggQuality"), QLatin1String(c.setting));
        }
        const QString file = meetingFile("d.qln", 32000);
        ASSERT_EQ(qlntool({QStringLiteral("compress"), file}).code, 0);
        const QJsonObject i = info(file);
        EXPECT_EQ(format(i)[QStringLiteral("oggQuality")].toInt(), c.quality);
        // With no --rate, the meeting's own 32000 Hz is kept.
        EXPECT_EQ(format(i)[QStringLiteral("sampleRate")].toInt(), 32000);
        // Removed so the next case's meetingFile saves afresh instead of finding the compressed
        // file there.
        QFile::remove(file);
    }
}

TEST_F(QlntoolCompress, RefusesWhatDoesNotApplyAndLeavesTheFile) {
    const QString pcm = meetingFile("p.qln", 22050);
    const QString ogg = root.filePath(QStringLiteral("o.qln"));
    // ogg is produced by compressing pcm into a new file, so pcm stays uncompressed for the cases
    // below.
    ASSERT_EQ(qlntool({QStringLiteral("compress"), pcm, ogg}).code, 0);
    const QString other = root.filePath(QStringLiteral("other.qln"));
    // An unrelated existing file, used to check that compress will not replace a named output.
    writeFile(other, "not to be replaced");
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("compress"), ogg}, "compressed already"},
        {{QStringLiteral("decompress"), pcm}, "is not compressed"},
        {{QStringLiteral("compress"), pcm, QStringLiteral("--rate"), QStringLiteral("44100")},
         "44100 Hz is not offered for a meeting at 22050 Hz; choose one of 11025, 22050"},
        {{QStringLiteral("decompress"), ogg, QStringLiteral("--rate"), QStringLiteral("16000")},
         "not offered"},
        {{QStringLiteral("compress"), pcm, QStringLiteral("--quality"), QStringLiteral("11")}, "0 to 10"},
        {{QStringLiteral("compress"), pcm, QStringLiteral("--rate"), QStringLiteral("fast")}, "whole number"},
        {{QStringLiteral("compress"), pcm, other}, "exists"},
        {{QStringLiteral("compress"), root.filePath(QStringLiteral("none.qln"))}, "does not exist"},
    };
    // The bytes of both meeting files are taken once, before the cases, and compared after all of
    // them have run.
    const QByteArray pcmBytes = readFile(pcm), oggBytes = readFile(ogg);
    // Each refusal must exit non-zero, with its reason on stderr and nothing on stdout. For a
    // 22050 Hz meeting the offered rates are only 11025 and 22050, so 44100 is refused with that
    // list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const QlntoolRun r = qlntool(c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    }
    EXPECT_EQ(readFile(pcm), pcmBytes);
    EXPECT_EQ(readFile(ogg), oggBytes);
    EXPECT_EQ(readFile(other), QByteArray("not to be replaced"));
}

// A section without audio (a take stopped at once) is kept both ways, and
// every file on the way is one verify accepts: an uncompressed cassette may
// hold it anywhere, a compressed one holds it as a finished empty stream.
TEST_F(QlntoolCompress, ASectionWithoutAudioSurvivesCompressAndDecompress) {
    // The empty section comes first, in the middle or last. 0.0 s gives Tone zero frames whatever
    // its pitch.
    const std::vector<std::vector<ToneSection>> meetings = {
        {{0.0, 440, QStringLiteral("Empty")}, {0.8, 660, {}}},
        {{1.2, 440, {}}, {0.0, 0, QStringLiteral("Empty")}, {0.8, 660, {}}},
        {{1.2, 440, {}}, {0.0, 0, QStringLiteral("Empty")}},
    };
    for (const auto& tones : meetings) {
        SCOPED_TRACE(tones.size());
        makeMeeting(22050, 1, 16, tones);
        const QString file = root.filePath(QStringLiteral("empty.qln"));
        const QString back = root.filePath(QStringLiteral("back.qln"));
        // Both paths are cleared each round, so the save and the decompress output start from no
        // file.
        QFile::remove(file);
        QFile::remove(back);
        ASSERT_TRUE(doc.SaveMeeting(file, MeetingDocument::kComplete));
        // verify must accept the uncompressed original, the compressed file and the decompressed
        // one in turn.
        QlntoolRun v = qlntool({QStringLiteral("verify"), file});
        EXPECT_EQ(v.code, 0) << v.out.constData() << v.err.constData();
        ASSERT_EQ(qlntool({QStringLiteral("compress"), file}).code, 0);
        v = qlntool({QStringLiteral("verify"), file});
        EXPECT_EQ(v.code, 0) << v.out.constData() << v.err.constData();
        expectSections(info(file));
        ASSERT_EQ(qlntool({QStringLiteral("decompress"), file, back}).code, 0);
        v = qlntool({QStringLiteral("verify"), back});
        EXPECT_EQ(v.code, 0) << v.out.constData() << v.err.constData();
        expectSections(info(back));
    }
}

// Compressed, saved, opened again and decompressed, a meeting gets back its
// channels (the compressed table does not hold them) in 16 bits, and sounds
// as it did: each channel keeps its own tone.
TEST_F(QlntoolCompress, AReopenedMeetingDecompressesToItsStreamsChannelsIn16Bits) {
    // The 8-bit case shows that decompression returns 16-bit samples whatever width the meeting
    // started with.
    const struct { int channels, bits; } cases[] = {{2, 16}, {1, 16}, {2, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 channels, %2 bits").arg(c.channels).arg(c.bits).toStdString());
        makeMeeting(22050, c.channels, c.bits, {{1.5, 440, {}}, {1.0, 660, {}}});
        const QString file = root.filePath(QStringLiteral("st.qln"));
        const QString back = root.filePath(QStringLiteral("st-back.qln"));
        QFile::remove(file);
        QFile::remove(back);
        ASSERT_TRUE(doc.SaveMeeting(file, MeetingDocument::kComplete));
        ASSERT_EQ(qlntool({QStringLiteral("compress"), file}).code, 0);
        const QlntoolRun r = qlntool({QStringLiteral("decompress"), file, back});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const QJsonObject i = info(back);
        EXPECT_EQ(format(i)[QStringLiteral("channels")].toInt(), c.channels);
        EXPECT_EQ(format(i)[QStringLiteral("bitsPerSample")].toInt(), 16);
        expectSections(i);
        EXPECT_EQ(qlntool({QStringLiteral("verify"), back}).code, 0);
        // The decompressed file's own table is read so each section's audio can be sliced out of
        // its bytes.
        const auto contents = ReadMeetingFile(back);
        ASSERT_TRUE(contents && contents->table);
        const QByteArray bytes = readFile(back);
        for (std::size_t k = 0; k < 2; ++k) {
            const SectionRecord& s = contents->table->records[k];
            const QByteArray audio = bytes.mid(s.start, s.end - s.start);
            for (int ch = 0; ch < c.channels; ++ch) {
                QByteArray one;
                // Samples are 16-bit and interleaved, so channel ch starts at byte 2 × ch and
                // repeats every 2 × channels bytes. With two channels, the right channel takes
                // bytes 2–3, 6–7 and so on.
                for (qsizetype at = ch * 2; at + 1 < audio.size(); at += 2 * c.channels)
                    one.append(audio[at]).append(audio[at + 1]);
                // Tone gives channel ch the pitch hertz × (1 + 0.5 × ch), so a 440 Hz left channel
                // means 660 Hz on the right. Up to 5 Hz of difference is allowed.
                EXPECT_NEAR(Pitch(one, 22050, 1, 16), sections[k].hertz * (1.0 + 0.5 * ch), 5.0)
                    << "section " << k + 1 << ", channel " << ch + 1;
            }
        }
    }
}
