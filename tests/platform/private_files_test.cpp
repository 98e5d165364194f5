// The program's own files and folders: created 0600 and 0700, never through a
// link, never over another user's file, and shared folders told apart from
// private ones. Modes are read back with stat(2).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/private_files.h"
#include "test_support.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Each test gets its own temporary folder, which the helpers below create files, folders and
// symbolic links in.
class PrivateFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // mkpath applies the umask, so chmod then sets the exact mode. The returned path ends with a
    // slash, as the functions under test return folders.
    QString folder(const QString& name, int mode) {
        const QString f = path(name);
        EXPECT_TRUE(QDir().mkpath(f));
        EXPECT_EQ(::chmod(QFile::encodeName(f).constData(), mode_t(mode)), 0);
        return f + QLatin1Char('/');
    }
    // A file that must survive whatever is done through a link to it.
    QString victim() {
        const QString v = path(QStringLiteral("victim"));
        writeFile(v, "precious");
        return v;
    }
    void link(const QString& target, const QString& at) {
        // Creates a symbolic link at "at" that points to target; the target need not exist.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }

    QTemporaryDir m_dir;
};

// The umask does not loosen what is created.
class OpenUmask {
public:
    // Sets the new umask and keeps the old one, which the destructor restores when the scope ends.
    explicit OpenUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~OpenUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST_F(PrivateFiles, CreatedFilesAre0600WhateverTheUmask) {
    // With umask 0 nothing is masked off, so the 0600 seen below must come from the functions
    // under test.
    const OpenUmask open(0);
    for (const OwnOpen how : {OwnOpen::OpenOrCreate, OwnOpen::Replace, OwnOpen::CreateNew}) {
        // The mode's number in the file name keeps each mode's file apart.
        const QString f = path(QStringLiteral("new-%1").arg(int(how)));
        auto file = OpenOwnQFile(f, how);
        ASSERT_TRUE(file) << int(how);
        EXPECT_EQ(StatOf(f).mode, 0600) << int(how);
    }
    EXPECT_TRUE(WriteOwnFile(path(QStringLiteral("whole")), "bytes"));
    EXPECT_EQ(StatOf(path(QStringLiteral("whole"))).mode, 0600);
    writeFile(path(QStringLiteral("source")), "copied");
    // The copy is 0600 even though the source was written with the ordinary mode.
    EXPECT_TRUE(CopyOwnFile(path(QStringLiteral("source")), path(QStringLiteral("copy"))));
    EXPECT_EQ(StatOf(path(QStringLiteral("copy"))).mode, 0600);
    EXPECT_EQ(readFile(path(QStringLiteral("copy"))), QByteArray("copied"));
}

TEST_F(PrivateFiles, ModesKeepReplaceOrRefuseAnExistingFile) {
    const QString f = path(QStringLiteral("file"));
    writeFile(f, "old content");
    // The existing file is set to 0644 so that a kept file can be told from a newly created one.
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    {
        auto kept = OpenOwnQFile(f, OwnOpen::OpenOrCreate);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->readAll(), QByteArray("old content"));
    }
    // CreateNew refuses an existing file and leaves its content as it was.
    EXPECT_FALSE(OpenOwnQFile(f, OwnOpen::CreateNew));
    EXPECT_EQ(readFile(f), QByteArray("old content"));
    {
        auto fresh = OpenOwnQFile(f, OwnOpen::Replace);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->size(), 0);
    }
    // A fresh file, not the old one emptied: it has the mode of a new one.
    EXPECT_EQ(StatOf(f).mode, 0600);
    // Neither Read nor ReadWrite creates a missing file.
    EXPECT_FALSE(OpenOwnQFile(path(QStringLiteral("missing")), OwnOpen::ReadWrite));
    EXPECT_FALSE(OpenOwnQFile(path(QStringLiteral("missing")), OwnOpen::Read));
}

