// Crashed sessions recovered into meeting files and read back independently
// (the meeting file reader and its structural checks).

#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>

#include "crashed_session.h"
#include "document/headless_document.h"
#include "document/insert_merge.h"
#include "document/meeting_file_reader.h"
#include "document/recovery.h"
#include "platform/private_files.h"

using namespace quillon;
using namespace quillon::test;

namespace {

using State = CrashedSession::State;
using Take = CrashedSession::Take;

// Fixture for the recovery tests: each case gets its own working folder under one temporary root,
// and the recovered meeting file goes to a shared "out" folder under a name taken from the case.
struct RecoveryTest : ::testing::Test {
    // Removed with everything under it when the fixture is destroyed, so cases need no cleanup of
    // their own.
    QTemporaryDir root;
    // Ends in a slash, because the tests build working file paths by appending names to it.
    QString work;
    // One meeting file per case name, so the cases of a table do not overwrite each other's
    // output.
    QString out;

    void SetUp() override { fresh(QStringLiteral("work")); }
    // A new, empty working folder (one per case of a table).
    void fresh(const QString& name) {
        // The case name becomes a folder name, so table cases with distinct names get distinct,
        // empty folders.
        work = root.filePath(name) + QLatin1Char('/');
        QDir().mkpath(work);
        // Created on every call, not just once, so it exists before the first recovery of any
        // case.
        QDir().mkpath(root.filePath(QStringLiteral("out")));
        out = root.filePath(QStringLiteral("out/") + name + QStringLiteral(".qln"));
    }

    // Recovers the working folder, checks that it was only read and that the
    // meeting file passes every structural check, and reads it back.
    MeetingFileContents recover(CrashedSession* session = nullptr) {
        // Taken before recovery so the comparison below can show that RecoverSession added,
        // removed and changed nothing in the working folder.
        const auto before = FolderSnapshot(work);
        // Writes the meeting file at out; every later check reads that file back rather than
        // trusting the result.
        const RecoveryResult r = RecoverSession(work, out);
        EXPECT_TRUE(r.ok) << qPrintable(r.error);
        EXPECT_TRUE(r.errors.isEmpty());
        EXPECT_EQ(FolderSnapshot(work), before) << "the working files changed";
        // An empty list means VerifyMeetingFile found no structural problem in the file just
        // written.
        EXPECT_EQ(VerifyMeetingFile(out), QStringList());
        // The session is copied out only when the caller asks for it; tests that do not need it
        // pass nothing.
        if (session) *session = r.session;
        QString error;
        const auto c = ReadMeetingFile(out, &error);
        EXPECT_TRUE(c && c->table) << qPrintable(error);
        // ASSERT cannot be used in a function that returns a value, so a failed read returns empty
        // contents; the expectation above has already marked the test as failed.
        return c ? *c : MeetingFileContents{};
    }
    // Everything in the meeting file before its first indexed offset; the tests compare this with
    // the cassette bytes they expect recovery to have written.
    QByteArray cassettePart(const MeetingFileContents& c) const {
        return readFile(out).left(c.index.offsets[0]);
    }
    // A record's section as stored in the meeting file: start is inclusive and end exclusive, so
    // the length is end minus start.
    QByteArray bytesOf(const SectionRecord& r) const { return readFile(out).mid(r.start, r.end - r.start); }
    QString cassette() const { return work + WorkingFiles::kCassette; }
    // Part i of the minutes as it lies in the working folder, for comparison with the part that
    // was read back from the meeting file.
    QByteArray minutesPart(int i) const {
        return readFile(
            WorkingFiles::minutesPartName(work + WorkingFiles::kRtf, WorkingFiles::kMinutesParts[i]));
    }
};

// The start time the journal is expected to carry for takes begun here; recovered new sections are
// expected to be recorded and named with it.
const QDateTime kTakeStart(QDate(2026, 3, 2), QTime(10, 30, 15));

}  // namespace

// An uncompressed take written over the cassette's table keeps exactly the audio that the last
// advance covered, cut to whole frames, followed by the saved table and a record for the take.
TEST_F(RecoveryTest, UncompressedTakeKeepsWhatTheLastAdvanceVouchedFor) {
    // 11,025 × 4 = 44,100 bytes per second of audio.
    const qint64 second = 11025 * 4;  // 11,025 Hz, stereo, 16 bits: frames of 4 bytes
    const struct {
        const char* name;
        qint64 written;   // audio bytes of the take that reached the cassette
        qint64 advanced;  // the last advance, -1 for none
        // Expected bytes kept: the advance rounded down to whole 4-byte frames, for example 102 →
        // 100 and 3 × 44,100 + 2 → 132,300. Audio written past the advance is dropped, and without
        // any advance nothing is kept, even when 30,000 bytes reached the disk.
        qint64 kept;
    } cases[] = {
        {"no audio yet", 0, -1, 0},
        {"within its first second", 30000, -1, 0},
        {"shorter than the table it overwrote", 200, 102, 100},
        {"after several seconds", 3 * second + 20000, 3 * second + 2, 3 * second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(QLatin1String(c.name));
        // Two stored sections of 4,000 and 6,000 bytes, followed by their table.
        const PcmCassette stored = writePcmCassette(work, {4000, 6000});
        writeMinutesParts(work, QStringLiteral("Board"));
        // The take starts where the table stood, so writing the take destroys the table on disk;
        // the journal is given the saved table so that recovery can put it back.
        const qint64 tableAt = stored.audioSize();
        TakeJournal journal(work);
        ASSERT_TRUE(journal.begin(
            takeOf(stored.format, false, tableAt, stored.bytes().size(), 3, cassette(), stored.table)));
        const QByteArray take = pcmAudio(c.written, 9);
        // In the "shorter than the table" case only 200 bytes land on the table, so part of the
        // old table remains; recovery must still use the journal's copy.
        writeAt(cassette(), tableAt, take);
        if (c.advanced >= 0) {
            ASSERT_TRUE(journal.advance(c.advanced));
        }

        // The output folder is searched too, but it holds no working files, so exactly one session
        // is expected.
        const auto found = FindCrashedSessions({root.filePath(QStringLiteral("out")), work});
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].folder, work);
        EXPECT_EQ(found[0].state, State::Taking);
        EXPECT_EQ(found[0].storedSections, 2);
        // Seconds are kept bytes over bytes per second, for example 100 / 44,100 in the third
        // case.
        EXPECT_DOUBLE_EQ(found[0].takeSeconds, double(c.kept) / second);
        EXPECT_TRUE(found[0].lastWritten.isValid());

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        // Expected layout: the stored sections, the kept audio, the saved table, and a record for
        // section 3 spanning the kept bytes if any were kept.
        QByteArray expected = stored.sections[0] + stored.sections[1] + take.left(c.kept) + stored.table;
        if (c.kept > 0) expected += recordBytes(3, tableAt, tableAt + c.kept, kTakeStart);
        EXPECT_EQ(cassettePart(m), expected);
        // A take with nothing kept is dropped, so the meeting keeps its two sections.
        EXPECT_EQ(s.take, c.kept > 0 ? Take::NewSection : Take::Dropped);
        EXPECT_EQ(s.sections, c.kept > 0 ? 3 : 2);
        EXPECT_EQ(m.parts[0], minutesPart(0));
        EXPECT_EQ(m.parts[1], minutesPart(1));
    }
}

