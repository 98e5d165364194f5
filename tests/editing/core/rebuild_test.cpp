// Section list lines and Rearrange Sections' rebuild on both cassette kinds:
// the new order, deletions and merges; an interrupted rebuild leaving the old
// or the new cassette, never a mix.

#include <QBuffer>
#include <QFile>

#include "document/rebuild_journal.h"
#include "document/recovery.h"
#include "edit_fixture.h"
#include "editing/rebuild_cassette.h"
#include "editing/section_entries.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Opens the file for reading and parses its section table; footer is true for the compressed
// cassette's footer file and false for the uncompressed cassette. A file that cannot be opened
// gives no table.
std::optional<SectionTable> tableOf(const QString& file, bool footer) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return ReadSectionTable(f, footer);
}

QString nameOf(const SectionRecord& r) {
    return DecodeNameText(r.nameText());
}

// A fixed name text given to merged entries so that the rebuilt table's record can be compared
// with it.
const QString kMerged =
    BuildNameText(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), kC1, kC2, "Merged Section");

// Uncompressed rebuilds take an entry's byte ranges and compressed ones its section numbers, the
// other list left empty; several items in one entry are merged, in the order given, as the
// uncompressed test shows.
RebuildEntry entry(const QString& name, std::vector<std::pair<qint64, qint64>> ranges,
                   std::vector<int> numbers) {
    return RebuildEntry{name, std::move(ranges), std::move(numbers)};
}

struct RebuildTest : EditFixture {};

}  // namespace

// The part of each name field before its first % is dropped and the fields are joined with spaces,
// so 0%50%1 off shows as 50%1 off; the duration is minutes and seconds without hours, 3725 giving
// 62:05.
TEST(SectionListLine, JoinsNumberDisplayTextAndDuration) {
    const struct {
        int k;
        const char* name;
        int seconds;
        const char* line;
    } cases[] = {
        {1, "255%02.03.2026|65280%09:00:00", 5, "1) 02.03.2026 09:00:00 (00:05)"},
        {12, "255%02.03.2026|65280%09:00:00|255%Budget", 3725, "12) 02.03.2026 09:00:00 Budget (62:05)"},
        {3, "0%01.02.2009|0%03:04:05|0%50%1 off", 60, "3) 01.02.2009 03:04:05 50%1 off (01:00)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SectionListLine(c.k, QString::fromLatin1(c.name), c.seconds), QString::fromLatin1(c.line));
}

TEST_F(RebuildTest, SectionsListLiveRecordsWithTheirDurations) {
    // Uncompressed: a deleted record between two live ones is left out.
    const int second = 11025 * 4;
    // One second of 16-bit stereo at 11025 Hz is 11025 × 4 bytes. The table is built by hand:
    // section 1 of 3 seconds and 7 bytes, a deleted record, then section 2 of 65 seconds.
    PcmCassette pcm;
    pcm.table = Le32(kTableMarker) + Le32(PcmFormatWord(11025, 16, 2)) +
                recordBytes(1, 0, 3 * second + 7, kStored) +
                recordBytes(kDeletedSection, 3 * second + 7, 4 * second + 7, kStored) +
                recordBytes(2, 4 * second + 7, 69 * second + 7, kStored);
    pcm.sections = {pcmAudio(69 * second + 7, 1)};
    writeFile(work + WorkingFiles::kCassette, pcm.bytes());
    load(false);
    // The name is written to section 2 through the cassette, and the stream is closed again.
    ASSERT_TRUE(cassette().WriteSectionName(2, QStringLiteral("Budget")));
    cassette().closeStream();
    // The deleted record is skipped, and durations are truncated, 3 seconds and 7 bytes giving
    // 00:03.
    auto sections = ReadSections(cassette(), &doc().lengths());
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1].number, 2);
    EXPECT_EQ(sections[1].start, 4 * second + 7);
    EXPECT_EQ(SectionListLine(1, sections[0].nameText, sections[0].seconds),
              QStringLiteral("1) 02.03.2026 09:00:00 (00:03)"));
    EXPECT_EQ(SectionListLine(2, sections[1].nameText, sections[1].seconds),
              QStringLiteral("2) 02.03.2026 09:00:00 Budget (01:05)"));
    EXPECT_TRUE(cassette().Sleep()) << "the stream is left as it was";

    // Compressed: durations of the section files, truncated.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    headless = std::make_unique<HeadlessDocument>(work);
    const OggCassette ogg = openOgg({1.7, 2.4});
    // Durations of 1.7 and 2.4 seconds truncate to 1 and 2, and a section's end is its own file's
    // size.
    sections = ReadSections(cassette(), &doc().lengths());
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].seconds, 1);
    EXPECT_EQ(sections[1].seconds, 2);
    EXPECT_EQ(sections[1].end, ogg.sections[1].size());
    EXPECT_EQ(SectionListLine(2, sections[1].nameText, sections[1].seconds),
              QStringLiteral("2) 02.03.2026 09:00:00 (00:02)"));
}

