/*
 * Tests OpenWorkingFile and TryOpenWorkingFile on temporary files. The mode flags decide whether
 * existing content is kept or truncated. A failure is reported either as a message box through a
 * Messenger or as a WorkingFileError, depending on the overload. Deny-write sharing makes writing
 * handles exclude one another.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/working_file.h"
#include "test_support.h"

using namespace quillon;

namespace {

// Bundles a scripted message service with the tables a Messenger needs; messenger is declared last
// so the members it refers to are constructed before it.
struct Boxes {
    ScriptedMessageService service;
    MessageTable messages;
    ConversionTexts conversion;
    Messenger messenger{service, messages, conversion};
};

}  // namespace

TEST(OpenWorkingFile, ModesKeepOrReplaceContent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("~$ovqln.cas"));
    Boxes b;
    test::writeFile(path, "abcdef");
    {
        // fmOpenWrite opens at position 0 without truncating, so writing XY over abcdef leaves
        // XYcdef.
        auto f = OpenWorkingFile(path, fmOpenWrite, b.messenger);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pos(), 0);
        f->write("XY");
    }
    EXPECT_EQ(test::readFile(path), QByteArray("XYcdef"));
    {
        auto f = OpenWorkingFile(path, fmOpenReadWrite | fmShareDenyWrite, b.messenger);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->read(3), QByteArray("XYc"));
        // Seeking to 6, the end of the six-byte file, makes the write append gh.
        f->seek(6);
        f->write("gh");
    }
    EXPECT_EQ(test::readFile(path), QByteArray("XYcdefgh"));
    {
        // fmCreate truncates the existing file to zero length, and the same handle can read back
        // what it wrote.
        auto f = OpenWorkingFile(path, fmCreate, b.messenger);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->size(), 0);
        f->write("new");
        f->seek(0);
        EXPECT_EQ(f->readAll(), QByteArray("new"));
    }
    // No message box is shown while every open succeeds.
    EXPECT_TRUE(b.service.shown().empty());
}

TEST(OpenWorkingFile, FailuresShowTheOpenOrCreateBox) {
    QTemporaryDir dir;
    Boxes b;
    const QString missing = dir.filePath(QStringLiteral("none/~$ovqln.cas"));
    // The folder none does not exist, so all three opens fail.
    EXPECT_FALSE(OpenWorkingFile(missing, fmOpenRead | fmShareDenyNone, b.messenger));
    EXPECT_FALSE(OpenWorkingFile(missing, fmCreate, b.messenger));
    EXPECT_FALSE(OpenWorkingFile(missing, fmOpenReadWrite | fmShareDenyWrite, b.messenger));
    ASSERT_EQ(b.service.shown().size(), 3u);
    EXPECT_EQ(b.service.shown()[0].caption, QStringLiteral("Quillon"));
    // Only the read-only open reports Cannot Open; fmCreate and read-write with deny-write both
    // report Cannot Create.
    EXPECT_EQ(b.service.shown()[0].text, QStringLiteral("Cannot Open File: ") + missing);
    EXPECT_EQ(b.service.shown()[0].icon, MsgIcon::Error);
    EXPECT_EQ(b.service.shown()[1].text, QStringLiteral("Cannot Create File: ") + missing);
    EXPECT_EQ(b.service.shown()[2].text, QStringLiteral("Cannot Create File: ") + missing);
}

TEST(OpenWorkingFile, FailuresSayWhetherOpeningOrCreatingFailed) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none/~$ovqln.cas"));
    // On a missing folder, every mode that can write reports CannotCreate, and only the read-only
    // open reports CannotOpen.
    const struct {
        unsigned mode;
        WorkingFileError expected;
    } cases[] = {
        {fmOpenRead | fmShareDenyWrite, WorkingFileError::CannotOpen},
        {fmOpenWrite, WorkingFileError::CannotCreate},
        {fmOpenReadWrite | fmShareDenyNone, WorkingFileError::CannotCreate},
        {fmCreate, WorkingFileError::CannotCreate},
    };
    for (const auto& c : cases) {
        // error starts at the opposite value, so a passing check proves OpenWorkingFile set it.
        WorkingFileError error = c.expected == WorkingFileError::CannotOpen ? WorkingFileError::CannotCreate
                                                                            : WorkingFileError::CannotOpen;
        EXPECT_FALSE(OpenWorkingFile(missing, c.mode, &error));
        EXPECT_EQ(error, c.expected) << c.mode;
    }
    // Both texts come from a default-constructed ConversionTexts and end with the path.
    ConversionTexts texts;
    EXPECT_EQ(WorkingFileErrorText(WorkingFileError::CannotOpen, missing, texts),
              QStringLiteral("Cannot Open File: ") + missing);
    EXPECT_EQ(WorkingFileErrorText(WorkingFileError::CannotCreate, missing, texts),
              QStringLiteral("Cannot Create File: ") + missing);
}

TEST(OpenWorkingFile, DenyWriteHandlesExcludeEachOther) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("~$ovqln.xf"));
    test::writeFile(path, "x");
    // A read-write deny-write handle blocks any further deny-write open, even a read-only one,
    // while a deny-none reader still gets in.
    auto writer = TryOpenWorkingFile(path, fmOpenReadWrite | fmShareDenyWrite);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(TryOpenWorkingFile(path, fmOpenReadWrite | fmShareDenyWrite));
    EXPECT_FALSE(TryOpenWorkingFile(path, fmOpenRead | fmShareDenyWrite));
    EXPECT_TRUE(TryOpenWorkingFile(path, fmOpenRead | fmShareDenyNone));
    // Once the writer is closed, two read-only deny-write handles open together.
    writer.reset();
    auto r1 = TryOpenWorkingFile(path, fmOpenRead | fmShareDenyWrite);
    auto r2 = TryOpenWorkingFile(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_TRUE(r1 && r2);
}