// A stop that crashed while writing the final table is completed from the journal's copy of that
// table, whatever part of it had reached the cassette.
TEST_F(RecoveryTest, UncompressedStopIsFinishedWithTheTableItWasWriting) {
    const struct {
        const char* name;
        int tableBytesWritten;  // of the final table, -1 for all
        State state;
    } cases[] = {
        {"before the table", 0, State::Stopping},
        {"in the middle of the table", 150, State::Stopping},
        {"after the table", -1, State::TableWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(QLatin1String(c.name));
        const PcmCassette stored = writePcmCassette(work, {4000, 6000});
        // Two seconds of audio, so takeSeconds is expected to be exactly 2.0.
        const qint64 tableAt = stored.audioSize(), length = 2 * bytesPerSecond(stored.format);
        TakeJournal journal(work);
        ASSERT_TRUE(journal.begin(
            takeOf(stored.format, false, tableAt, stored.bytes().size(), 3, cassette(), stored.table)));
        const QByteArray take = pcmAudio(length, 9);
        writeAt(cassette(), tableAt, take);
        // The advance covers the whole take, so no audio is trimmed and the output contains all of
        // it.
        ASSERT_TRUE(journal.advance(length));
        TakeJournal::Final final;
        // The final table is the saved table plus a record for section 3; a date differing from
        // kTakeStart lets the test tell this record apart from one that recovery builds for
        // itself.
        final.table = stored.table + recordBytes(3, tableAt, tableAt + length, kStored.addDays(1));
        final.tableOffset = tableAt + length;
        final.takeBytes = length;
        // The cassette's size once the stop completes: the table's offset plus its length.
        final.finalSize = final.tableOffset + final.table.size();
        ASSERT_TRUE(journal.stopping(final));
        // Writes none, 150 bytes or all of the final table after the audio; in each case the
        // output must end with the whole table.
        writeAt(cassette(), final.tableOffset,
                c.tableBytesWritten < 0 ? final.table : final.table.left(c.tableBytesWritten));

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        // The state is Stopping until the table has been fully written, and TableWritten after
        // that.
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(cassettePart(m), stored.sections[0] + stored.sections[1] + take + final.table);
        EXPECT_EQ(s.takeSection, 3);
        EXPECT_DOUBLE_EQ(s.takeSeconds, 2.0);
    }
}

// A journal record that reached the disk only in part is ignored in favour of the last whole one,
// and a stopping record cut short counts as absent.
TEST_F(RecoveryTest, TornJournalWritesFallBackToWhatWasWhole) {
    const PcmCassette stored = writePcmCassette(work, {4000});
    const qint64 second = bytesPerSecond(stored.format), tableAt = stored.audioSize();
    TakeJournal journal(work);
    ASSERT_TRUE(journal.begin(
        takeOf(stored.format, false, tableAt, stored.bytes().size(), 2, cassette(), stored.table)));
    writeAt(cassette(), tableAt, pcmAudio(3 * second, 9));
    // Three advances of one, two and three seconds; the journal is expected to hold at least two
    // slots that it alternates between.
    ASSERT_TRUE(journal.advance(second));
    ASSERT_TRUE(journal.advance(2 * second));
    // The journal as it stood after the two-second advance, used below to undo half of the third
    // write.
    const QByteArray before = readFile(journal.fileName());
    ASSERT_TRUE(journal.advance(3 * second));
    // The last advance reached the disk only in part: the back half of its
    // slot still holds what was there.
    const QByteArray after = readFile(journal.fileName());
    // The marker is searched for twice; its second occurrence is the slot the test treats as the
    // newest.
    const qsizetype first = after.indexOf("QJSL"), newest = after.indexOf("QJSL", first + 1);
    ASSERT_GT(newest, first);
    // The third advance must have changed the first 64 bytes of that slot; otherwise restoring
    // half of it would prove nothing.
    ASSERT_NE(after.mid(newest, 64), before.mid(newest, 64));
    // Bytes 32 to 63 of the slot are put back as they were, so the slot is half new and half old.
    writeAt(journal.fileName(), newest + 32, before.mid(newest + 32, 32));

    const auto read = TakeJournal::read(journal.fileName());
    ASSERT_TRUE(read);
    // The torn three-second record is rejected and the reader falls back to the two-second one,
    // with the take's other fields intact.
    EXPECT_EQ(read->takeBytes, 2 * second);
    EXPECT_FALSE(read->final);
    EXPECT_EQ(read->take.savedTable, stored.table);
    EXPECT_EQ(read->take.startTime, kTakeStart);

    // A stopping record cut short is not there at all.
    TakeJournal::Final final;
    final.table = stored.table;
    ASSERT_TRUE(journal.stopping(final));
    ASSERT_TRUE(TakeJournal::read(journal.fileName())->final);
    // Cutting the last 3 bytes tears the stopping record, so reading must report no final.
    truncateTo(journal.fileName(), QFile(journal.fileName()).size() - 3);
    EXPECT_FALSE(TakeJournal::read(journal.fileName())->final);

    CrashedSession s;
    const MeetingFileContents m = recover(&s);
    // The stored section plus the take, whose length is the two seconds that the surviving advance
    // vouched for.
    ASSERT_EQ(m.table->records.size(), 2u);
    EXPECT_EQ(m.table->records[1].end - m.table->records[1].start, 2 * second);
}

// Finishing a take removes the journal, and the folder is then seen as idle working files that are
// recovered as they are.
TEST_F(RecoveryTest, AFinishedTakeLeavesNoJournal) {
    const PcmCassette stored = writePcmCassette(work, {4000});
    TakeJournal journal(work);
    ASSERT_TRUE(journal.begin(takeOf(stored.format, false, stored.audioSize(), stored.bytes().size(), 2,
                                     cassette(), stored.table)));
    // While the journal exists, inspection reports a take in progress.
    EXPECT_EQ(InspectWorkingFiles(work)->state, State::Taking);
    ASSERT_TRUE(journal.finish());
    EXPECT_FALSE(QFileInfo::exists(work + WorkingFiles::kJournal));
    // What is left is a meeting with unsaved changes, taken as it lies.
    const auto left = InspectWorkingFiles(work);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->state, State::Idle);
    EXPECT_FALSE(left->journal);
    // No take audio was written, so the cassette still has its one stored section.
    EXPECT_EQ(left->sections, 1);
}

