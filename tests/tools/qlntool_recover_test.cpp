// qlntool recover on working files left by a crash, checked with qlntool's
// own info and verify.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "crashed_session.h"
#include "platform/settings_store.h"

using namespace quillon;
using namespace quillon::test;

namespace {

QlntoolRun qlntool(const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    return RunQlntool(args, env);
}

// A take of two seconds (and a little that never reached the disk) after the
// stored sections, as the program leaves it when it dies.
void crashDuringATake(const QString& work, bool vorbis, const QString& scratch) {
    // The minutes parts are written first, then the stored sections and the take journal.
    QDir().mkpath(work);
    writeMinutesParts(work, QStringLiteral("Crash"));
    if (!vorbis) {
        // Two stored sections of 4000 and 6000 bytes. The take starts where their audio ends and
        // is journaled as section 3 of the cassette.
        const PcmCassette stored = writePcmCassette(work, {4000, 6000});
        const qint64 second = bytesPerSecond(stored.format), at = stored.audioSize();
        TakeJournal journal(work);
        ASSERT_TRUE(journal.begin(takeOf(stored.format, false, at, stored.bytes().size(), 3,
                                         work + WorkingFiles::kCassette, stored.table)));
        // Two seconds plus 1000 bytes land in the cassette, but the journal below records only two
        // seconds, so recovery must trust the journal. The test expects exactly 2.0 s.
        writeAt(work + WorkingFiles::kCassette, at, pcmAudio(2 * second + 1000, 3));
        ASSERT_TRUE(journal.advance(2 * second));
        return;
    }
    const OggCassette stored = writeOggCassette(work, {1.0, 1.0});
    std::vector<qint64> synced;
    // Encodes three seconds of a 440 Hz tone into the scratch file and collects the byte counts
    // reported through the callback.
    encodeTake(scratch, 3.0, 440.0, [&](qint64 n) { synced.push_back(n); });
    const QString take = work + WorkingFiles::sectionFileName(3);
    TakeJournal journal(work);
    // A compressed take goes into its own section file at offset 0, carrying the stored cassette's
    // footer.
    ASSERT_TRUE(journal.begin(takeOf(oggFormat(), false, 0, 0, 3, take, stored.footer)));
    // The file holds 700 bytes past the second reported count, while the journal stops at that
    // count, so the recovered take is shorter than what was written.
    writeFile(take, readFile(scratch).left(synced.at(1) + 700));
    ASSERT_TRUE(journal.advance(synced.at(1)));
}

}  // namespace

TEST(QlntoolRecover, RecoversATakeOfEitherKindIntoAMeetingInfoAndVerifyRead) {
    for (const bool vorbis : {false, true}) {
        SCOPED_TRACE(vorbis ? "compressed" : "uncompressed");
        QTemporaryDir dir;
        // The trailing slash matters, because the helpers join file names onto this path directly.
        const QString work = dir.filePath(QStringLiteral("work")) + QLatin1Char('/');
        crashDuringATake(work, vorbis, dir.filePath(QStringLiteral("take.ogg")));
        const QString file = dir.filePath(QStringLiteral("recovered.qln"));

        QlntoolRun r = qlntool({QStringLiteral("recover"), file, QStringLiteral("--temp"), work});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        // The output aligns its values in a column, hence the two spaces.
        EXPECT_TRUE(r.out.contains("sections:  3")) << r.out.constData();
        EXPECT_TRUE(r.out.contains("kept as section 3")) << r.out.constData();
        if (!vorbis) {
            EXPECT_TRUE(r.out.contains("take:      2.0 s")) << r.out.constData();
        }

        EXPECT_EQ(qlntool({QStringLiteral("verify"), file}).code, 0);
        r = qlntool({QStringLiteral("info"), file, QStringLiteral("--json")});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const QJsonObject info = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(info[QStringLiteral("kind")].toString(),
                  vorbis ? QStringLiteral("ogg") : QStringLiteral("pcm"));
        EXPECT_EQ(info[QStringLiteral("sections")].toInt(), 3);
        const QJsonArray records = info[QStringLiteral("records")].toArray();
        ASSERT_EQ(records.size(), 3);
        const double seconds = records[2].toObject()[QStringLiteral("duration")].toDouble();
        if (vorbis) {
            // A compressed take is cut back to the journaled point, so it comes out somewhat under
            // two seconds. An uncompressed one is exactly two.
            EXPECT_GT(seconds, 1.75);
            EXPECT_LE(seconds, 2.0);
        } else {
            EXPECT_DOUBLE_EQ(seconds, 2.0);
        }
        // Section 3 must carry this name text, with the colour and date fields as given.
        EXPECT_EQ(records[2].toObject()[QStringLiteral("nameText")].toString(),
                  QStringLiteral("255%02.03.2026|65280%10:30:15"));
        EXPECT_EQ(info[QStringLiteral("minutes")].toObject()[QStringLiteral("meeting")].toString(),
                  QStringLiteral("Crash"));

        // Like qlntool new, it replaces a file only when told to.
        const QByteArray before = readFile(file);
        r = qlntool({QStringLiteral("recover"), file, QStringLiteral("--temp"), work});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("exists")) << r.err.constData();
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(qlntool({QStringLiteral("recover"), file, QStringLiteral("--temp"), work,
                           QStringLiteral("--force")})
                      .code,
                  0);
    }
}