TEST_F(RebuildTest, UncompressedMovesDeletesAndMerges) {
    const PcmCassette old = openPcm({4000, 8000, 12000, 16000});
    // range(n) adds up the sizes of the sections before n: range(3) is 12000 to 24000, range(1) 0
    // to 4000 and range(4) 24000 to 40000.
    auto range = [&](int n) {
        qint64 start = 0;
        for (int i = 1; i < n; ++i) start += old.sections[std::size_t(i - 1)].size();
        return std::pair<qint64, qint64>(start, start + old.sections[std::size_t(n - 1)].size());
    };
    const QString third = BuildNameText(kStored, kC1, kC2, QStringLiteral("Third"));
    // New order: 3; 1 and 4 merged; 2 deleted.
    const RebuildResult r =
        RebuildCassette(doc(), {entry(third, {range(3)}, {}), entry(kMerged, {range(1), range(4)}, {})});
    ASSERT_TRUE(r.ok()) << int(r.error);

    const QByteArray bytes = readFile(work + WorkingFiles::kCassette);
    // The new audio is 12000 + 4000 + 16000 = 32000 bytes and the table marker follows it; record
    // 1 ends at 12000 and the merged record 2 runs from 12000 to 32000.
    const QByteArray audio = old.sections[2] + old.sections[0] + old.sections[3];
    EXPECT_EQ(bytes.left(audio.size()), audio);
    const auto table = tableOf(work + WorkingFiles::kCassette, false);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->markerOffset, audio.size());
    EXPECT_EQ(table->formatWord, PcmFormatWord(11025, 16, 2));
    ASSERT_EQ(table->records.size(), 2u);
    EXPECT_EQ(table->records[0].number, 1);
    EXPECT_EQ(table->records[0].end, 12000);
    EXPECT_EQ(table->records[1].number, 2);
    EXPECT_EQ(table->records[1].start, 12000);
    EXPECT_EQ(table->records[1].end, audio.size());
    EXPECT_EQ(nameOf(table->records[1]), kMerged);

    // Afterwards the cassette stands at section 1, position 0, with its stream closed and the
    // staging file gone.
    EXPECT_EQ(cassette().SectionCount, 2);
    EXPECT_EQ(cassette().MessageNumber(), 1);
    EXPECT_EQ(cassette().MessageEnd(), 12000);
    EXPECT_EQ(cassette().CurrentPos(), 0);
    EXPECT_TRUE(cassette().Sleep());
    EXPECT_FALSE(QFile::exists(work + RebuildJournal::kPcmStage));
}

TEST_F(RebuildTest, CompressedMovesDeletesAndMerges) {
    const OggCassette old = openOgg({1.0, 1.5, 2.0, 1.2});
    // The durations of the two sections to be merged are taken before the rebuild.
    const double first = seconds(section(1)), fourth = seconds(section(4));
    const RebuildResult r =
        RebuildCassette(doc(), {entry(QStringLiteral("255%x|65280%y"), {}, {3}), entry(kMerged, {}, {1, 4})});
    ASSERT_TRUE(r.ok()) << int(r.error);

    EXPECT_EQ(readFile(section(1)), old.sections[2]) << "a moved section keeps its file as it was";
    // The merged file lasts about as long as both parts together, within 0.05 seconds.
    EXPECT_NEAR(seconds(section(2)), first + fourth, 0.05);
    EXPECT_FALSE(QFile::exists(section(3)));
    EXPECT_FALSE(QFile::exists(section(4)));
    // Each footer record ends at its own file's size.
    const auto footer = tableOf(work + WorkingFiles::kFooter, true);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->formatWord, OggFormatWord(3, 22050));
    ASSERT_EQ(footer->records.size(), 2u);
    EXPECT_EQ(footer->records[0].end, old.sections[2].size());
    EXPECT_EQ(footer->records[1].number, 2);
    EXPECT_EQ(footer->records[1].end, QFile(section(2)).size());
    EXPECT_EQ(nameOf(footer->records[1]), kMerged);
    EXPECT_EQ(cassette().SectionCount, 2);
    EXPECT_EQ(cassette().MessageNumber(), 1);
    EXPECT_EQ(cassette().MessageEnd(), old.sections[2].size());
    EXPECT_TRUE(cassette().Sleep());
    // Only the cassette is left: no staging files, no journal.
    const auto files = FolderSnapshot(work);
    // No file with the rebuild's staging prefix may be left.
    for (const auto& [name, bytes] : files)
        EXPECT_FALSE(name.startsWith(QStringLiteral("~$ovrearr"))) << name.toStdString();
}