// A journal that no longer matches the cassette it describes is not applied: recovery reports an
// idle session, flags the journal, explains in a note, and packs the cassette as it now is.
TEST_F(RecoveryTest, AJournalThatNoLongerFitsTheFilesIsSetAside) {
    // An insert's journal whose deletion was lost, and a cassette that has
    // changed since (a section deleted and packed).
    const PcmCassette before = writePcmCassette(work, {4000, 6000});
    TakeJournal journal(work);
    // An insert at byte 1,000 into a two-section cassette whose size is recorded in the journal;
    // rewriting the cassette with one section afterwards makes that size out of date.
    ASSERT_TRUE(journal.begin(takeOf(before.format, true, 1000, before.bytes().size(), 1,
                                     work + WorkingFiles::kInsert, before.table)));
    const PcmCassette now = writePcmCassette(work, {4000});

    CrashedSession s;
    const MeetingFileContents m = recover(&s);
    EXPECT_EQ(s.state, State::Idle);
    EXPECT_TRUE(s.journal);
    EXPECT_FALSE(s.note.isEmpty());
    // The output is the current cassette unchanged, with no trace of the journal's take.
    EXPECT_EQ(cassettePart(m), now.bytes());
}

// An uncompressed insert recovers correctly whether the crash came during the take, before or
// during the merge, or during or after writing the final table.
TEST_F(RecoveryTest, UncompressedInsertSurvivesACrashAnywhere) {
    const struct {
        const char* name;
        bool stopped;
        bool partialMergeFile;  // the merge's output half written beside the cassette
        bool merged;            // MergePcmInsert put it in place
        int tableBytesWritten;  // of the final table, -1 for all
        State state;
    } cases[] = {
        {"during the take", false, false, false, 0, State::Taking},
        {"stopping, before the merge", true, false, false, 0, State::Stopping},
        {"during the merge", true, true, false, 0, State::Stopping},
        {"after the merge", true, false, true, 0, State::Merged},
        {"during the table write", true, false, true, 100, State::Merged},
        {"after the table write", true, false, true, -1, State::TableWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(QLatin1String(c.name));
        const PcmCassette stored = writePcmCassette(work, {8000, 6000});
        writeMinutesParts(work, QStringLiteral("Inserts"));
        // The insert point of 4,000 lies inside the first section of 8,000 bytes.
        const qint64 second = bytesPerSecond(stored.format), point = 4000, tableAt = stored.audioSize();
        // When not stopped, only 20,000 bytes are vouched for by an advance, less than the length
        // of the take.
        const qint64 length = second + 4000, advanced = c.stopped ? length : 20000;
        const QString insert = work + WorkingFiles::kInsert;
        TakeJournal journal(work);
        ASSERT_TRUE(journal.begin(
            takeOf(stored.format, true, point, stored.bytes().size(), 1, insert, stored.table)));
        const QByteArray take = pcmAudio(length, 9);
        // The take goes to its own insert file, so the cassette stays untouched until the merge.
        writeFile(insert, take);
        ASSERT_TRUE(journal.advance(advanced));

        // The table after the merge: the marker, the format word copied from the stored table,
        // section 1 grown by the take's length, and section 2 shifted by it. For example, section
        // 2 spans 8,000 + length to 14,000 + length.
        const QByteArray finalTable = Le32(kTableMarker) + stored.table.mid(4, 4) +
                                      recordBytes(1, 0, 8000 + length, kStored) +
                                      recordBytes(2, 8000 + length, 14000 + length, kStored);
        // The cassette expected after the merge: the take spliced into section 1 at the point,
        // then section 2 and the final table.
        const QByteArray merged = stored.sections[0].left(point) + take + stored.sections[0].mid(point) +
                                  stored.sections[1] + finalTable;
        if (c.stopped) {
            TakeJournal::Final final;
            final.table = finalTable;
            final.tableOffset = tableAt + length;
            final.takeBytes = length;
            // The merged size is the stored cassette plus the take.
            final.finalSize = final.mergedSize = stored.bytes().size() + length;
            ASSERT_TRUE(journal.stopping(final));
        }
        // A merge output left 10,000 bytes in; the case expects recovery to ignore it and still
        // produce the full merge.
        if (c.partialMergeFile) writeFile(work + WorkingFiles::kMerge, merged.left(10000));
        if (c.merged) {
            NoProgress progress;
            // The merge returns the number of bytes it inserted and removes the insert file.
            ASSERT_EQ(MergePcmInsert(cassette(), insert, point, progress), length);
            EXPECT_FALSE(QFileInfo::exists(insert));
        }
        // The final table goes after the merged audio, at the old table offset plus the take
        // length; 100 bytes stands for a torn write.
        if (c.tableBytesWritten != 0)
            writeAt(cassette(), tableAt + length,
                    c.tableBytesWritten < 0 ? finalTable : finalTable.left(c.tableBytesWritten));

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        EXPECT_EQ(s.state, c.state);
        EXPECT_TRUE(s.insert);
        // An insert that never stopped is kept as new section 3 with the 20,000 advanced bytes,
        // and the stored sections are left unchanged.
        if (!c.stopped) {
            // The stored section stays as it was; the take follows as section 3.
            EXPECT_EQ(cassettePart(m), stored.sections[0] + stored.sections[1] + take.left(advanced) +
                                           stored.table +
                                           recordBytes(3, tableAt, tableAt + advanced, kTakeStart));
            EXPECT_EQ(s.take, Take::NewSection);
            EXPECT_EQ(s.takeSection, 3);
        } else {
            EXPECT_EQ(cassettePart(m), merged);
            EXPECT_EQ(s.take, Take::Inserted);
            EXPECT_EQ(s.takeSection, 1);
        }
        // For example, 20,000 / 44,100 seconds when not stopped, and length / second when stopped.
        EXPECT_DOUBLE_EQ(s.takeSeconds, double(advanced) / second);
        EXPECT_EQ(m.parts[0], minutesPart(0));
    }
}

namespace {

// Records the progress calls made to it, so the test can check the caption, the maximum, each
// position and the end.
struct ProgressLog : ProgressSink {
    int caption = -1;
    qint64 maximum = -1;
    std::vector<qint64> positions;
    bool ended = false;
    void begin(int c, qint64 m, const QString&) override {
        caption = c;
        maximum = m;
    }
    void advance(qint64 p) override { positions.push_back(p); }
    void end() override { ended = true; }
};

}  // namespace

// MergePcmInsert writes its result beside the cassette; when the disk fills it leaves the cassette
// and the take as they were and removes its partial output.
TEST_F(RecoveryTest, MergePcmInsertWritesBesideAndLeavesEverythingOnAFullDisk) {
    const qint64 mib = 1048576;
    // Sizes deliberately not multiples of a MiB, so the last step of the copy is a partial one.
    const QByteArray old = pcmAudio(3 * mib + 500, 1), take = pcmAudio(mib + 300, 2);
    writeFile(cassette(), old);
    const QString insert = work + WorkingFiles::kInsert;
    writeFile(insert, take);
    {
        // Caps file size at 2 MiB, below the 4 MiB-plus merged size, so the merge fails partway;
        // the cap ends with this scope.
        const FileSizeLimit full(2 * mib);
        ProgressLog progress;
        EXPECT_EQ(MergePcmInsert(cassette(), insert, mib + 8, progress), -1);
        // Progress is ended even on failure, so a caller's progress display does not stay open.
        EXPECT_TRUE(progress.ended);
    }
    EXPECT_EQ(readFile(cassette()), old);
    EXPECT_EQ(readFile(insert), take);
    EXPECT_FALSE(QFileInfo::exists(work + WorkingFiles::kMerge));

    ProgressLog progress;
    EXPECT_EQ(MergePcmInsert(cassette(), insert, mib + 8, progress), take.size());
    // The take is spliced into the cassette at byte mib + 8.
    EXPECT_EQ(readFile(cassette()), old.left(mib + 8) + take + old.mid(mib + 8));
    EXPECT_FALSE(QFileInfo::exists(insert));
    EXPECT_FALSE(QFileInfo::exists(work + WorkingFiles::kMerge));
    EXPECT_EQ(progress.caption, kProgressInserting);
    // The maximum is the size of the merged output: old plus take.
    EXPECT_EQ(progress.maximum, old.size() + take.size());
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), progress.maximum);
    // No step between reported positions exceeds 1 MiB, so progress is reported at least once per
    // MiB copied.
    for (std::size_t i = 1; i < progress.positions.size(); ++i)
        EXPECT_LE(progress.positions[i] - progress.positions[i - 1], mib);
}

