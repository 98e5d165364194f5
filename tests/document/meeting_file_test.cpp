/*
 * Tests how MeetingDocument reads and writes meeting files: a cassette part (audio, then the table
 * marker, a format word and one record per section), five minutes parts, and a 24-byte index at
 * the end. Each test builds a file by hand with record and meetingFile, opens it with OpenFile,
 * and checks the document's fields, the working files and the errors returned. Saving through
 * SaveMeeting, SaveAs or PackMeeting is then checked by comparing bytes. Failures a command
 * returns are compared apart from those RecordingHost collects. FakeVolumes and FileSizeLimit
 * create low-space and failed-write cases.
 */
#include <QDateTime>
#include <QFile>
#include <QTextDocument>

#include "document/meeting_file_reader.h"
#include "document_fixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// The format word written right after the table marker, for 11025 Hz, 8-bit mono. Tests compare
// packed bytes against it.
const QByteArray kPcmWord = Le32(PcmFormatWord(11025, 8, 1));

// A PCM meeting with two sections, as the Windows program lays it out.
QByteArray twoSectionPcmMeeting() {
    // 30 bytes of audio for section 1 and 20 for section 2, so the records cover audio bytes 0–30
    // and 30–50.
    const QByteArray audio = QByteArray(30, 'a') + QByteArray(20, 'b');
    const QByteArray cassette = audio + Le32(kTableMarker) + kPcmWord + record(1, 0, 30) + record(2, 30, 50);
    // The five minutes parts, in the order the index lists them: the strings part (meeting, day
    // number, place), Present as RTF, Agenda as plain text, and empty Action and Closure parts.
    return meetingFile(cassette,
                       {Minutes::EncodeStrings(QStringLiteral("Board"), 40000, QStringLiteral("Room 2")),
                        "{\\rtf1\\ansi Present text\\par}", "agenda plain", "", ""});
}

}  // namespace

TEST_F(DocumentFixture, MeetingWithoutSectionsPacksToTheBareTable) {
    doc.cassette.SampleRate = 11025;
    doc.NewEmptyMeeting(path("empty.qln"));
    doc.minutes.meeting = QStringLiteral("M");
    doc.minutes.place.clear();
    ASSERT_EQ(doc.PackMeeting(path("empty.qln"), MeetingDocument::kComplete), MeetingDocument::kPacked);
    const QByteArray file = readFile(path("empty.qln"));
    // An empty meeting has no audio, so its cassette part is only the 8 bytes of marker and format
    // word.
    EXPECT_EQ(file.left(8), Le32(kTableMarker) + kPcmWord);
    // The last 24 bytes are the index. Its first offset is 8 because the cassette part ends there.
    EXPECT_EQ(file.right(24).left(8), Le32(kIndexMarker) + Le32(8));
    // The last 20 bytes are the five offsets. The one at +4 is where Present begins, so the
    // strings part runs from 8 up to it.
    const QByteArray strings = file.mid(8, ReadLe32(file.right(20).constData() + 4) - 8);
    QString m, p;
    int d = 0;
    ASSERT_TRUE(Minutes::DecodeStrings(strings, &m, &d, &p));
    EXPECT_EQ(m, QStringLiteral("M"));
    EXPECT_EQ(p, QString());
    // No date was set, so the packed day number is today's.
    EXPECT_EQ(d, Minutes::DayNumber(QDate::currentDate()));
    // The strings part starts with the FF FE byte order mark of UTF-16LE.
    EXPECT_TRUE(strings.startsWith("\xFF\xFE"));
    // A successful pack clears the modified flag.
    EXPECT_FALSE(doc.state.Modified);
}