TEST_F(PrivateFiles, NoModeFollowsALinkOrWritesThroughIt) {
    const QString target = victim();
    const QString dangling = path(QStringLiteral("nowhere"));
    for (const OwnOpen how :
         {OwnOpen::Read, OwnOpen::ReadWrite, OwnOpen::OpenOrCreate, OwnOpen::Replace, OwnOpen::CreateNew}) {
        SCOPED_TRACE(int(how));
        // Each mode meets a link to a real file and a dangling link. The open returns -1, and the
        // link stays a link, not replaced by a file.
        for (const QString& to : {target, dangling}) {
            const QString at = path(QStringLiteral("link"));
            QFile::remove(at);
            link(to, at);
            EXPECT_EQ(OpenOwnFile(at, how), -1);
            EXPECT_TRUE(StatOf(at).link);
        }
        EXPECT_EQ(readFile(target), QByteArray("precious"));
        // Even the creating modes never create the dangling link's target.
        EXPECT_FALSE(QFile::exists(dangling));
    }
    // The loop ended with the link pointing nowhere, so these calls face a dangling link.
    const QString at = path(QStringLiteral("link"));
    EXPECT_FALSE(WriteOwnFile(at, "x"));
    EXPECT_FALSE(CopyOwnFile(target, at));
    writeFile(path(QStringLiteral("mine")), "mine");
    // A move is refused both onto the link and from it.
    EXPECT_FALSE(MoveOwnFile(path(QStringLiteral("mine")), at));
    EXPECT_FALSE(MoveOwnFile(at, path(QStringLiteral("moved"))));
    EXPECT_EQ(readFile(target), QByteArray("precious"));
    EXPECT_TRUE(StatOf(at).link);
}

TEST_F(PrivateFiles, AFileOfAnotherUserIsNeitherOpenedNorReplaced) {
    QString why;
    const std::optional<SecondUser> other = FindSecondUser(&why);
    // The test is skipped, with the reason FindSecondUser gives, when no second user is available.
    if (!other) GTEST_SKIP() << why.toStdString();
    const QString f = path(QStringLiteral("theirs"));
    writeFile(f, "their words");
    ASSERT_EQ(::chown(QFile::encodeName(f).constData(), other->uid, other->gid), 0);
    for (const OwnOpen how :
         {OwnOpen::Read, OwnOpen::ReadWrite, OwnOpen::OpenOrCreate, OwnOpen::Replace, OwnOpen::CreateNew}) {
        // Every mode refuses the file, including Replace and CreateNew, which would otherwise make
        // a new file in its place.
        EXPECT_EQ(OpenOwnFile(f, how), -1) << int(how);
    }
    EXPECT_FALSE(MoveOwnFile(f, path(QStringLiteral("taken"))));
    EXPECT_EQ(readFile(f), QByteArray("their words"));
    // The file keeps its content and its owner.
    EXPECT_EQ(StatOf(f).uid, other->uid);
}

TEST_F(PrivateFiles, SharedFoldersAreThoseOthersCanWriteTo) {
    const struct {
        const char* name;
        int mode;
        bool shared;
    } cases[] = {
        {"private", 0700, false},       {"readable", 0755, false}, {"group-writable", 0775, true},
        {"world-writable", 0777, true}, {"sticky", 01777, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSharedFolder(folder(QLatin1String(c.name), c.mode)), c.shared) << c.name;
    }
    // A missing folder counts as shared.
    EXPECT_TRUE(IsSharedFolder(path(QStringLiteral("missing"))));
    QString why;
    if (const std::optional<SecondUser> other = FindSecondUser(&why)) {
        const QString theirs = folder(QStringLiteral("theirs"), 0755);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other->uid, other->gid), 0);
        // A folder of another user counts as shared even with mode 0755, and is not the user's
        // own.
        EXPECT_TRUE(IsSharedFolder(theirs));
        EXPECT_FALSE(IsOwnFolder(theirs));
    }
}

TEST_F(PrivateFiles, APrivateFolderIsARealFolderOfTheUsersWithMode0700) {
    const OpenUmask open(0);
    const QString fresh = path(QStringLiteral("a/b/c/"));
    ASSERT_TRUE(MakePrivateFolder(fresh));
    // Every missing level of the path is created with mode 0700, despite the umask of 0.
    for (const char* f : {"a", "a/b", "a/b/c"}) EXPECT_EQ(StatOf(path(QLatin1String(f))).mode, 0700) << f;
    // A loose one is tightened.
    const QString loose = folder(QStringLiteral("loose"), 0755);
    ASSERT_TRUE(MakePrivateFolder(loose));
    EXPECT_EQ(StatOf(loose).mode, 0700);
    // A link to a folder, or a file, is not one.
    const QString elsewhere = folder(QStringLiteral("elsewhere"), 0755);
    link(elsewhere, path(QStringLiteral("linked")));
    // A link to a folder is refused, and the folder it points to keeps its mode.
    EXPECT_FALSE(MakePrivateFolder(path(QStringLiteral("linked"))));
    EXPECT_EQ(StatOf(elsewhere).mode, 0755);
    writeFile(path(QStringLiteral("plain")), "x");
    EXPECT_FALSE(MakePrivateFolder(path(QStringLiteral("plain"))));
}