// A compressed take kept only in part is cut to its last complete page, and that page is marked as
// the end of the stream so the section decodes as a whole stream.
TEST_F(RecoveryTest, CompressedTakeKeepsItsCompletePagesEndedAsAStream) {
    // One take of six seconds as it reached the disk, with the length synced
    // after every second.
    const QString scratch = root.filePath(QStringLiteral("take.ogg"));
    std::vector<qint64> synced;
    // The callback receives the file's length at each sync, once per second of audio.
    encodeTake(scratch, 6.0, 440.0, [&](qint64 n) { synced.push_back(n); });
    ASSERT_GE(synced.size(), 5u);
    const QByteArray whole = readFile(scratch);
    const std::vector<OggPage> pages = oggPages(whole);
    qint64 headersEnd = 0, afterThird = 0;
    const OggPage* third = nullptr;  // the page that ends at the third second
    for (const OggPage& p : pages) {
        // Pages with granule position 0 hold headers; headersEnd is where the last of them ends.
        if (p.granule == 0) headersEnd = p.start + p.size;
        // The first page that starts past the third sync, used below to cut a file inside a page.
        if (!afterThird && p.start > synced[2]) afterThird = p.start;
        // The pointer stays valid because pages is not changed after this loop.
        if (p.start + p.size == synced[2]) third = &p;
    }
    ASSERT_GT(headersEnd, 0);
    ASSERT_GT(afterThird, synced[2]);
    // The test relies on a page ending exactly at the third sync.
    ASSERT_TRUE(third);
    // The encoder ends its pages on packet ends; another writer may not: the
    // third second's page with the first part of a further packet on it.
    QByteArray continued = whole.left(third->start + third->size);
    {
        // In an Ogg page header, byte 26 is the segment count, and the segment table follows the
        // 27 fixed header bytes.
        const qint64 segments = quint8(continued[third->start + 26]);
        const qint64 headerEnd = third->start + 27 + segments;
        // A lacing value of 255 at the end of the segment table means the last packet continues
        // onto the next page.
        continued.insert(headerEnd, char(255));
        continued[third->start + 26] = char(segments + 1);
        // 255 body bytes for the new segment, matching its lacing value.
        continued += pcmAudio(255, 5);
        // The header length is 27 fixed bytes plus the grown segment table; the body is everything
        // after it.
        ogg_page page{reinterpret_cast<unsigned char*>(continued.data() + third->start), 28 + segments,
                      reinterpret_cast<unsigned char*>(continued.data() + headerEnd + 1),
                      long(continued.size() - headerEnd - 1)};
        // Recomputes the page CRC so the edited page is still valid and is not rejected as
        // damaged.
        ogg_page_checksum_set(&page);
        ASSERT_TRUE(oggPages(continued).back().packetContinues);
    }

    const struct {
        const char* name;
        QByteArray file;  // the take's file as on disk; null: no file
        double minSeconds, maxSeconds;
    } cases[] = {
        {"cut at the last advance", whole.left(synced[2]), 2.75, 3.0},
        {"cut in the middle of a page", whole.left(afterThird + 40), 2.75, 4.0},
        {"last page ends inside a packet", continued, double(third->granule) / 22050,
         double(third->granule) / 22050},
        {"no complete audio page", whole.left(headersEnd + 20), 0, 0},
        {"no file yet", QByteArray(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(QLatin1String(c.name));
        const OggCassette stored = writeOggCassette(work, {1.0, 1.5});
        writeMinutesParts(work, QStringLiteral("Compressed"));
        const QString takeFile = work + WorkingFiles::sectionFileName(3);
        TakeJournal journal(work);
        // With a compressed take the audio goes to its own section file rather than the cassette,
        // so the offsets are 0 and the journal holds the footer.
        ASSERT_TRUE(journal.begin(takeOf(oggFormat(), false, 0, 0, 3, takeFile, stored.footer)));
        if (!c.file.isNull()) writeFile(takeFile, c.file);
        // The advance is written even when the file is shorter than it or missing, so recovery
        // must go by what is on disk.
        ASSERT_TRUE(journal.advance(synced[2]));

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        EXPECT_EQ(s.state, State::Taking);
        EXPECT_TRUE(s.vorbis);
        // A case with a maximum of zero expects the take to be dropped.
        const bool kept = c.maxSeconds > 0;
        ASSERT_EQ(m.table->records.size(), kept ? 3u : 2u);
        EXPECT_EQ(bytesOf(m.table->records[0]), stored.sections[0]);
        EXPECT_EQ(bytesOf(m.table->records[1]), stored.sections[1]);
        EXPECT_EQ(s.take, kept ? Take::NewSection : Take::Dropped);
        EXPECT_EQ(m.parts[0], minutesPart(0));
        if (!kept) continue;
        const SectionRecord& r = m.table->records[2];
        EXPECT_EQ(r.number, 3);
        EXPECT_EQ(DecodeNameText(r.nameText()), BuildNameText(kTakeStart, kC1, kC2));
        EXPECT_GE(s.takeSeconds, c.minSeconds);
        EXPECT_LE(s.takeSeconds, c.maxSeconds);
        const auto decoded = OggStreamSeconds(out, r.start, r.end);
        ASSERT_TRUE(decoded);
        // The decoded length agrees with the reported seconds within 10 ms.
        EXPECT_NEAR(*decoded, s.takeSeconds, 0.01);
        // Everything before the last page is the take's file as it was; the
        // last page ends the stream.
        const QByteArray section = bytesOf(r);
        const std::vector<OggPage> sectionPages = oggPages(section);
        ASSERT_GE(sectionPages.size(), 2u);
        const OggPage& last = sectionPages.back();
        EXPECT_EQ(last.start + last.size, section.size());
        // Only the last page is rewritten; every byte before it is the take's file as encoded.
        EXPECT_EQ(section.left(last.start), whole.left(last.start));
        // Byte 5 of an Ogg page header holds the header flags, and 0x04 marks the last page of a
        // stream.
        EXPECT_TRUE(quint8(section[last.start + 5]) & 0x04);
        EXPECT_FALSE(last.packetContinues);
    }
}

// A compressed stop whose footer write was torn is completed from the final table in the journal,
// and the take's file is kept whole.
TEST_F(RecoveryTest, CompressedStopIsFinishedWithItsFooter) {
    const OggCassette stored = writeOggCassette(work, {1.0});
    const QString takeFile = work + WorkingFiles::sectionFileName(2);
    TakeJournal journal(work);
    ASSERT_TRUE(journal.begin(takeOf(oggFormat(), false, 0, 0, 2, takeFile, stored.footer)));
    // Advances the journal at each sync, so the whole take is vouched for by the time encoding
    // returns its size.
    const qint64 size = encodeTake(takeFile, 2.0, 500.0, [&](qint64 n) { journal.advance(n); });
    TakeJournal::Final final;
    final.table = stored.footer + recordBytes(2, 0, size, kStored.addDays(2));
    final.takeBytes = final.finalSize = size;
    ASSERT_TRUE(journal.stopping(final));
    // Only 100 bytes of the final table reach the footer file.
    writeAt(work + WorkingFiles::kFooter, 0, final.table.left(100));  // torn

    CrashedSession s;
    const MeetingFileContents m = recover(&s);
    EXPECT_EQ(s.state, State::Stopping);
    ASSERT_EQ(m.table->records.size(), 2u);
    // The take's record carries the name field from the journal's final table, not anything from
    // the torn footer.
    EXPECT_EQ(m.table->records[1].nameField, DecodeRecord(final.table.mid(8 + 140)).nameField);
    EXPECT_EQ(bytesOf(m.table->records[1]), readFile(takeFile));
    EXPECT_NEAR(s.takeSeconds, 2.0, 0.01);
}

// A compressed insert keeps the stored section whole: as it was before a stop, and merged with the
// take after one.
TEST_F(RecoveryTest, CompressedInsertNeverLosesTheStoredSection) {
    const QString scratch = root.filePath(QStringLiteral("take.ogg"));
    std::vector<qint64> synced;
    const qint64 takeSize = encodeTake(scratch, 3.0, 700.0, [&](qint64 n) { synced.push_back(n); });
    const QByteArray whole = readFile(scratch);
    const struct {
        const char* name;
        bool stopped;
        bool merged;
        State state;
    } cases[] = {
        {"during the take", false, false, State::Taking},
        {"stopping, before the merge", true, false, State::Stopping},
        {"after the merge", true, true, State::Merged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(QLatin1String(c.name));
        const OggCassette stored = writeOggCassette(work, {2.0, 1.0});
        const QString section = work + WorkingFiles::sectionFileName(1),
                      insert = work + WorkingFiles::kInsert;
        // Inserts halfway through the first section's bytes.
        const qint64 point = stored.sections[0].size() / 2;
        TakeJournal journal(work);
        ASSERT_TRUE(journal.begin(
            takeOf(oggFormat(), true, point, stored.sections[0].size(), 1, section, stored.footer)));
        // The stored section waits in the insert file while the take is encoded under its name.
        ASSERT_TRUE(QFile::rename(section, insert));
        // Unstopped, the file holds the take only up to the second sync.
        writeFile(section, c.stopped ? whole : whole.left(synced[1]));
        ASSERT_TRUE(journal.advance(c.stopped ? takeSize : synced[1]));
        if (c.stopped) {
            // Section 1's end in the working footer is its file's size, known
            // exactly only once merged; the stop records its estimate.
            TakeJournal::Final final;
            // Section 1's record is replaced by one whose end adds the take's size to the
            // section's; the rest of the footer is kept.
            final.table = stored.footer.left(8) +
                          recordBytes(1, 0, stored.sections[0].size() + takeSize, kStored) +
                          stored.footer.mid(8 + 140);
            final.takeBytes = takeSize;
            ASSERT_TRUE(journal.stopping(final));
        }
        if (c.merged) {
            TOvOggVorbis codec;
            NoProgress none;
            OggEncoding meeting;
            meeting.sampleRate = oggFormat().sampleRate;
            meeting.qualityLevel = oggFormat().oggQuality;
            // Merges in the meeting's own rate and quality, writing the merged stream under
            // section 1's name.
            const OggInsertResult r = MergeOggInsert(codec, section, insert, point, meeting, none);
            ASSERT_TRUE(r.ok) << qPrintable(r.error);
            EXPECT_GT(r.takeEnd, point);
        }

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        EXPECT_EQ(s.state, c.state);
        // Section 1 must decode in every case, whether it is the original or the merged stream.
        const auto first = OggStreamSeconds(out, m.table->records[0].start, m.table->records[0].end);
        ASSERT_TRUE(first);
        EXPECT_EQ(bytesOf(m.table->records[1]), stored.sections[1]);
        if (!c.stopped) {
            ASSERT_EQ(m.table->records.size(), 3u);
            EXPECT_EQ(bytesOf(m.table->records[0]), stored.sections[0]);
            EXPECT_EQ(s.take, Take::NewSection);
            // The take was kept up to the second sync, so between 1.75 and 2 seconds.
            EXPECT_GE(s.takeSeconds, 1.75);
            EXPECT_LE(s.takeSeconds, 2.0);
        } else {
            ASSERT_EQ(m.table->records.size(), 2u);
            EXPECT_EQ(s.take, Take::Inserted);
            EXPECT_NEAR(*first, 5.0, 0.1);  // two stored seconds around the three of the take
            if (c.merged) {
                // After a merge, section 1 in the output is the merged file as it lies on disk.
                EXPECT_EQ(bytesOf(m.table->records[0]), readFile(section));
            }
        }
    }
}

// A stop that can't join the take into its section keeps the section as it
// was and the take as a new last section, in three steps; a crash after any
// of them loses neither.
TEST_F(RecoveryTest, ACompressedInsertKeptApartByItsStopKeepsBoth) {
    // Cases cover the three steps: the take renamed to section 3, the stored section renamed back
    // from the insert file, and the footer written with a record for section 3.
    const QString scratch = root.filePath(QStringLiteral("take.ogg"));
    const qint64 takeSize = encodeTake(scratch, 1.5, 700.0);
    const QByteArray whole = readFile(scratch);
    const struct {
        const char* name;
        int steps;  // 1: the take moved to the new name; 2: the section back; 3: the table written
    } cases[] = {{"take moved", 1}, {"section back", 2}, {"table written", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(QLatin1String(c.name));
        const OggCassette stored = writeOggCassette(work, {2.0, 1.0});
        const QString section = work + WorkingFiles::sectionFileName(1),
                      insert = work + WorkingFiles::kInsert, apart = work + WorkingFiles::sectionFileName(3);
        TakeJournal journal(work);
        ASSERT_TRUE(journal.begin(
            takeOf(oggFormat(), true, 1000, stored.sections[0].size(), 1, section, stored.footer)));
        // As in an insert: the stored section waits in the insert file while the take is written
        // under its name.
        ASSERT_TRUE(QFile::rename(section, insert));
        writeFile(section, whole);
        TakeJournal::Final final;
        final.table = stored.footer;
        final.takeBytes = takeSize;
        // The stop records the unchanged footer, since the take becomes a new section rather than
        // joining section 1.
        ASSERT_TRUE(journal.stopping(final));
        // Step 1: the take moves to section 3's file name.
        ASSERT_TRUE(QFile::rename(section, apart));
        if (c.steps >= 2) {
            ASSERT_TRUE(QFile::rename(insert, section));
        }
        if (c.steps >= 3)
            writeFile(work + WorkingFiles::kFooter, stored.footer + recordBytes(3, 0, takeSize, kStored));

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        // Whichever step was last, the output has both stored sections and the take as section 3.
        ASSERT_EQ(m.table->records.size(), 3u);
        EXPECT_EQ(s.take, Take::NewSection);
        EXPECT_EQ(s.takeSection, 3);
        EXPECT_EQ(bytesOf(m.table->records[0]), stored.sections[0]);
        EXPECT_EQ(bytesOf(m.table->records[1]), stored.sections[1]);
        EXPECT_EQ(bytesOf(m.table->records[2]), whole);
        EXPECT_NEAR(s.takeSeconds, 1.5, 0.01);
    }
}

// A crash while idle packs the working files as they are, carrying minutes edited after the last
// save.
TEST_F(RecoveryTest, IdleCrashPacksTheWorkingFilesWithTheirUnsavedMinutes) {
    for (const bool vorbis : {false, true}) {
        SCOPED_TRACE(vorbis ? "compressed" : "uncompressed");
        // A saved meeting, packed from working files the way the program does.
        fresh(vorbis ? QStringLiteral("saved-ogg") : QStringLiteral("saved-pcm"));
        const QString saved = root.filePath(vorbis ? QStringLiteral("ogg.qln") : QStringLiteral("pcm.qln"));
        {
            // Scoped so that the packing document is gone before the same folder name would be
            // reused.
            HeadlessDocument packer(work);
            MeetingDocument& doc = packer.doc();
            if (vorbis)
                writeOggCassette(work, {1.0, 0.5});
            else
                writePcmCassette(work, {3000, 5000});
            writeMinutesParts(work, QStringLiteral("Saved"));
            // The document is told what the cassette holds, so that packing treats it as
            // compressed or uncompressed.
            doc.state.NewFilesAreOgg = vorbis;
            doc.cassette.setCachedKind(vorbis);
            doc.cassette.SectionCount = 2;
            // kPacked means the files were packed into the saved meeting file.
            ASSERT_EQ(doc.PackWorkingFiles(saved, MeetingDocument::kComplete), MeetingDocument::kPacked);
        }
        // Opened, its minutes changed and autosaved, then the program died.
        fresh(vorbis ? QStringLiteral("open-ogg") : QStringLiteral("open-pcm"));
        // A fresh working folder, so the reopened meeting's files come only from the saved file.
        HeadlessDocument program(work);
        MeetingDocument& doc = program.doc();
        ASSERT_TRUE(doc.OpenMeeting(saved));
        doc.minutes.meeting = QStringLiteral("Changed after saving");
        // Writes the changed minutes to the working folder, standing in for an autosave before the
        // crash.
        ASSERT_TRUE(doc.minutes.WriteMinutes());

        CrashedSession s;
        const MeetingFileContents m = recover(&s);
        EXPECT_EQ(s.state, State::Idle);
        EXPECT_FALSE(s.journal);
        EXPECT_EQ(s.vorbis, vorbis);
        EXPECT_EQ(s.sections, 2);
        const auto original = ReadMeetingFile(saved);
        ASSERT_TRUE(original);
        // The cassette part must be identical to the saved file's, since only the minutes changed.
        EXPECT_EQ(cassettePart(m), readFile(saved).left(original->index.offsets[0]));
        QString meeting, place;
        int day = 0;
        ASSERT_TRUE(Minutes::DecodeStrings(m.parts[0], &meeting, &day, &place));
        EXPECT_EQ(meeting, QStringLiteral("Changed after saving"));
        // All five minutes parts match the working folder's.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(m.parts[i], minutesPart(i));
    }
}

// A folder with no working files is neither found nor recovered, and neither is a cassette whose
// table does not reach the end of its audio; no meeting file is created in either case.
TEST_F(RecoveryTest, NothingUsableIsReportedAndWritesNothing) {
    EXPECT_TRUE(FindCrashedSessions({work}).isEmpty());
    RecoveryResult r = RecoverSession(work, out);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("no working files"))) << qPrintable(r.error);

    // A cassette whose table does not cover its audio.
    writeFile(cassette(), pcmAudio(5000, 1) + Le32(kTableMarker) + Le32(PcmFormatWord(11025, 8, 1)) +
                              recordBytes(1, 0, 4000, kStored));
    const auto found = FindCrashedSessions({work});
    ASSERT_EQ(found.size(), 1);
    // The session is still found and offered, but marked as not recoverable.
    EXPECT_FALSE(found[0].recoverable());
    r = RecoverSession(work, out);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("does not cover"))) << qPrintable(r.error);
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A save that fails on its way to the target reports a structured error naming the target, and
// leaves no output file.
TEST_F(RecoveryTest, WhatTheSaveCouldNotDoComesWithTheResult) {
    writePcmCassette(work, {4000});
    // Where the new meeting file would be written beside its target, a
    // folder is in the way.
    const QFileInfo target(out);
    // A folder at the path of the temporary file written beside the target makes creating that
    // file fail.
    ASSERT_TRUE(QDir().mkpath(target.absolutePath() + QStringLiteral("/~$") + target.fileName() +
                              QStringLiteral(".saving")));
    const RecoveryResult r = RecoverSession(work, out);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].kind, DocumentErrorKind::CannotCreateFile);
    EXPECT_EQ(r.errors[0].argument, target.absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(out));
}