TEST_F(RebuildTest, CompressedSectionThatStaysInPlaceIsKept) {
    const OggCassette old = openOgg({1.0, 1.0, 1.0});
    // Section 1 stays first and is kept byte for byte, and section 3 moves into file 2.
    ASSERT_TRUE(RebuildCassette(doc(), {entry("a", {}, {1}), entry("b", {}, {3})}).ok());
    EXPECT_EQ(readFile(section(1)), old.sections[0]);
    EXPECT_EQ(readFile(section(2)), old.sections[2]);
    EXPECT_FALSE(QFile::exists(section(3)));
}

TEST_F(RebuildTest, ARebuildThatCannotFinishLeavesTheOldCassette) {
    const struct {
        const char* name;
        bool vorbis;
        rlim_t fileSizeLimit;  // 0: none; compressed: room for less than the merged file
        int missing;           // a working file removed first: section n, or -1 the uncompressed cassette
        qint64 freeBytes;      // -1: plenty
        RebuildError error;
    } cases[] = {
        {"uncompressed, disk full", false, 20000, 0, -1, RebuildError::WriteFailed},
        {"uncompressed, no room", false, 0, 0, 1000, RebuildError::NoRoom},
        {"uncompressed, cassette missing", false, 0, -1, -1, RebuildError::CannotOpen},
        {"compressed, disk full while merging", true, 1, 0, -1, RebuildError::MergeFailed},
        {"compressed, no room", true, 0, 0, 1000, RebuildError::NoRoom},
        {"compressed, section file missing", true, 0, 2, -1, RebuildError::CannotOpen},
    };
    // Each case starts from a fresh folder and document; a freeBytes of -1 becomes 2 to the 40th
    // bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        headless = std::make_unique<HeadlessDocument>(work);
        vols.setFreeBytes(work, c.freeBytes < 0 ? qint64(1) << 40 : c.freeBytes);
        std::vector<RebuildEntry> plan;
        if (c.vorbis) {
            openOgg({4.0, 4.0, 1.0});
            // The compressed plan merges sections 2 and 1 and keeps 3; the uncompressed plan does
            // the same with byte ranges.
            plan = {entry("a", {}, {2, 1}), entry("b", {}, {3})};
        } else {
            openPcm({10000, 10000, 10000});
            plan = {entry("a", {{10000, 20000}, {0, 10000}}, {}), entry("b", {{20000, 30000}}, {})};
        }
        // missing picks what to remove first: a section file when above 0, the uncompressed
        // cassette when below 0, nothing at 0.
        if (c.missing > 0) QFile::remove(section(c.missing));
        if (c.missing < 0) QFile::remove(work + WorkingFiles::kCassette);
        const auto before = FolderSnapshot(work);
        RebuildResult r;
        {
            std::optional<FileSizeLimit> limit;
            // For compressed cases the limit is section 2's size plus 200 bytes, less than the
            // merged file of sections 2 and 1; for uncompressed ones it is the case's 20000, below
            // the 30000 audio bytes the new cassette needs.
            if (c.fileSizeLimit && c.vorbis)
                limit.emplace(rlim_t(FileSize(section(2)) + 200));
            else if (c.fileSizeLimit)
                limit.emplace(c.fileSizeLimit);
            // The limit object lives only inside the braces, so it is gone before the folder is
            // compared.
            r = RebuildCassette(doc(), plan);
        }
        EXPECT_EQ(r.error, c.error);
        // Every failure must leave the folder exactly as it was, with all three sections.
        EXPECT_EQ(FolderSnapshot(work), before) << "the old cassette, and nothing beside it";
        EXPECT_EQ(cassette().SectionCount, 3);
    }
}