TEST_F(DocumentFixture, OpensAHandMadePcmMeetingAndSavesItBackByteForByte) {
    const QByteArray original = twoSectionPcmMeeting();
    writeFile(path("board.qln"), original);
    const OpenResult opened = doc.OpenFile(path("board.qln"));
    EXPECT_EQ(opened.errors, DocumentErrors());
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(doc.origin(), MeetingOrigin::File);
    EXPECT_EQ(doc.state.CurrentQLNFile, path("board.qln"));
    EXPECT_EQ(doc.cassette.SectionCount, 2);
    EXPECT_EQ(doc.cassette.SampleRate, 11025);
    EXPECT_EQ(doc.minutes.meeting, QStringLiteral("Board"));
    EXPECT_EQ(doc.minutes.date, 40000);
    EXPECT_EQ(doc.minutes.place, QStringLiteral("Room 2"));
    EXPECT_EQ(doc.minutes.rich(Minutes::kPresent)->toPlainText(), QStringLiteral("Present text"));
    EXPECT_EQ(doc.minutes.rich(Minutes::kAgenda)->toPlainText(), QStringLiteral("agenda plain"));
    // Opening a file also puts it first in the recent-files settings.
    EXPECT_EQ(store.ReadSetting(QStringLiteral("RecentQLNFile1")), path("board.qln"));
    EXPECT_EQ(doc.cassette.MessageNumber(), 1);
    EXPECT_EQ(doc.cassette.ReadSectionName(1), QStringLiteral("0%01.02.2009|0%03:04:05"));

    ASSERT_TRUE(doc.SaveMeeting(path("copy.qln"), MeetingDocument::kComplete));
    const QByteArray saved = readFile(path("copy.qln"));
    // The cassette part is kept byte for byte; the minutes are written anew.
    const qint32 o0 = qint32(ReadLe32(saved.right(20).constData()));
    EXPECT_EQ(saved.left(o0), original.left(o0));
    MeetingDocument::Kind audioOnly = MeetingDocument::kAudioOnly;
    ASSERT_TRUE(doc.SaveMeeting(path("audio.qln"), audioOnly));
    const QByteArray audio = readFile(path("audio.qln"));
    // An audio-only save writes the cassette part and an index whose five offsets all equal o0, so
    // every minutes part is empty.
    EXPECT_EQ(audio, original.left(o0) + Le32(kIndexMarker) + Le32(o0).repeated(5));
}