// holdsWork is true only when the minutes hold non-blank text or the cassette holds audio.
TEST_F(RecoveryTest, OnlySessionsHoldingTheUsersWorkAreWorthOffering) {
    struct Case {
        const char* what;
        std::function<void(MeetingDocument&)> edit;
        bool work;
    };
    const Case cases[] = {
        {"a new meeting left as it was", [](MeetingDocument&) {}, false},
        {"a meeting title", [](MeetingDocument& d) { d.minutes.meeting = QStringLiteral("Board"); }, true},
        {"a place", [](MeetingDocument& d) { d.minutes.place = QStringLiteral("Hall 2"); }, true},
        {"agenda text",
         [](MeetingDocument& d) { d.minutes.rich(Minutes::kAgenda)->setPlainText(QStringLiteral("Budget")); },
         true},
        {"blanks only",
         [](MeetingDocument& d) { d.minutes.rich(Minutes::kClosure)->setPlainText(QStringLiteral("  \n ")); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spaces become dashes to make a folder name from the case text.
        fresh(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        HeadlessDocument program(work);
        MeetingDocument& doc = program.doc();
        // Starts a new, empty meeting in the working folder; each case then changes at most one
        // field.
        doc.NewEmptyMeeting(root.filePath(QStringLiteral("new.qln")));
        c.edit(doc);
        // Writes the minutes so that inspection sees the edit on disk.
        ASSERT_TRUE(doc.minutes.WriteMinutes());
        const QList<CrashedSession> found = FindCrashedSessions({work});
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].holdsWork(), c.work);
    }
    // Audio is work whatever the minutes hold.
    fresh(QStringLiteral("audio"));
    writePcmCassette(work, {3000});
    const QList<CrashedSession> found = FindCrashedSessions({work});
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].holdsWork());
}

