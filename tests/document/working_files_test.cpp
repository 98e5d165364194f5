/*
 * Tests WorkingFiles, which names, places, moves and deletes a meeting's temporary files in a
 * folder chosen by mode. It calls back into a WorkingFilesClient to close and reopen the cassette
 * and to report that it is busy. FakeClient records those calls and lets each test set the
 * cassette type and message number. The fixture installs FakeVolumes for each test so that a
 * folder can be marked read-only. Files move only when requestMove comes before setCurrentFolder;
 * otherwise changing folder deletes the working files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/working_files.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "test_support.h"

using namespace quillon;

namespace {

// Stands in for the application: tests set its fields and read back what the calls changed.
class FakeClient : public WorkingFilesClient {
public:
    bool vorbis = false;
    int number = 0;
    bool open = false;
    QString reopened;
    int busyCalls = 0;

    bool cassTypeIsVorbis() const override { return vorbis; }
    int messageNumber() const override { return number; }
    bool cassetteOpen() const override { return open; }
    void closeCassette() override { open = false; }
    void reopenCassette(const QString& f) override {
        reopened = f;
        // Counts as open again only if a file exists at the new path, so the test can see that the
        // cassette arrived.
        open = QFile::exists(f);
    }
    void stopAutosave() override {}
    void restartAutosave() override {}
    // Counts only the calls that turn busy on.
    void setBusy(bool b) override { busyCalls += b ? 1 : 0; }
};

struct Fixture : ::testing::Test {
    QTemporaryDir root;
    FakeVolumes vols;
    FakeClient client;
    // Declared after client, so the client is already constructed when WorkingFiles is given it.
    WorkingFiles files{client};

    // Volume queries go to vols while the test runs and are reset afterwards.
    void SetUp() override { setVolumes(&vols); }
    void TearDown() override { setVolumes(nullptr); }

    QString folder(const char* name) {
        // Returned with a trailing slash, the form in which TempFolder reports folders.
        const QString f = root.filePath(QLatin1String(name)) + QLatin1Char('/');
        QDir().mkpath(f);
        return f;
    }
    // Puts a PCM cassette, a footer and the minutes parts into the current folder.
    void fillWorkingFiles() {
        test::writeFile(files.storedCassetteFileName(), "audio");
        test::writeFile(files.FTmpFooterFileName(), "footer");
        for (const QString& f : files.minutesPartFiles()) test::writeFile(f, "part");
    }
};

}  // namespace

TEST_F(Fixture, NamesFollowTheFolder) {
    files.setMode(TempFolderMode::Current);
    const QString meet = folder("meet");
    files.setTempFolder(meet);
    EXPECT_EQ(files.TempFolder(), meet);
    EXPECT_EQ(files.FTmpCassetteFileName(), meet + QStringLiteral("~$ovqln.cas"));
    EXPECT_EQ(files.FTmpRTFFileName(), meet + QStringLiteral("~$ovqln.rtf"));
    // Index 1 of the minutes parts is the Present part, numbered _0.
    EXPECT_EQ(files.minutesPartFiles().at(1), meet + QStringLiteral("~$ovqln_Present_0.rtf"));
    EXPECT_EQ(files.TempFile(QStringLiteral("~$qlntmpf.tmp")), meet + QStringLiteral("~$qlntmpf.tmp"));

    client.vorbis = true;
    client.number = 0;
    // A compressed cassette's name carries the message number, and 0 gives _1. That file is
    // created empty, while the name for 3 is only computed.
    EXPECT_EQ(files.FTmpCassetteFileName(), meet + QStringLiteral("~$ovqln_1.cas"));
    EXPECT_TRUE(QFile::exists(meet + QStringLiteral("~$ovqln_1.cas")));  // created empty
    client.number = 3;
    EXPECT_EQ(files.FTmpCassetteFileName(), meet + QStringLiteral("~$ovqln_3.cas"));
    EXPECT_FALSE(QFile::exists(meet + QStringLiteral("~$ovqln_3.cas")));
}

TEST_F(Fixture, FolderRulesByMode) {
    // cdrom is marked read-only so that a current or custom folder can be unusable.
    const QString meet = folder("meet"), custom = folder("custom"), cd = folder("cdrom");
    vols.markReadOnly(cd);
    const struct {
        const char* what;
        TempFolderMode mode;
        QString custom;
        QString current;
        QString meetingFolder;
        QString expected;
        TempFolderMode expectedMode;
    } cases[] = {
        {"system", TempFolderMode::System, custom, meet, meet, SystemWorkFolder(), TempFolderMode::System},
        {"current", TempFolderMode::Current, custom, meet, meet, meet, TempFolderMode::Current},
        {"current on a CD goes to custom", TempFolderMode::Current, custom, cd, cd, custom,
         TempFolderMode::Current},
        {"current on a CD without custom goes to system", TempFolderMode::Current, QString(), cd, cd,
         SystemWorkFolder(), TempFolderMode::Current},
        {"custom on a CD falls back to current", TempFolderMode::Custom, cd, meet, meet, meet,
         TempFolderMode::Current},
        {"deleted custom, current on a CD: system", TempFolderMode::Custom,
         root.filePath(QStringLiteral("gone")), cd, cd, SystemWorkFolder(), TempFolderMode::System},
        {"custom", TempFolderMode::Custom, root.filePath(QStringLiteral("custom")), meet, meet, custom,
         TempFolderMode::Custom},
    };
    // Each case sets the mode, custom folder, current folder and meeting folder in that order,
    // then checks the chosen folder and the mode. A custom folder on a read-only volume gives way
    // to the current folder, and the mode becomes Current. A read-only current folder with no
    // custom folder goes to the system folder and keeps Current. The custom case passes its path
    // without a slash and still expects the slash form.
    for (const auto& c : cases) {
        WorkingFiles wf(client);
        wf.setMode(c.mode);
        wf.setCustomTempFolder(c.custom);
        wf.assignCurrentFolder(c.current);
        wf.setTempFolder(c.meetingFolder);
        EXPECT_EQ(wf.TempFolder(), c.expected) << c.what;
        EXPECT_EQ(wf.mode(), c.expectedMode) << c.what;
    }
    // A missing meeting folder in "current" mode changes nothing.
    WorkingFiles wf(client);
    wf.setMode(TempFolderMode::Current);
    wf.setTempFolder(meet);
    // A meeting folder that does not exist is ignored, and the earlier folder stays.
    wf.setTempFolder(root.filePath(QStringLiteral("missing/")));
    EXPECT_EQ(wf.TempFolder(), meet);
}

TEST_F(Fixture, SaveAsToAnotherFolderMovesTheWorkingFiles) {
    files.setMode(TempFolderMode::Current);
    const QString a = folder("a"), b = folder("b");
    QString written;
    files.setSettingWriter([&](const QString& v) { written = v; });
    files.setCurrentFolder(a);
    fillWorkingFiles();
    // A stale cassette already in b must be replaced by the moved one.
    test::writeFile(b + QStringLiteral("~$ovqln.cas"), "stale leftover");
    client.open = true;

    // requestMove must come before setCurrentFolder for the change to move the files rather than
    // delete them.
    files.requestMove();
    files.setCurrentFolder(b);
    // The setting writer receives the new folder.
    EXPECT_EQ(written, b);
    EXPECT_EQ(files.TempFolder(), b);
    EXPECT_EQ(test::readFile(b + QStringLiteral("~$ovqln.cas")), QByteArray("audio"));
    EXPECT_EQ(test::readFile(b + QStringLiteral("~$ovqln.xf")), QByteArray("footer"));
    EXPECT_EQ(test::readFile(b + QStringLiteral("~$ovqln_Closure_0.rtf")), QByteArray("part"));
    // Nothing is left behind in a.
    EXPECT_TRUE(QDir(a).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(client.reopened, b + QStringLiteral("~$ovqln.cas"));
    EXPECT_TRUE(client.open);
    // Busy is turned on exactly once during the move.
    EXPECT_EQ(client.busyCalls, 1);
}

TEST_F(Fixture, CompressedSectionFilesMoveWithTheirNumbers) {
    files.setMode(TempFolderMode::Current);
    const QString a = folder("a"), b = folder("b");
    files.setCurrentFolder(a);
    client.vorbis = true;
    // With vorbis set, numbered section files are working files too and keep their numbers in b.
    for (int i = 1; i <= 3; ++i) test::writeFile(a + WorkingFiles::sectionFileName(i), QByteArray::number(i));
    files.requestMove();
    files.setCurrentFolder(b);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(test::readFile(b + WorkingFiles::sectionFileName(i)), QByteArray::number(i)) << i;
}

TEST_F(Fixture, OpeningFromAnotherFolderDropsTheOldFiles) {
    files.setMode(TempFolderMode::Current);
    const QString a = folder("a"), b = folder("b");
    files.setCurrentFolder(a);
    fillWorkingFiles();
    files.setCurrentFolder(b);  // no move requested
    // Without a move, the old files are deleted and nothing is created in b.
    EXPECT_TRUE(QDir(a).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(b).entryList(QDir::Files).isEmpty());
}

TEST_F(Fixture, SameFolderWithoutMoveDeletesWorkingFiles) {
    files.setMode(TempFolderMode::Current);
    const QString a = folder("a");
    files.setCurrentFolder(a);
    client.vorbis = true;
    test::writeFile(a + WorkingFiles::sectionFileName(1), "1");
    test::writeFile(a + WorkingFiles::sectionFileName(2), "2");
    test::writeFile(a + QStringLiteral("~$ovqln_Strings_0.rtf"), "s");
    // A file without a working-file name is not touched.
    test::writeFile(a + QStringLiteral("minutes.qln"), "the user's own file");
    // Setting the same folder again without a move still deletes the working files there.
    files.setCurrentFolder(a);
    EXPECT_EQ(QDir(a).entryList(QDir::Files), QStringList{QStringLiteral("minutes.qln")});
}

TEST_F(Fixture, FailedMoveKeepsTheFilesWhereTheyAre) {
    files.setMode(TempFolderMode::Current);
    const QString a = folder("a"), b = folder("b");
    files.setCurrentFolder(a);
    fillWorkingFiles();
    // A folder in place of one target makes that rename fail half-way.
    QDir().mkpath(b + QStringLiteral("~$ovqln_Agenda_0.rtf/x"));
    files.requestMove();
    files.setCurrentFolder(b);
    // After the failure the folder stays a, the cassette and parts are still in a, and no cassette
    // is left in b.
    EXPECT_TRUE(files.lastMoveFailed());
    EXPECT_EQ(files.TempFolder(), a);
    EXPECT_EQ(test::readFile(a + QStringLiteral("~$ovqln.cas")), QByteArray("audio"));
    EXPECT_EQ(test::readFile(a + QStringLiteral("~$ovqln_Present_0.rtf")), QByteArray("part"));
    EXPECT_FALSE(QFile::exists(b + QStringLiteral("~$ovqln.cas")));
}

TEST_F(Fixture, MyMeetingsFolderIsCreatedOrFallsBack) {
    files.initMyMeetingsFolder(root.filePath(QStringLiteral("Documents")));
    // My Meetings is created under the given documents folder and reported with a trailing slash.
    EXPECT_EQ(files.MyMeetingsFolder(), root.filePath(QStringLiteral("Documents/My Meetings/")));
    EXPECT_TRUE(FolderExists(files.MyMeetingsFolder()));

    test::writeFile(root.filePath(QStringLiteral("blocked")), "a file, not a folder");
    WorkingFiles wf(client);
    // A file in place of a folder makes creation fail, so the system temp path is used instead.
    wf.initMyMeetingsFolder(root.filePath(QStringLiteral("blocked/Docs")));
    EXPECT_EQ(wf.MyMeetingsFolder(), SystemTempPath());
}