// The index is found from the end of the file; a first offset whose low
// bytes are the marker's (0xFA) puts false markers right behind the true one.
TEST_F(DocumentFixture, OffsetsEndingInTheIndexMarkerByteStillOpen) {
    const QByteArray strings = Minutes::EncodeStrings(QStringLiteral("Board"), 40000, QString());
    struct Case {
        const char* what;
        int o0;                // the cassette part's size
        QList<int> partSizes;  // Strings, Present, Agenda, Action, Closure
    };
    const Case cases[] = {
        {"O0 ends in FA, all parts empty", 0x3FA, {0, 0, 0, 0, 0}},
        {"O0 ends in FA, the rest do not", 0x4FA, {int(strings.size()), 3, 0, 0, 0}},
        {"O0 ends in FA FA", 0xFAFA, {int(strings.size()), 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes 8 bytes (marker and format word) and one record off o0, so the cassette part comes
        // out exactly o0 bytes and the first index offset ends in FA.
        const int audio = c.o0 - 8 - int(kRecordSize);
        QByteArray cassette = QByteArray(audio, 'a') + Le32(kTableMarker) + kPcmWord + record(1, 0, audio);
        ASSERT_EQ(cassette.size(), c.o0);
        QList<QByteArray> parts;
        for (int i = 0; i < 5; ++i) {
            // Uses the real strings part only when the case asks for its exact size. Any other
            // size is filled with 'x' bytes.
            const bool stringsPart = i == 0 && c.partSizes[0] == int(strings.size());
            parts << (stringsPart ? strings : QByteArray(c.partSizes[i], 'x'));
        }
        const QByteArray file = meetingFile(cassette, parts);
        writeFile(path("fa.qln"), file);
        QFile f(path("fa.qln"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto index = ReadMeetingIndex(f);
        ASSERT_TRUE(index.has_value());
        // The true marker must be found at file size minus kMeetingIndexSize, even with FA bytes
        // in the offsets behind it.
        EXPECT_EQ(index->marker, file.size() - kMeetingIndexSize);
        EXPECT_EQ(index->offsets[0], c.o0);
        const OpenResult opened = doc.OpenFile(path("fa.qln"));
        EXPECT_TRUE(opened.opened);
        EXPECT_EQ(doc.cassette.SectionCount, 1);
    }
}

// "\xFE" is a letter ("þ") of section names; a name holding four of them
// in a row must not pass for the table's marker.
TEST_F(DocumentFixture, ASectionNamedWithTheMarkersBytesStillOpens) {
    for (const int at : {0, 1, 5}) {
        SCOPED_TRACE(at);
        // Puts the eight FE bytes after 0, 1 or 5 'x' letters, so a four-byte window of them
        // starts at different offsets in the record.
        const QByteArray name = "0%01.02.2009|0%03:04:05|0%" + QByteArray(at, 'x') + QByteArray(8, '\xFE');
        const QByteArray audio = QByteArray(30, 'a') + QByteArray(20, 'b');
        const QByteArray cassette =
            audio + Le32(kTableMarker) + kPcmWord + record(1, 0, 30) + record(2, 30, 50, name);
        // With no parts given, meetingFile writes five empty minutes parts.
        writeFile(path("thorn.qln"), meetingFile(cassette, {}));
        const OpenResult opened = doc.OpenFile(path("thorn.qln"));
        EXPECT_TRUE(opened.opened);
        ASSERT_EQ(doc.cassette.SectionCount, 2);
        // The user's part of the name must come back whole: the x letters and all eight FE
        // letters.
        EXPECT_EQ(UserNameOf(doc.cassette.ReadSectionName(2)),
                  QString(at, QLatin1Char('x')) + QString(8, QChar(0xFE)));
    }
}

TEST_F(DocumentFixture, CompressedMeetingRoundTripsWithLongMinutes) {
    // Two Ogg section streams (their content does not matter to the container)
    // and minutes long enough to push the footer far from the file's end.
    const QByteArray s1 = "OggS-first-stream", s2 = "OggS-second";
    // "OggS-first-stream" is 17 bytes and "OggS-second" 11, so the records cover bytes 0–17 and
    // 17–28. The format word carries quality 4 at 22050 Hz.
    const QByteArray footer = Le32(kTableMarker) + Le32(OggFormatWord(4, 22050)) + record(1, 0, s1.size()) +
                              record(2, s1.size(), s1.size() + s2.size());
    // 120000 letters of RTF text in Present put the table far from the file's end. Its plain
    // length is checked on reopening.
    const QByteArray longText = "{\\rtf1 " + QByteArray(120000, 'x') + "}";
    // The strings part has an empty meeting name, day 1 and an empty place.
    writeFile(path("ogg.qln"), meetingFile(s1 + s2 + footer, {Minutes::EncodeStrings({}, 1, {}), longText}));
    ASSERT_EQ(doc.OpenFile(path("ogg.qln")).errors, DocumentErrors());
    EXPECT_TRUE(doc.cassette.isVorbis());
    EXPECT_EQ(doc.cassette.SectionCount, 2);
    EXPECT_EQ(doc.cassette.OggQuality, 4);
    // Opening unpacks each Ogg section into its own working file, byte for byte.
    EXPECT_EQ(readFile(working(WorkingFiles::sectionFileName(1))), s1);
    EXPECT_EQ(readFile(working(WorkingFiles::sectionFileName(2))), s2);

    ASSERT_TRUE(doc.SaveMeeting(path("ogg2.qln"), MeetingDocument::kComplete));
    const QByteArray saved = readFile(path("ogg2.qln"));
    // A save writes the sections back in order, followed by the table marker and format word.
    EXPECT_TRUE(saved.startsWith(s1 + s2 + footer.left(8)));
    // A second document with its own working folder, so its unpacking leaves doc's working files
    // alone.
    MeetingDocument other(store, messages, host);
    other.files.setMode(TempFolderMode::Current);
    other.files.setCurrentFolder(root.filePath(QStringLiteral("other/")));
    QDir().mkpath(root.filePath(QStringLiteral("other")));
    other.files.setCurrentFolder(root.filePath(QStringLiteral("other/")));
    other.OpenFile(path("ogg2.qln"));
    EXPECT_EQ(other.cassette.SectionCount, 2);
    EXPECT_EQ(other.minutes.rich(Minutes::kPresent)->toPlainText().size(), 120000);
}

TEST_F(DocumentFixture, BrokenFilesOpenAsNewMeetings) {
    QByteArray noIndex = twoSectionPcmMeeting();
    // Cutting the 24-byte index off and adding 2000 'z' bytes leaves no index to find at the end.
    noIndex.chop(24);
    noIndex += QByteArray(2000, 'z');
    QByteArray badOffsets = twoSectionPcmMeeting();
    // The first offset sits 20 bytes from the end. 900000 points past the file.
    badOffsets.replace(badOffsets.size() - 20, 4, Le32(900000));
    const struct {
        const char* name;
        QByteArray bytes;
        DocumentError error;
    } cases[] = {
        {"noindex.qln", noIndex, {DocumentErrorKind::CorruptMeetingFile, path("noindex.qln")}},
        {"offsets.qln", badOffsets, {DocumentErrorKind::CorruptMeetingFile, path("offsets.qln")}},
        {"notes.txt", "x", {DocumentErrorKind::NotAMeetingFile, {}}},
    };
    for (const auto& c : cases) {
        writeFile(path(c.name), c.bytes);
        const OpenResult r = doc.OpenFile(path(c.name));
        EXPECT_EQ(r.errors, DocumentErrors{c.error}) << c.name;
        EXPECT_FALSE(r.opened) << c.name;
        // Each failure leaves a new untitled meeting with no sections and reports the document as
        // changed.
        EXPECT_TRUE(r.changed) << c.name;
        EXPECT_EQ(doc.origin(), MeetingOrigin::New) << c.name;
        EXPECT_TRUE(doc.state.CurrentQLNFile.contains(QStringLiteral("Untitled"))) << c.name;
        EXPECT_EQ(doc.cassette.SectionCount, 0) << c.name;
        EXPECT_EQ(readFile(path(c.name)), c.bytes) << "the file on disk is left alone";
    }
}

TEST_F(DocumentFixture, CorruptTableKeepsTheMinutes) {
    // A table with a 12345 Hz format word and no records is reported as CorruptTable, with the
    // bare file name as its argument.
    const QByteArray cassette = QByteArray(10, 'a') + Le32(kTableMarker) + Le32(PcmFormatWord(12345, 8, 1));
    writeFile(path("bad.qln"),
              meetingFile(cassette, {Minutes::EncodeStrings(QStringLiteral("Kept"), 5, {})}));
    const OpenResult r = doc.OpenFile(path("bad.qln"));
    EXPECT_EQ(r.errors, (DocumentErrors{{DocumentErrorKind::CorruptTable, QStringLiteral("bad.qln")}}));
    EXPECT_TRUE(r.opened);
    // The minutes part is still read, and the file stays the current one.
    EXPECT_EQ(doc.origin(), MeetingOrigin::FileWithoutTable);
    EXPECT_EQ(doc.state.CurrentQLNFile, path("bad.qln"));
    EXPECT_EQ(doc.minutes.meeting, QStringLiteral("Kept"));
    // With no usable table, the sample rate is 44100 rather than the file's.
    EXPECT_EQ(doc.cassette.SampleRate, 44100);
}

TEST_F(DocumentFixture, ACommandReturnsItsFailuresInOrderOthersGoToTheHost) {
    writeFile(path("board.qln"), twoSectionPcmMeeting());
    // A folder where the working cassette goes: it can neither be unpacked
    // into nor created empty.
    ASSERT_TRUE(QDir().mkpath(working(WorkingFiles::kCassette)));
    const OpenResult r = doc.OpenFile(path("board.qln"));
    // OpenFile returns both failures in the order they happened: the meeting could not be
    // unpacked, then the empty cassette could not be created. Nothing reaches the host.
    EXPECT_EQ(r.errors,
              (DocumentErrors{{DocumentErrorKind::CorruptMeetingFile, path("board.qln")},
                              {DocumentErrorKind::CannotCreateFile, working(WorkingFiles::kCassette)}}));
    EXPECT_EQ(host.errors, DocumentErrors());

    // NewEmptyMeeting returns no errors, so the same creation failure goes to the host instead.
    doc.NewEmptyMeeting(path("new.qln"));
    EXPECT_EQ(host.errors,
              (DocumentErrors{{DocumentErrorKind::CannotCreateFile, working(WorkingFiles::kCassette)}}));
}

TEST_F(DocumentFixture, IrregularNumbersLockRecording) {
    // A section numbered -3 is irregular. The file still opens and becomes current, but recording
    // is locked.
    const QByteArray cassette = QByteArray(10, 'a') + Le32(kTableMarker) + kPcmWord + record(-3, 0, 10);
    writeFile(path("odd.qln"), meetingFile(cassette, {}));
    doc.OpenFile(path("odd.qln"));
    EXPECT_TRUE(doc.state.LockedForRecording);
    EXPECT_EQ(doc.state.CurrentQLNFile, path("odd.qln"));
}

TEST_F(DocumentFixture, DefaultNamesCountUp) {
    const QString first = doc.DefaultMeetingName();
    const QDateTime now = QDateTime::currentDateTime();
    // The first name is made of MyMeetingsFolder, "Untitled ", the current time as yy-MM-dd HH-mm,
    // and .qln.
    EXPECT_EQ(first, doc.files.MyMeetingsFolder() + QStringLiteral("Untitled ") +
                         now.toString(QStringLiteral("yy-MM-dd HH-mm")) + QStringLiteral(".qln"));
    // Once a name exists on disk, the next one gets a counter in parentheses: (2), then (3).
    writeFile(first, "x");
    const QString second = doc.DefaultMeetingName();
    EXPECT_TRUE(second.endsWith(QStringLiteral("(2).qln"))) << qPrintable(second);
    writeFile(second, "x");
    EXPECT_TRUE(doc.DefaultMeetingName().endsWith(QStringLiteral("(3).qln")));
}

TEST_F(DocumentFixture, SaveAsTxtWritesItAndContinuesAsQln) {
    doc.NewEmptyMeeting(path("new.qln"));
    // Saving as .txt writes the text file. The meeting then goes on as notes.qln, which is not
    // written, and its ticker name becomes "0%notes|".
    ASSERT_TRUE(doc.SaveAs(path("notes.txt"), false));
    EXPECT_TRUE(QFile::exists(path("notes.txt")));
    EXPECT_EQ(doc.state.CurrentQLNFile, path("notes.qln"));
    EXPECT_EQ(doc.TickerFileName(), QStringLiteral("0%notes|"));
    EXPECT_FALSE(QFile::exists(path("notes.qln")));
    // An existing file is replaced only when the user confirmed it.
    writeFile(path("keep.qln"), "precious");
    // The false argument means the user did not confirm. The existing file is refused with
    // NotSaved and no errors, and the current name stays notes.qln.
    const SaveResult refused = doc.SaveAs(path("keep.qln"), false);
    EXPECT_EQ(refused.outcome, SaveResult::NotSaved);
    EXPECT_EQ(refused.errors, DocumentErrors());
    EXPECT_EQ(readFile(path("keep.qln")), QByteArray("precious"));
    EXPECT_EQ(doc.state.CurrentQLNFile, path("notes.qln"));
    ASSERT_TRUE(doc.SaveAs(path("keep.qln"), true));
    // Once confirmed, the file is replaced by the packed empty meeting, which starts at the table
    // marker because it has no audio.
    EXPECT_TRUE(readFile(path("keep.qln")).startsWith(Le32(kTableMarker)));
}

TEST_F(DocumentFixture, FailedSaveLeavesThePreviousFileWhole) {
    writeFile(path("board.qln"), twoSectionPcmMeeting());
    doc.OpenFile(path("board.qln"));
    // A 4000-character meeting name makes the file larger than the 1000-byte limit FileSizeLimit
    // sets while it is in scope.
    doc.minutes.meeting = QString(4000, QLatin1Char('m'));
    const QByteArray before = readFile(path("board.qln"));
    {
        FileSizeLimit limit(1000);
        const SaveResult r = doc.SaveMeeting(path("board.qln"), MeetingDocument::kComplete);
        EXPECT_EQ(r.outcome, SaveResult::Failed);
        // The failure is reported by the outcome alone, with no errors.
        EXPECT_EQ(r.errors, DocumentErrors());
    }
    EXPECT_EQ(readFile(path("board.qln")), before);
    // The old file is left unchanged and no *.saving file, hidden or not, is left in the folder.
    EXPECT_EQ(QDir(meetFolder).entryList({QStringLiteral("*.saving")}, QDir::Files | QDir::Hidden),
              QStringList());
    // The working files are still there to save elsewhere.
    EXPECT_TRUE(QFile::exists(working(WorkingFiles::kCassette)));
    // With the limit gone, the same working files save.
    EXPECT_TRUE(doc.SaveMeeting(path("board.qln"), MeetingDocument::kComplete));
}

TEST_F(DocumentFixture, LowSpaceSavesByMovingTheCassette) {
    writeFile(path("board.qln"), twoSectionPcmMeeting());
    doc.OpenFile(path("board.qln"));
    // With only 100 bytes free, the save moves the working cassette into the file instead of
    // copying it.
    vols.setFreeBytes(meetFolder, 100);
    const SaveResult r = doc.SaveMeeting(path("board.qln"), MeetingDocument::kComplete);
    EXPECT_FALSE(r.saved());
    EXPECT_EQ(r.outcome, SaveResult::SavedAndClosed);
    // The move is reported as SavedByMoving on drive "/". The meeting is closed, and the document
    // goes back to a new untitled meeting.
    EXPECT_EQ(r.errors, (DocumentErrors{{DocumentErrorKind::SavedByMoving, QStringLiteral("/")}}));
    EXPECT_EQ(doc.origin(), MeetingOrigin::New);
    // The saved file holds the cassette and opens again.
    vols.setFreeBytes(meetFolder, qint64(1) << 40);
    const QByteArray saved = readFile(path("board.qln"));
    EXPECT_TRUE(saved.startsWith(QByteArray(30, 'a') + QByteArray(20, 'b')));
    EXPECT_TRUE(doc.state.CurrentQLNFile.contains(QStringLiteral("Untitled")));
    doc.OpenFile(path("board.qln"));
    EXPECT_EQ(doc.cassette.SectionCount, 2);
}

TEST_F(DocumentFixture, LowSpaceCompressedMeetingThatCannotFitIsNotTouched) {
    // The Ogg section is 5004 bytes, far more than the 1000 bytes left free.
    const QByteArray s1 = "OggS" + QByteArray(5000, 's');
    const QByteArray footer = Le32(kTableMarker) + Le32(OggFormatWord(3, 44100)) + record(1, 0, s1.size());
    writeFile(path("ogg.qln"), meetingFile(s1 + footer, {}));
    doc.OpenFile(path("ogg.qln"));
    vols.setFreeBytes(meetFolder, 1000);
    const SaveResult r = doc.SaveMeeting(path("ogg.qln"), MeetingDocument::kComplete);
    EXPECT_EQ(r.outcome, SaveResult::LowSpace);
    EXPECT_EQ(r.drive, QStringLiteral("/"));
    EXPECT_EQ(r.errors, DocumentErrors());
    // A LowSpace outcome names the drive and leaves the working section as it was.
    EXPECT_EQ(readFile(working(WorkingFiles::sectionFileName(1))), s1);
}

TEST_F(DocumentFixture, SaveNeedsANameUntilTheMeetingHasAFile) {
    doc.NewEmptyMeeting(path("a.qln"));
    // A new meeting needs Save As until it has been written to a file.
    EXPECT_TRUE(doc.needsSaveAs());
    ASSERT_TRUE(doc.SaveAs(path("a.qln"), false));
    EXPECT_FALSE(doc.needsSaveAs());
    EXPECT_FALSE(doc.state.Modified);
}

TEST_F(DocumentFixture, RecentFilesKeepExistingOnesNewestFirst) {
    // Only 1.qln, 2.qln and 3.qln exist. gone.qln is listed but missing.
    for (const char* n : {"1.qln", "2.qln", "3.qln"}) writeFile(path(n), "x");
    store.WriteSetting(QStringLiteral("RecentQLNFile1"), path("1.qln"));
    store.WriteSetting(QStringLiteral("RecentQLNFile2"), path("gone.qln"));
    store.WriteSetting(QStringLiteral("RecentQLNFile3"), path("2.qln"));
    store.WriteSetting(QStringLiteral("RecentQLNFile4"), path("3.qln"));
    doc.UpdateRecentFiles(path("3.qln"));
    // The updated file moves to the front, the missing one is dropped, and the others keep their
    // order.
    EXPECT_EQ(doc.RecentFiles(), (QStringList{path("3.qln"), path("1.qln"), path("2.qln")}));
    // With one entry dropped, the fourth slot is cleared.
    EXPECT_EQ(store.ReadSetting(QStringLiteral("RecentQLNFile4")), QString());
    EXPECT_EQ(store.ReadSetting(QStringLiteral("CurrentQLNFile")), path("3.qln"));
}

TEST_F(DocumentFixture, SaveErrorExportMovesTheWorkingFilesOut) {
    // One Ogg section of 4 bytes, the "OggS" written before the table.
    const QByteArray footer = Le32(kTableMarker) + Le32(OggFormatWord(3, 44100)) + record(1, 0, 4);
    writeFile(path("ogg.qln"), meetingFile("OggS" + footer, {Minutes::EncodeStrings({}, 1, {})}));
    doc.OpenFile(path("ogg.qln"));
    // The returned paths include the section's .ogg file and Strings.rtf in the working folder,
    // and the section keeps its bytes.
    const QStringList out = doc.ExportWorkingFiles();
    EXPECT_TRUE(out.contains(doc.files.TempFolder() + QStringLiteral("Section_1.ogg")));
    EXPECT_TRUE(out.contains(doc.files.TempFolder() + QStringLiteral("Strings.rtf")));
    EXPECT_EQ(readFile(doc.files.TempFolder() + QStringLiteral("Section_1.ogg")), QByteArray("OggS"));
}

TEST(Minutes, StringsPart) {
    const QByteArray bytes = Minutes::EncodeStrings(QStringLiteral("Ä"), 44000, QString());
    // The expected 26 bytes: the byte order mark, Ä as C4 00, CR LF, "44000" as five UTF-16LE
    // digits, CR LF, an empty place, and a final CR LF.
    EXPECT_EQ(bytes, QByteArray("\xFF\xFE\xC4\x00\r\x00\n\x00"
                                "4\x00"
                                "4\x00"
                                "0\x00"
                                "0\x00"
                                "0\x00\r\x00\n\x00\r\x00\n\x00",
                                26));
    QString m, p;
    int d = 0;
    // A day that is not a number becomes today's day number, and the place is still read.
    EXPECT_TRUE(Minutes::DecodeStrings("Board\r\nnot a number\r\nRoom\r\n", &m, &d, &p));
    EXPECT_EQ(d, Minutes::DayNumber(QDate::currentDate()));
    EXPECT_EQ(p, QStringLiteral("Room"));
    // Fewer than three lines fails.
    EXPECT_FALSE(Minutes::DecodeStrings("only\r\ntwo\r\n", &m, &d, &p));
    // UTF-8 with its EF BB BF mark is read as well. C3 A9 is é.
    EXPECT_TRUE(Minutes::DecodeStrings("\xEF\xBB\xBF\xC3\xA9\r\n1\r\nx\r\n", &m, &d, &p));
    EXPECT_EQ(m, QStringLiteral("é"));
    // Day numbers count from 30 December 1899 as 0, so 14 May 2009 is 39947.
    EXPECT_EQ(Minutes::DayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(Minutes::DayNumber(QDate(2009, 5, 14)), 39947);
}
