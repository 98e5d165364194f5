/*
 * Exercises IniSettingsStore on real files in temporary folders. Values written through one store
 * are read back by a fresh store on the same path. Removing a key leaves its siblings in place. A
 * malformed file is renamed aside, and a file that cannot be used reads as empty. A SettingsBatch
 * holds writes back from the file until it goes out of scope.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/settings_store.h"
#include "test_support.h"

using namespace quillon;

TEST(SettingsStore, MissingValuesReadEmptyAndWritesPersist) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg/Quillon.ini"));
    {
        // The inner scope ends this store before a second one opens the same path, so the later
        // reads must come from the file and not from this object's memory.
        IniSettingsStore store(path);
        EXPECT_EQ(store.ReadSetting(QStringLiteral("QLNX")), QString());
        EXPECT_TRUE(store.WriteSetting(QStringLiteral("DefaultFont.Style"), QStringLiteral("Bold, Italic")));
        // The value mixes a space, a backslash and a semicolon, characters an INI file may treat
        // specially, to check that they survive the round trip unchanged.
        EXPECT_TRUE(store.WriteSetting(QStringLiteral("CurrentFolder"), QStringLiteral("/tmp/a b\\c;d/")));
        EXPECT_TRUE(store.setValue(kProductKey, QStringLiteral("CurrentVersion"), QStringLiteral("4.5")));
    }
    IniSettingsStore again(path);
    EXPECT_EQ(again.ReadSetting(QStringLiteral("DefaultFont.Style")), QStringLiteral("Bold, Italic"));
    EXPECT_EQ(again.ReadSetting(QStringLiteral("CurrentFolder")), QStringLiteral("/tmp/a b\\c;d/"));
    EXPECT_EQ(again.value(kProductKey, QStringLiteral("CurrentVersion")), QStringLiteral("4.5"));
    // Names are case-sensitive and the product key's values are not the version key's.
    EXPECT_EQ(again.ReadSetting(QStringLiteral("currentfolder")), QString());
    EXPECT_EQ(again.ReadSetting(QStringLiteral("CurrentVersion")), QString());
    // valueNames lists only CurrentVersion under the product key, so the values written through
    // WriteSetting were stored under a different key.
    EXPECT_EQ(again.valueNames(kProductKey), QStringList{QStringLiteral("CurrentVersion")});
}

TEST(SettingsStore, RemovingAKeyKeepsItsSiblings) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath(QStringLiteral("q.ini")));
    const QString old = QStringLiteral("Software/Orvalen/Quillon/4.3");
    store.setValue(old, QStringLiteral("QLNPath"), QStringLiteral("/opt/q/"));
    store.WriteSetting(QStringLiteral("QLNX"), QStringLiteral("5"));
    EXPECT_TRUE(store.hasKey(old));
    // removeKey drops the whole old key; the QLNX check that follows shows the store was not
    // cleared wholesale.
    EXPECT_TRUE(store.removeKey(old));
    EXPECT_FALSE(store.hasKey(old));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("QLNX")), QStringLiteral("5"));
}

TEST(SettingsStore, MalformedFileIsSetAsideNotOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.ini"));
    // A section header that never closes is a format error for the INI reader.
    static const char raw[] = "[Software\x01\xff\nQLNX=\"unterminated\n[\n\x00\x00";
    // Subtracting one drops only the literal's terminating null and keeps the two embedded nulls,
    // which a constructor taking a plain const char* would stop at.
    const QByteArray garbage(raw, sizeof(raw) - 1);
    test::writeFile(path, garbage);
    IniSettingsStore store(path);
    // The store is expected to move the bad file to the path with a .malformed suffix rather than
    // overwrite it; the streamed note explains a failure where the reader parsed the file anyway.
    ASSERT_EQ(store.setAsideFile(), path + QStringLiteral(".malformed"))
        << "the INI reader accepted the file";
    EXPECT_EQ(test::readFile(store.setAsideFile()), garbage);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("QLNX")), QString());
    // Once the file is set aside, a write to the original path succeeds again.
    EXPECT_TRUE(store.WriteSetting(QStringLiteral("QLNX"), QStringLiteral("7")));
}

TEST(SettingsStore, UnusableFileReadsEmptyAndWritesFailQuietly) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read or written, even by root.
    const QString path = dir.filePath(QStringLiteral("q.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    IniSettingsStore store(path);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("QLNX")), QString());
    // WriteSetting returns false because the path is a folder, yet the store keeps the value it
    // was given.
    EXPECT_FALSE(store.WriteSetting(QStringLiteral("QLNX"), QStringLiteral("4")));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("QLNX")), QStringLiteral("4"));  // kept in memory
}

TEST(SettingsStore, BatchedWritesReachTheFileAtTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.ini"));
    IniSettingsStore store(path);
    {
        // While the batch lives, the file is checked for QLNY, which must not be there yet.
        const SettingsBatch batch(store);
        store.WriteSetting(QStringLiteral("QLNX"), QStringLiteral("1"));
        store.WriteSetting(QStringLiteral("QLNY"), QStringLiteral("2"));
        EXPECT_FALSE(test::readFile(path).contains("QLNY"));
    }
    // A new store on the path sees QLNY only if ending the batch wrote it out.
    IniSettingsStore again(path);
    EXPECT_EQ(again.ReadSetting(QStringLiteral("QLNY")), QStringLiteral("2"));
}