// Earlier versions left the working files of the system mode in the system
// temporary folder itself, shared by every user and readable by all. The
// user's own ones move into the user's private subfolder there and are
// recovered from it; the shared folder is never read as a working folder.
TEST_F(RecoveryTest, AnEarlierVersionsSessionInASharedFolderIsMovedAsideAndRecovered) {
    const QString shared = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const PcmCassette stored = writePcmCassette(shared, {4000, 6000});
    writeMinutesParts(shared, QStringLiteral("Board"));
    writeFile(shared + QStringLiteral("notes.txt"), "not a working file");
    // The cassette and minutes written above give three files with the working-file prefix;
    // notes.txt does not match it.
    const QStringList left = QDir(shared).entryList({QStringLiteral("~$ov*")}, QDir::Files);
    ASSERT_EQ(left.size(), 3);
    // Loosened to 0644 so the checks below can show that the move tightens them.
    for (const QString& f : left) ::chmod(QFile::encodeName(shared + f).constData(), 0644);

    // Finding the session moves the user's files into their private subfolder and reports that
    // subfolder as the session's folder.
    const QList<CrashedSession> found = FindCrashedSessions({shared});
    ASSERT_EQ(found.size(), 1);
    const QString sub = shared + PrivateSubfolderName() + QLatin1Char('/');
    EXPECT_EQ(found[0].folder, sub);
    EXPECT_EQ(found[0].sections, 2);
    // The subfolder is accessible by its owner alone, and the moved files are readable and
    // writable by their owner alone.
    EXPECT_EQ(StatOf(sub).mode, 0700);
    for (const QString& f : left) {
        EXPECT_FALSE(QFileInfo::exists(shared + f)) << qPrintable(f);
        EXPECT_EQ(StatOf(sub + f).mode, 0600) << qPrintable(f);
    }
    // Files without the working-file prefix are left where they are.
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("notes.txt")));

    work = sub;
    const MeetingFileContents m = recover();
    EXPECT_EQ(cassettePart(m), stored.bytes());
    // Found again where it now lies.
    EXPECT_EQ(FindCrashedSessions({shared}).size(), 1);
}