// A compressed rebuild that crashed while committing: the staged set of
// sections (3, 1) with 2 deleted, and some of the commit's steps done.
TEST_F(RebuildTest, InterruptedCommitIsFinished) {
    // The old cassette is written once into a source folder and copied into the working folder on
    // each pass.
    const QString source = root.filePath(QStringLiteral("source")) + QLatin1Char('/');
    QDir().mkpath(source);
    const OggCassette old = writeOggCassette(source, {1.0, 1.2, 0.8});
    for (int stepsDone = 0; stepsDone <= 4; ++stepsDone) {
        SCOPED_TRACE(stepsDone);
        QDir(work).removeRecursively();
        for (const auto& [name, bytes] : FolderSnapshot(source)) writeFile(work + name, bytes);
        // The new footer keeps the old footer's first 8 bytes and holds two records, old section 3
        // as 1 and old section 1 as 2, each starting at 0 in its own file.
        const QByteArray newFooter = old.footer.left(8) + recordBytes(1, 0, old.sections[2].size(), kStored) +
                                     recordBytes(2, 0, old.sections[0].size(), kStored);
        writeFile(work + RebuildJournal::stagedSectionName(1), old.sections[2]);
        writeFile(work + RebuildJournal::stagedSectionName(2), old.sections[0]);
        writeFile(work + RebuildJournal::kStagedFooter, newFooter);
        // The journal gives the new and old section counts and which staged sections exist.
        RebuildJournal journal;
        journal.sections = 2;
        journal.oldSections = 3;
        journal.staged = {1, 2};
        ASSERT_TRUE(journal.write(work));
        // The target is removed first because QFile::rename does not replace an existing file.
        auto rename = [&](const QString& from, const QString& to) {
            ASSERT_TRUE(QFile::remove(work + to));
            ASSERT_TRUE(QFile::rename(work + from, work + to));
        };
        // The commit's steps in order: staged section 1, staged section 2, removal of the unused
        // section 3, then the footer; stepsDone 0 does none of them.
        if (stepsDone >= 1) rename(RebuildJournal::stagedSectionName(1), WorkingFiles::sectionFileName(1));
        if (stepsDone >= 2) rename(RebuildJournal::stagedSectionName(2), WorkingFiles::sectionFileName(2));
        if (stepsDone >= 3) {
            ASSERT_TRUE(QFile::remove(section(3)));
        }
        if (stepsDone >= 4) rename(RebuildJournal::kStagedFooter, WorkingFiles::kFooter);

        // Recovery looks at the folder through the finished commit.
        const auto session = InspectWorkingFiles(work);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->sections, 2);
        const std::map<QString, QByteArray> expected = {
            {WorkingFiles::sectionFileName(1), old.sections[2]},
            {WorkingFiles::sectionFileName(2), old.sections[0]},
            {WorkingFiles::kFooter, newFooter},
        };
        EXPECT_EQ(FolderSnapshot(work), expected);
        EXPECT_TRUE(CompleteInterruptedRebuild(work)) << "a second run finds nothing to do";
        EXPECT_EQ(FolderSnapshot(work), expected);
    }
}

// Staged files and a cut-off journal under the new journal's name, with no finished journal, plus
// an uncompressed staging file: all of it is removed and the folder returns to the old cassette.
TEST_F(RebuildTest, StagingWithoutJournalIsRolledBack) {
    const OggCassette old = writeOggCassette(work, {1.0, 0.8});
    const auto before = FolderSnapshot(work);
    writeFile(work + RebuildJournal::stagedSectionName(1), old.sections[1]);
    writeFile(work + RebuildJournal::stagedSectionName(2), old.sections[0].left(100));
    writeFile(work + RebuildJournal::kStagedFooter, old.footer.left(8));
    writeFile(work + RebuildJournal::kJournalNew, "QLNREARRANGE 1\nsect");
    writeFile(work + RebuildJournal::kPcmStage, "half a cassette");
    EXPECT_TRUE(CompleteInterruptedRebuild(work));
    EXPECT_EQ(FolderSnapshot(work), before);
}