TEST(QlntoolRecover, SaysWhereItLookedWhenNothingIsThere) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recovered.qln"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // A folder with no working files gives exit code 1, an error naming that folder, and no output
    // file.
    QlntoolRun r = qlntool({QStringLiteral("recover"), file, QStringLiteral("--temp"), empty});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no working files of a crashed session found in " + empty.toUtf8()))
        << r.err.constData();
    EXPECT_FALSE(QFileInfo::exists(file));

    // Without --temp: the system temporary folder and the folders the
    // settings name.
    const QString tmp = dir.filePath(QStringLiteral("tmp")), config = dir.filePath(QStringLiteral("config"));
    const QString meetings = dir.filePath(QStringLiteral("meetings")) + QLatin1Char('/');
    QDir().mkpath(tmp);
    QDir().mkpath(meetings);
    // Points the settings' current folder at the meetings folder, in a settings file under the
    // private config folder.
    IniSettingsStore(config + QStringLiteral("/Orvalen/Quillon.ini"))
        .WriteSetting(QStringLiteral("CurrentFolder"), meetings);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    r = qlntool({QStringLiteral("recover"), file}, env);
    EXPECT_EQ(r.code, 1);
    // Both the temporary folder and the one named in the settings must appear in the list of
    // places searched.
    EXPECT_TRUE(r.err.contains(tmp.toUtf8())) << r.err.constData();
    EXPECT_TRUE(r.err.contains(meetings.toUtf8())) << r.err.constData();

    crashDuringATake(meetings, false, QString());
    r = qlntool({QStringLiteral("recover"), file}, env);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // A crashed session in the settings' folder is found without --temp, and the output names
    // where it was found.
    EXPECT_TRUE(r.out.contains("recovered: " + meetings.toUtf8())) << r.out.constData();
}

// Earlier versions left the system mode's working files in the system
// temporary folder itself; qlntool recover still finds a session of the
// user's there, once moved into the user's private subfolder. With another
// mode in the settings, that folder is not searched at all.
TEST(QlntoolRecover, FindsASessionAnEarlierVersionLeftInTheSystemTemporaryFolder) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // Separate config and cache folders keep each run away from the user's own.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    // The private subfolder name ends in the effective user id, so each user of a shared temporary
    // folder has a different one.
    const QString sub = QStringLiteral("~$quillon-%1/").arg(::geteuid());
    // The empty selection uses the system mode; "USR" stands for any other mode.
    for (const char* selection : {"", "USR"}) {
        SCOPED_TRACE(selection);
        const QString tmp =
            dir.filePath(QStringLiteral("tmp-%1").arg(QLatin1String(selection))) + QLatin1Char('/');
        QDir().mkpath(tmp);
        // Mode 01777 makes the folder world-writable and sticky, like a shared system temporary
        // folder.
        ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
        // The crashed session is left at the top of the temporary folder, not in the subfolder.
        crashDuringATake(tmp, false, QString());
        env.insert(QStringLiteral("TMPDIR"), tmp);
        IniSettingsStore(config + QStringLiteral("/Orvalen/Quillon.ini"))
            .WriteSetting(QStringLiteral("TempFolderSelection"), QLatin1String(selection));
        const QString file = dir.filePath(QStringLiteral("recovered-%1.qln").arg(QLatin1String(selection)));
        const QlntoolRun r = qlntool({QStringLiteral("recover"), file}, env);
        // With another mode, the folder is not searched: it is absent from the error, and no
        // subfolder is created.
        if (*selection) {
            EXPECT_EQ(r.code, 1);
            EXPECT_FALSE(r.err.contains(tmp.toUtf8())) << r.err.constData();
            EXPECT_FALSE(QFileInfo::exists(tmp + sub));
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err.constData();
        // The session is reported from the private subfolder, so it was moved there before
        // recovery.
        EXPECT_TRUE(r.out.contains("recovered: " + (tmp + sub).toUtf8())) << r.out.constData();
        EXPECT_TRUE(r.out.contains("sections:  3")) << r.out.constData();
        EXPECT_EQ(qlntool({QStringLiteral("verify"), file}).code, 0);
        // After recovery, no "~$ov" files remain at the top of the temporary folder.
        EXPECT_TRUE(QDir(tmp).entryList({QStringLiteral("~$ov*")}, QDir::Files).isEmpty());
    }
}