// Nothing of another user's is offered, read, moved or changed: not their
// files among the user's in a shared folder, not their private subfolder,
// not a folder of theirs, not a folder they made under the user's own
// subfolder's name.
TEST_F(RecoveryTest, AnotherUsersWorkingFilesAreNeverFound) {
    QString why;
    const std::optional<SecondUser> other = FindSecondUser(&why);
    if (!other) GTEST_SKIP() << why.toStdString();
    auto theirs = [&](const QString& path) {
        // Changing the owner needs privileges; a failure stops the current helper call.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), other->uid, other->gid), 0)
            << qPrintable(path);
    };
    // A working session of the other user's: a cassette and minutes, with the files and folder
    // made theirs.
    auto sessionOf = [&](const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writePcmCassette(folder, {3000});
        writeMinutesParts(folder, QStringLiteral("Theirs"));
        for (const QString& f : QDir(folder).entryList(QDir::Files)) theirs(folder + f);
        theirs(folder);
    };
    const QString shared = root.filePath(QStringLiteral("shared")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    // Their session of an earlier version in the shared folder itself.
    writePcmCassette(shared, {2000});
    writeMinutesParts(shared, QStringLiteral("Theirs"));
    for (const QString& f : QDir(shared).entryList(QDir::Files)) theirs(shared + f);
    // Their private subfolder, and a folder of theirs under the user's subfolder's name.
    sessionOf(shared + QStringLiteral("~$quillon-%1/").arg(other->uid));
    const QString squatted = root.filePath(QStringLiteral("squatted")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(squatted));
    ASSERT_EQ(::chmod(QFile::encodeName(squatted).constData(), 01777), 0);
    // A folder of theirs under the name the user's own private subfolder would have, in a second
    // world-writable folder.
    sessionOf(squatted + PrivateSubfolderName() + QLatin1Char('/'));
    // A folder of theirs that others cannot write to.
    const QString foreign = root.filePath(QStringLiteral("foreign")) + QLatin1Char('/');
    // Not world-writable, since its mode is left as created.
    sessionOf(foreign);

    const QStringList folders = {shared, shared + QStringLiteral("~$quillon-%1/").arg(other->uid),
                                 squatted + PrivateSubfolderName() + QLatin1Char('/'), foreign};
    // Maps each file's full path to its bytes, so any change, addition or removal in any of the
    // four folders shows up.
    auto snapshot = [&] {
        std::map<QString, QByteArray> files;
        for (const QString& folder : folders)
            for (const auto& [name, bytes] : FolderSnapshot(folder)) files[folder + name] = bytes;
        return files;
    };
    const auto before = snapshot();
    // Four folders with three working files each.
    ASSERT_EQ(before.size(), 4u * 3u);
    EXPECT_TRUE(FindCrashedSessions({shared, squatted, foreign}).isEmpty());
    EXPECT_FALSE(InspectWorkingFiles(foreign));
    EXPECT_FALSE(RecoverSession(foreign, out).ok);
    // The user's subfolder is not created, since nothing of theirs was there to move.
    EXPECT_FALSE(QFileInfo::exists(shared + PrivateSubfolderName()));
    EXPECT_EQ(snapshot(), before);

    // The user's own files beside theirs are the only ones that move.
    const QString mine = root.filePath(QStringLiteral("mine")) + QLatin1Char('/');
    writePcmCassette(mine, {4000});
    // The user's cassette under a working-file name different from theirs, beside their files in
    // the shared folder.
    ASSERT_TRUE(QFile::rename(mine + WorkingFiles::kCassette, shared + QStringLiteral("~$ovqln_1.cas")));
    const QStringList adopted = AdoptWorkingFiles(shared);
    // Only the user's file is moved, into the user's private subfolder.
    EXPECT_EQ(adopted, QStringList{shared + PrivateSubfolderName() + QStringLiteral("/~$ovqln_1.cas")});
    // The other user's cassette is left in place and still belongs to them.
    EXPECT_EQ(StatOf(shared + WorkingFiles::kCassette).uid, other->uid);
}