TEST_F(PrivateFiles, WorkingFilesGoIntoAPrivateSubfolderOfASharedFolder) {
    const QString own = folder(QStringLiteral("own"), 0755);
    // A folder that is not shared is returned as it is, and no subfolder is created in it.
    EXPECT_EQ(PrivateFolderIn(own), own);
    EXPECT_FALSE(QFileInfo::exists(own + PrivateSubfolderName()));
    for (const int mode : {01777, 0777, 0775}) {
        const QString shared = folder(QStringLiteral("shared-%1").arg(mode, 0, 8), mode);
        const QString sub = shared + PrivateSubfolderName() + QLatin1Char('/');
        // For each shared mode the result is the private subfolder, with a trailing slash. It has
        // mode 0700 and is owned by the effective user, while the shared folder's own mode is left
        // alone.
        EXPECT_EQ(PrivateFolderIn(shared), sub);
        EXPECT_EQ(StatOf(sub).mode, 0700);
        EXPECT_EQ(StatOf(sub).uid, ::geteuid());
        EXPECT_EQ(StatOf(shared).mode, mode);
    }
    // The subfolder's name taken by a link: no folder there.
    const QString trap = folder(QStringLiteral("trap"), 01777);
    const QString elsewhere = folder(QStringLiteral("elsewhere"), 0755);
    link(elsewhere, trap + PrivateSubfolderName());
    // A link in the subfolder's place gives an empty result instead of a folder.
    EXPECT_TRUE(PrivateFolderIn(trap).isEmpty());
    EXPECT_EQ(StatOf(elsewhere).mode, 0755);
    // A missing folder also gives an empty result.
    EXPECT_TRUE(PrivateFolderIn(path(QStringLiteral("missing"))).isEmpty());
}

TEST_F(PrivateFiles, TheSystemModeUsesAPrivateFolderInTheCache) {
    const QString cache = folder(QStringLiteral("cache"), 0755);
    const QString tmp = folder(QStringLiteral("tmp"), 01777);
    // Both variables stay set for the rest of the test, so the folders are found in this test's
    // temporary folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString work = cache + QStringLiteral("Orvalen/Quillon/work/");
    // The work folder lies under the cache folder, and both functions return it while it is
    // usable.
    EXPECT_EQ(CacheWorkFolder(), work);
    EXPECT_EQ(SystemWorkFolder(), work);
    EXPECT_EQ(StatOf(work).mode, 0700);
    EXPECT_EQ(StatOf(work).uid, ::geteuid());

    // A link in the folder's place is not used: the private subfolder of the
    // system temporary folder stands in.
    ASSERT_TRUE(QDir(work).removeRecursively());
    const QString elsewhere = folder(QStringLiteral("elsewhere"), 0755);
    // The removed work folder's name is now taken by a link to another folder.
    link(elsewhere, cache + QStringLiteral("Orvalen/Quillon/work"));
    const QString sub = tmp + PrivateSubfolderName() + QLatin1Char('/');
    EXPECT_EQ(SystemWorkFolder(), sub);
    EXPECT_EQ(StatOf(sub).mode, 0700);
    EXPECT_EQ(StatOf(elsewhere).mode, 0755);
}

TEST_F(PrivateFiles, MovingKeepsTheFileAndNeverReplacesTheTarget) {
    const QString a = path(QStringLiteral("a")), b = path(QStringLiteral("b"));
    writeFile(a, "audio");
    ASSERT_EQ(::chmod(QFile::encodeName(a).constData(), 0600), 0);
    // The moved file keeps its content and its 0600 mode, and the source name is gone.
    ASSERT_TRUE(MoveOwnFile(a, b));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readFile(b), QByteArray("audio"));
    EXPECT_EQ(StatOf(b).mode, 0600);
    writeFile(a, "other");
    // A move onto an existing file is refused, and both files keep their content.
    EXPECT_FALSE(MoveOwnFile(a, b));
    EXPECT_EQ(readFile(b), QByteArray("audio"));
    EXPECT_EQ(readFile(a), QByteArray("other"));
}

}  // namespace
