/*
 * Runs qlntool as a separate process through RunQlntool and judges it only by its exit code,
 * standard output and standard error, for the new, info, verify, ogg encode and record commands.
 * Some tests build meeting files byte by byte from the library's encoders: audio, the table marker
 * and format word, encoded section records, the minutes strings, then the index marker and its
 * offsets. This lets info and verify be fed one chosen fault at a time. The record test swaps in
 * simulated sound devices and a private config folder through environment variables, so no real
 * hardware or user settings are touched. Each test works inside its own QTemporaryDir.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "document/minutes.h"
#include "document/section_table.h"
#include "sound/wav_file.h"
#include "test_support.h"

using namespace quillon;
using quillon::test::QlntoolRun;
using quillon::test::RunQlntool;

namespace {

QlntoolRun qlntool(const QStringList& args) {
    return RunQlntool(args);
}

}  // namespace

TEST(Qlntool, NewWritesAMeetingThatInfoAndVerifyRead) {
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("present.rtf"));
    // A small RTF fragment with bold markup; the info check below expects only its plain text,
    // "Alice and Bob".
    test::writeFile(rtf, "{\\rtf1\\ansi Alice and \\b Bob\\b0\\par}");
    const QString file = dir.filePath(QStringLiteral("m.qln"));
    QlntoolRun r =
        qlntool({QStringLiteral("new"), file, QStringLiteral("--ogg"), QStringLiteral("--quality"),
                 QStringLiteral("5"), QStringLiteral("--meeting"), QStringLiteral("Board"),
                 QStringLiteral("--date"), QStringLiteral("2009-05-14"), QStringLiteral("--present"), rtf});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QByteArray bytes = test::readFile(file);
    // The file must begin with this fixed eight-byte header.
    EXPECT_EQ(bytes.left(8), QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\xF5\x00", 8));

    r = qlntool({QStringLiteral("info"), file, QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QJsonObject info = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(info[QStringLiteral("format")].toObject()[QStringLiteral("oggQuality")].toInt(), 5);
    const QJsonObject minutes = info[QStringLiteral("minutes")].toObject();
    EXPECT_EQ(minutes[QStringLiteral("meeting")].toString(), QStringLiteral("Board"));
    // The date is stored as a number, and info reports it both raw and as the ISO date given to
    // --date.
    EXPECT_EQ(minutes[QStringLiteral("date")].toInt(), 39947);
    EXPECT_EQ(minutes[QStringLiteral("dateIso")].toString(), QStringLiteral("2009-05-14"));
    EXPECT_EQ(minutes[QStringLiteral("present")].toString(), QStringLiteral("Alice and Bob"));
    // The first index offset is 8, the length of the header checked above.
    EXPECT_EQ(info[QStringLiteral("index")].toObject()[QStringLiteral("offsets")].toArray().at(0).toInt(), 8);

    EXPECT_EQ(qlntool({QStringLiteral("verify"), file}).code, 0);
    // It refuses to replace a file unless told to.
    EXPECT_NE(qlntool({QStringLiteral("new"), file}).code, 0);
    // Both this call and the next one run against the file that already exists.
    EXPECT_EQ(qlntool({QStringLiteral("new"), file, QStringLiteral("--force")}).code, 0);
    // Even with --force, a rate of 96000 is refused.
    EXPECT_NE(qlntool({QStringLiteral("new"), file, QStringLiteral("--rate"), QStringLiteral("96000"),
                       QStringLiteral("--force")})
                  .code,
              0);
}

// qlntool new writes to a "~$<name>.saving" file beside its target first, so a folder of that name
// makes the write fail before the target exists.
TEST(Qlntool, NewSaysWhyTheMeetingCouldNotBeWritten) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.qln"));
    // A folder stands where the new file is written beside its target.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("~$m.qln.saving"))));
    const QlntoolRun r = qlntool({QStringLiteral("new"), file});
    EXPECT_EQ(r.code, 1);
    // The message must match exactly, including the full path and a trailing newline.
    EXPECT_EQ(QString::fromLocal8Bit(r.err),
              QStringLiteral("Quillon: Cannot Create File: ") + file + QLatin1Char('\n'));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(Qlntool, InfoAndVerifyReportBrokenFiles) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.qln"));
    // 3000 bytes of 'j' have no header, table or index, so both info and verify give exit code 1.
    test::writeFile(junk, QByteArray(3000, 'j'));
    QlntoolRun r = qlntool({QStringLiteral("info"), junk});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Cannot open")) << r.err.constData();
    EXPECT_EQ(qlntool({QStringLiteral("verify"), junk}).code, 1);

    // Records that leave a gap in the audio and skip a number.
    QByteArray cassette = QByteArray(100, 'a') + Le32(kTableMarker) + Le32(PcmFormatWord(11025, 8, 1));
    // Record 1 covers bytes 0..40 and record 3 covers 60..100 of the 100 audio bytes, so bytes
    // 40..60 belong to no record and number 2 is skipped.
    SectionRecord rec;
    rec.number = 1;
    rec.start = 0;
    rec.end = 40;
    cassette += EncodeRecord(rec);
    rec.number = 3;
    rec.start = 60;
    rec.end = 100;
    cassette += EncodeRecord(rec);
    // Minutes go straight after the cassette, that is, after the audio, table and records.
    QByteArray file = cassette + Minutes::EncodeStrings(QStringLiteral("x"), 1, {});
    // The right-hand side is evaluated before the append, so the four repeated words hold the
    // length of cassette plus minutes, with no index included; the second word is the cassette
    // length.
    file += Le32(kIndexMarker) + Le32(quint32(cassette.size())) + Le32(quint32(file.size())).repeated(4);
    const QString gappy = dir.filePath(QStringLiteral("gappy.qln"));
    test::writeFile(gappy, file);
    r = qlntool({QStringLiteral("verify"), gappy});
    EXPECT_EQ(r.code, 1);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // Exactly two lines come out, one for each fault, and no other complaints.
    ASSERT_EQ(lines.size(), 2) << r.out.constData();
    EXPECT_TRUE(r.out.contains("number 3 where 2 was expected"));
    EXPECT_TRUE(r.out.contains("bytes 40..60 belong to no record"));
    r = qlntool({QStringLiteral("info"), gappy});
    // info still reads a file that verify rejects, and reports 3 sections, matching the last
    // record's number rather than the two records stored.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("sections: 3"));
}

TEST(Qlntool, CompressedMeetingStreamsAreMeasuredAndChecked) {
    QTemporaryDir dir;
    // One second of a tone, encoded by qlntool itself.
    const QString wav = dir.filePath(QStringLiteral("tone.wav")),
                  ogg = dir.filePath(QStringLiteral("tone.ogg"));
    WavWriter w;
    // 22050 samples at 22,050 Hz mono make one second; each sample advances the sine by 0.1 radian
    // at amplitude 6000.
    ASSERT_TRUE(w.create(wav, RiffFormat::pcm(22050, 1, 16)));
    std::vector<qint16> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = qint16(6000 * std::sin(i * 0.1));
    // The length is in bytes: two bytes per 16-bit sample, 44100 in all.
    ASSERT_TRUE(w.write(samples.data(), qint64(samples.size() * 2)));
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(qlntool({QStringLiteral("ogg"), QStringLiteral("encode"), wav, ogg, QStringLiteral("--quality"),
                       QStringLiteral("3")})
                  .code,
              0);
    const QByteArray stream = test::readFile(ogg);
    ASSERT_TRUE(stream.startsWith("OggS"));

    // Wraps the given bytes as the audio of a one-section Ogg meeting at quality 3 and 22,050 Hz,
    // with one record spanning all of them, empty minutes and an index laid out as in the test
    // above.
    auto meeting = [&](const QByteArray& audio) {
        SectionRecord r;
        r.number = 1;
        r.end = qint32(audio.size());
        r.nameField = MakeNameField("0%01.01.2026|0%10:00:00");
        const QByteArray cassette =
            audio + Le32(kTableMarker) + Le32(OggFormatWord(3, 22050)) + EncodeRecord(r);
        QByteArray file = cassette + Minutes::EncodeStrings(QString(), 1, QString());
        return file + Le32(kIndexMarker) + Le32(quint32(cassette.size())) +
               Le32(quint32(file.size())).repeated(4);
    };
    const QString good = dir.filePath(QStringLiteral("good.qln"));
    test::writeFile(good, meeting(stream));
    EXPECT_EQ(qlntool({QStringLiteral("verify"), good}).code, 0);
    const QlntoolRun info = qlntool({QStringLiteral("info"), good, QStringLiteral("--json")});
    const QJsonObject record =
        QJsonDocument::fromJson(info.out).object()[QStringLiteral("records")].toArray().at(0).toObject();
    // The duration comes from measuring the stream, and it must come back as the one second that
    // was encoded.
    EXPECT_NEAR(record[QStringLiteral("duration")].toDouble(), 1.0, 0.01);

    QByteArray damaged = stream;
    damaged.replace(0, 4, "XggS");
    const QString bad = dir.filePath(QStringLiteral("bad.qln"));
    // The audio keeps "OggS" and the stream's next 60 bytes, and every byte after the first 64 is
    // 'z'. The length stays the same, so only the content check can catch it.
    test::writeFile(bad, meeting("OggS" + damaged.mid(4, 60) + QByteArray(damaged.size() - 64, 'z')));
    const QlntoolRun v = qlntool({QStringLiteral("verify"), bad});
    EXPECT_EQ(v.code, 1);
    EXPECT_TRUE(v.out.contains("not an Ogg Vorbis stream")) << v.out.constData();
}

// qlntool record says what the meeting holds of the take, which the device
// decides, not the seconds asked for: a new section's length, or what an
// insert added to its section. Read back with info, both cassette kinds. The
// simulated input runs ten times real time, so that a busy machine stores
// a different length from the one asked for and the figure must follow it.
TEST(Qlntool, RecordPrintsTheLengthItStored) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A private config folder keeps the user's real settings out of the run.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QUILLON_AUDIO"), QStringLiteral("simulated"));
    env.insert(QStringLiteral("QUILLON_AUDIO_INPUT"), QStringLiteral("tone:440"));
    env.insert(QStringLiteral("QUILLON_AUDIO_SPEED"), QStringLiteral("10"));
    const QDir temp(dir.filePath(QStringLiteral("temp")));
    ASSERT_TRUE(temp.mkpath(QStringLiteral(".")));
    // Takes the number after the word "recorded" in the tool's output, for example 3.01 from
    // "recorded 3.01 s", or -1 when no word follows.
    auto printed = [](const QByteArray& out) {
        const QList<QByteArray> words = out.mid(out.indexOf("recorded ")).split(' ');
        return words.size() > 1 ? words[1].toDouble() : -1.0;
    };
    auto durations = [&](const QString& file) {
        const QlntoolRun r = RunQlntool({QStringLiteral("info"), file, QStringLiteral("--json")}, env);
        std::vector<double> out;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(r.out).object()[QStringLiteral("records")].toArray())
            out.push_back(v.toObject()[QStringLiteral("duration")].toDouble());
        return out;
    };
    // Runs once for an uncompressed 22,050 Hz 16-bit mono cassette and once for an Ogg Vorbis one
    // at quality 3.
    for (const QStringList& kind :
         {QStringList{QStringLiteral("--rate"), QStringLiteral("22050"), QStringLiteral("--bits"),
                      QStringLiteral("16"), QStringLiteral("--channels"), QStringLiteral("1")},
          QStringList{QStringLiteral("--ogg"), QStringLiteral("--quality"), QStringLiteral("3")}}) {
        SCOPED_TRACE(kind.join(' ').toStdString());
        // The name comes from the option count, so the two kinds write m6.qln and m3.qln and never
        // share a file.
        const QString file = dir.filePath(QStringLiteral("m%1.qln").arg(kind.size()));
        const QStringList base{QStringLiteral("--temp"), temp.path()};
        QlntoolRun r = RunQlntool(
            QStringList{QStringLiteral("record"), file, QStringLiteral("--seconds"), QStringLiteral("0.3")} +
                kind + base,
            env);
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const double take = printed(r.out);
        std::vector<double> d = durations(file);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_NEAR(take, d[0], 0.006) << r.out.constData();
        // Only 0.3 s were asked for, but at ten times real time far more than a second arrives, so
        // the printed figure must be the stored length.
        EXPECT_GT(take, 1.0) << "ten times real time";

        // Inserts 0.2 s at second 1 of section 1. The result must still be one record, and the
        // printed length must match how much that record grew.
        r = RunQlntool(QStringList{QStringLiteral("record"), file, QStringLiteral("--seconds"),
                                   QStringLiteral("0.2"), QStringLiteral("--section"), QStringLiteral("1"),
                                   QStringLiteral("--at"), QStringLiteral("1")} +
                           base,
                       env);
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const std::vector<double> after = durations(file);
        ASSERT_EQ(after.size(), 1u);
        // An Ogg Vorbis join overlaps its streams by a few milliseconds.
        EXPECT_NEAR(printed(r.out), after[0] - d[0], 0.03) << r.out.constData();
        EXPECT_GT(printed(r.out), 0.5);
    }
}
