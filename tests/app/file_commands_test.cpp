// The file commands through the controller: what the window shows of the
// meeting after opening, making and closing one, the save question, Save As
// over an existing file, and the words of every failure the document reports.

#include <QFile>

#include "app/document_messages.h"
#include "audio_test_support.h"
#include "controller_fixture.h"

namespace quillon::test {
namespace {

// Counter text of a meeting with no sections, appended to TickerFileName to form the whole ticker.
const QString kEmptyTicker = QStringLiteral("0% (empty)");

// One encoded section record spanning cassette bytes start to end, with a name field whose date
// and time parts show in the ticker of an opened meeting.
QByteArray recordBytes(int number, int start, int end) {
    SectionRecord r;
    r.number = number;
    r.start = start;
    r.end = end;
    r.nameField = MakeNameField("0%01.02.2009|0%03:04:05");
    return EncodeRecord(r);
}

// A meeting file laid out by hand: cassette part, the "Strings" part, index.
QByteArray meetingBytes(const QByteArray& cassette, const QByteArray& strings = {}) {
    // The index is six 32-bit words: the marker, the cassette part's size (where the strings part
    // begins), then four copies of the file's size before the index. These are the 24 bytes that
    // the first failure case chops off.
    QByteArray out = cassette + strings;
    out += Le32(kIndexMarker) + Le32(quint32(cassette.size())) + Le32(quint32(out.size())).repeated(4);
    return out;
}

// An uncompressed meeting at 11,025 Hz, mono, 8 bits with two sections.
QByteArray twoSectionMeeting() {
    // Section audio comes first (30 bytes of 'a' for section 1, 20 of 'b' for section 2), then the
    // table marker, the PCM format word and one record per section with byte ranges 0–30 and
    // 30–50.
    const QByteArray cassette = QByteArray(30, 'a') + QByteArray(20, 'b') + Le32(kTableMarker) +
                                Le32(PcmFormatWord(11025, 8, 1)) + recordBytes(1, 0, 30) +
                                recordBytes(2, 30, 50);
    return meetingBytes(cassette, Minutes::EncodeStrings(QStringLiteral("Board"), 40000, {}));
}

class FileCommandsTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // Meeting files live in a meet subfolder of the temporary root, the folder whose free
        // space the save cases below set.
        QDir(root.path()).mkpath(QStringLiteral("meet"));
    }
    QString meeting(const char* name) const {
        return root.filePath(QStringLiteral("meet/")) + QLatin1String(name);
    }
    MeetingDocument& doc() { return controller->document(); }

    // What the window shows of a new empty meeting.
    void expectNewMeetingShown() {
        // A new meeting has only its file-name part in the ticker, followed by the empty counter
        // text.
        EXPECT_EQ(view().ticker(), doc().TickerFileName() + kEmptyTicker);
        EXPECT_EQ(controller->tickerHint(), QStringLiteral("Click to Enter Section"));
        EXPECT_EQ(controller->counterHint(), QStringLiteral("Direct Section Selector"));
        EXPECT_EQ(view().messageLabel(), QStringLiteral("0/0"));
        EXPECT_EQ(view().counter(), QStringLiteral("00:00 / 00:00"));
        EXPECT_FALSE(view().menu(MenuItem::DeleteSection).enabled);
        EXPECT_FALSE(view().menu(MenuItem::EditSectionName).enabled);
        EXPECT_TRUE(view().menu(MenuItem::SendEmail).enabled);
    }
};

TEST_F(FileCommandsTest, AnOpenedMeetingShowsItsFirstSection) {
    writeFile(meeting("board.qln"), twoSectionMeeting());
    startController();
    // openRecent opens by path without a file dialog; no box may appear for a well-formed file.
    controller->openRecent(meeting("board.qln"));
    EXPECT_TRUE(prompts.shown.empty()) << qPrintable(prompts.texts().join(QLatin1Char('\n')));
    // The ticker joins the file name, the section number, and the record's date and time fields.
    EXPECT_EQ(view().ticker(), QStringLiteral("0%board|0%(Section: 1)|0%01.02.2009|0%03:04:05"));
    EXPECT_EQ(controller->tickerHint(), QStringLiteral("Click to Edit Section"));
    EXPECT_EQ(controller->counterHint(), QStringLiteral("Direct Section Selector"));
    EXPECT_EQ(view().messageLabel(), QStringLiteral("1/2"));
    EXPECT_EQ(view().button(TransportButton::Play).hint,
              QStringLiteral("Play (Ctrl-Alt-Play for Go To Section)"));
    EXPECT_EQ(view().button(TransportButton::PreviousSection).hint, QStringLiteral("Previous Section"));
    EXPECT_EQ(view().button(TransportButton::NextSection).hint, QStringLiteral("Next Section"));
    for (MenuItem item : {MenuItem::DeleteSection, MenuItem::GoToSection, MenuItem::Rearrange,
                          MenuItem::EditSectionName, MenuItem::AudioEditor})
        EXPECT_TRUE(view().menu(item).enabled) << int(item);

    // Closing leaves a new empty meeting.
    controller->closeFile();
    // Closing with no changes asks nothing and switches to an Untitled meeting.
    EXPECT_TRUE(doc().state.CurrentQLNFile.contains(QStringLiteral("Untitled")));
    expectNewMeetingShown();
    // The audio editor entry is checked separately because expectNewMeetingShown does not cover
    // it.
    EXPECT_FALSE(view().menu(MenuItem::AudioEditor).enabled);
}

TEST_F(FileCommandsTest, FilesThatDoNotOpenAreToldAndANewMeetingTakesTheirPlace) {
    // The last 24 bytes are the index; cutting them and padding with 2000 other bytes leaves a
    // file with no index at its end.
    QByteArray noIndex = twoSectionMeeting();
    noIndex.chop(24);
    noIndex += QByteArray(2000, 'z');
    // A readable index around a table whose format word carries a 12345 Hz rate, which the
    // expected box reports as a corrupt file.
    const QByteArray badTable =
        meetingBytes(QByteArray(10, 'a') + Le32(kTableMarker) + Le32(PcmFormatWord(12345, 8, 1)));
    const struct {
        const char* name;
        QByteArray bytes;
        MessageBoxRequest box;
        bool keptAsFile;  // opened with an empty cassette
    } cases[] = {
        {"noindex.qln",
         noIndex,
         {QStringLiteral("Quillon"), QStringLiteral("Cannot open ") + meeting("noindex.qln"), MsgIcon::Error},
         false},
        {"notes.txt",
         "x",
         {QStringLiteral("Quillon - Unsupported file format"),
          QStringLiteral("Unknown file extension! Only *.qln are valid QLN Cassette files."),
          MsgIcon::Warning},
         false},
        {"bad.qln",
         badTable,
         {QStringLiteral("Quillon"), QStringLiteral("File bad.qln is corrupt. Select another Meeting file."),
          MsgIcon::Information},
         true},
    };
    // All cases share one controller; clearing the recorded boxes lets each case expect exactly
    // one.
    startController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        writeFile(meeting(c.name), c.bytes);
        controller->openRecent(meeting(c.name));
        ASSERT_EQ(prompts.shown.size(), 1u) << qPrintable(prompts.texts().join(QLatin1Char('\n')));
        EXPECT_EQ(prompts.shown[0].caption, c.box.caption);
        EXPECT_EQ(prompts.shown[0].text, c.box.text);
        EXPECT_EQ(prompts.shown[0].icon, c.box.icon);
        EXPECT_EQ(view().ticker(), doc().TickerFileName() + kEmptyTicker);
        // A corrupt table keeps the file open with an empty cassette, so its name and the edit
        // hint stay; the other failures fall back to an Untitled meeting.
        if (c.keptAsFile) {
            EXPECT_EQ(doc().state.CurrentQLNFile, meeting(c.name));
            EXPECT_EQ(controller->tickerHint(), QStringLiteral("Click to Edit Section"));
        } else {
            EXPECT_TRUE(doc().state.CurrentQLNFile.contains(QStringLiteral("Untitled")));
            expectNewMeetingShown();
        }
    }
}

TEST_F(FileCommandsTest, ATakeThatFindsTheTableUnusableLeavesANewMeetingShown) {
    writeFile(meeting("board.qln"), twoSectionMeeting());
    startController();
    controller->openRecent(meeting("board.qln"));
    // After opening and before the take, the working cassette in the temp folder is overwritten
    // with bytes that hold no table.
    writeFile(tempFolder() + WorkingFiles::kCassette, QByteArray(100, 'x'));
    transport().recButtonClick();
    // deliverPosted runs the queued events, where the failed take reports and the meeting is
    // reset.
    deliverPosted();
    EXPECT_FALSE(transport().Recording);
    EXPECT_TRUE(
        prompts.texts().contains(QStringLiteral("File board.qln is corrupt. Select another Meeting file.")));
    // The ticker keeps the opened file's name, so the empty meeting shown is still called board.
    EXPECT_EQ(view().ticker(), QStringLiteral("0%board|") + kEmptyTicker);
    expectNewMeetingShown();
}

TEST_F(FileCommandsTest, TheSaveQuestionCancelsOrSaves) {
    startController();
    // An unmodified meeting closes without the save question.
    controller->closeFile();
    EXPECT_TRUE(prompts.shown.empty()) << "nothing to save, nothing asked";

    doc().state.Modified = true;
    const QString current = doc().state.CurrentQLNFile;
    // Each queued answer goes to the next box that asks, in order.
    prompts.answers.push_back(MsgResult::Cancel);
    controller->closeFile();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, QStringLiteral("Save Changes"));
    // The file name follows a CR LF on its own line.
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Do You want to save current file:\r\n") + current);
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(doc().state.CurrentQLNFile, current);
    // Cancel aborts the close: the same file stays current and still modified.
    EXPECT_TRUE(doc().state.Modified);

    // Yes saves under a name asked for (the meeting has no file yet).
    prompts.answers.push_back(MsgResult::Yes);
    // An Untitled meeting has no file, so Yes also asks for a name through the save dialog.
    prompts.saveNames.push_back(meeting("a.qln"));
    controller->closeFile();
    EXPECT_TRUE(QFile::exists(meeting("a.qln")));
    // After saving, the close goes on, so a new unmodified meeting replaces a.qln as current.
    EXPECT_NE(doc().state.CurrentQLNFile, meeting("a.qln"));
    EXPECT_FALSE(doc().state.Modified);
}

TEST_F(FileCommandsTest, SaveAsAsksBeforeReplacingAFileAndShowsTheNewName) {
    startController();
    writeFile(meeting("keep.qln"), "precious");
    prompts.saveNames.push_back(meeting("keep.qln"));
    prompts.answers.push_back(MsgResult::No);
    // No to the overwrite question aborts Save As, so it returns false and the file keeps its
    // bytes.
    EXPECT_FALSE(controller->saveAs());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, QStringLiteral("Confirm Overwriting"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Overwrite Existing File?"));
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompts.shown[0].defaultButton, MsgResult::No);
    EXPECT_EQ(readFile(meeting("keep.qln")), QByteArray("precious"));

    prompts.saveNames.push_back(meeting("keep.qln"));
    prompts.answers.push_back(MsgResult::Yes);
    EXPECT_TRUE(controller->saveAs());
    // A meeting with no sections has no audio before its table, so the written file begins with
    // the table marker.
    EXPECT_TRUE(readFile(meeting("keep.qln")).startsWith(Le32(kTableMarker)));
    // Only the file-name part shows, since the meeting has no sections.
    EXPECT_EQ(view().ticker(), QStringLiteral("0%keep|"));
    EXPECT_EQ(doc().state.CurrentQLNFile, meeting("keep.qln"));
}

TEST_F(FileCommandsTest, SaveIsRefusedWhilePlayingOrRecording) {
    // A tone input gives the recording audio, so there is a section to play.
    audio.input = QStringLiteral("tone:440");
    newMeeting(11025, 1, 8);
    record(500);
    transport().playButtonClick();
    ASSERT_TRUE(transport().Playing);
    prompts.shown.clear();
    // Each refusal shows one box and returns false; stopping shows none, which the count of two
    // below relies on.
    EXPECT_FALSE(controller->save());
    transport().stopButtonClick();
    deliverPosted();
    transport().recButtonClick();
    ASSERT_TRUE(transport().Recording);
    EXPECT_FALSE(controller->saveAs());
    transport().stopButtonClick();
    deliverPosted();
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Save is not possible during Playback."));
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Save is not possible during Recording."));
    EXPECT_EQ(prompts.shown[1].caption, QStringLiteral("Quillon"));
}

TEST_F(FileCommandsTest, FailedSavesOfferExportWithTheirReason) {
    // Both failure texts end with this part, which names the temporary folder as the export
    // target.
    const QString exportPart =
        QStringLiteral("File will be exported in:\r\n\t") + tempFolder() +
        QStringLiteral(
            "\r\nNote that Current file will be closed on Export. Note also that Export "
            "option is irreversible.\r\n");
    startController();

    // A compressed meeting whose section files cannot fit: nothing is written.
    const QByteArray s1 = "OggS" + QByteArray(5000, 's');
    // A compressed meeting with one 5004-byte section that starts with the Ogg page marker; 1000
    // free bytes in its folder cannot hold the section files.
    writeFile(meeting("ogg.qln"), meetingBytes(s1 + Le32(kTableMarker) + Le32(OggFormatWord(3, 44100)) +
                                               recordBytes(1, 0, int(s1.size()))));
    controller->openRecent(meeting("ogg.qln"));
    fakeVolumes.setFreeBytes(root.filePath(QStringLiteral("meet")), 1000);
    EXPECT_FALSE(controller->save());
    // 2^40 free bytes restore room for the next case.
    fakeVolumes.setFreeBytes(root.filePath(QStringLiteral("meet")), qint64(1) << 40);

    // Writing fails on the way.
    writeFile(meeting("long.qln"), meetingBytes(QByteArray(2000, 'a') + Le32(kTableMarker) +
                                                Le32(PcmFormatWord(11025, 8, 1)) + recordBytes(1, 0, 2000)));
    controller->openRecent(meeting("long.qln"));
    const QByteArray before = readFile(meeting("long.qln"));
    {
        // With a 1000-byte FileSizeLimit held in this block, saving the 2000-byte section is
        // expected to fail, and the file on disk must stay as it was.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(controller->save());
    }
    EXPECT_EQ(readFile(meeting("long.qln")), before);
    // Failed saves go to the save-error prompt that offers export, not to a message box, as the
    // empty shown list confirms.
    ASSERT_EQ(prompts.saveErrors.size(), 2);
    EXPECT_EQ(
        prompts.saveErrors[0],
        QStringLiteral("Low disk free space on drive: /.\r\n"
                       "No Meeting file was saved. You can close this dialog and try to save it on "
                       "different drive.\r\n"
                       "If there isn't enough free space on any drive available, You may Export Meeting "
                       "file into\r\n"
                       "OGG & RTF files to prevent loss of changes. ") +
            exportPart);
    EXPECT_EQ(
        prompts.saveErrors[1],
        QStringLiteral("No Meeting file was saved. You can close this dialog and try to save it on "
                       "different drive.\r\n"
                       "If problem persists You may Export Meeting file into OGG & RTF files to prevent "
                       "loss of data.\r\n") +
            exportPart);
    EXPECT_TRUE(prompts.shown.empty()) << qPrintable(prompts.texts().join(QLatin1Char('\n')));
}

TEST_F(FileCommandsTest, SavingByMovingTheCassetteClosesTheMeeting) {
    writeFile(meeting("board.qln"), twoSectionMeeting());
    startController();
    controller->openRecent(meeting("board.qln"));
    // With only 100 free bytes, the save writes the file by moving the cassette. It then closes
    // the meeting with one box and no save error.
    fakeVolumes.setFreeBytes(root.filePath(QStringLiteral("meet")), 100);
    EXPECT_FALSE(controller->save());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, QStringLiteral("Closing Meeting file!"));
    EXPECT_EQ(
        prompts.shown[0].text,
        QStringLiteral("Low disk free space on drive: /.\r\nMeeting file is saved, but cannot be opened "
                       "until more free space is available."));
    EXPECT_TRUE(prompts.saveErrors.isEmpty());
    // The saved file begins with both sections' audio in their original order.
    EXPECT_TRUE(readFile(meeting("board.qln")).startsWith(QByteArray(30, 'a') + QByteArray(20, 'b')));
    expectNewMeetingShown();
}

// Failures that take a full disk, a broken device or a race to reach.
TEST(DocumentMessages, EveryFailureHasTheProgramsBox) {
    const MessageTable m;
    const ConversionTexts conversion;
    const QString file = QStringLiteral("/meet/board.qln");
    const struct {
        DocumentError error;
        QString caption, text;
        MsgIcon icon;
    } cases[] = {
        {{DocumentErrorKind::NotAMeetingFile, {}},
         QStringLiteral("Quillon - Unsupported file format"),
         QStringLiteral("Unknown file extension! Only *.qln are valid QLN Cassette files."),
         MsgIcon::Warning},
        {{DocumentErrorKind::MissingFile, file},
         QStringLiteral("Quillon - File doesn't exist"),
         QStringLiteral("Cannot find specified file: /meet/board.qln"),
         MsgIcon::Warning},
        {{DocumentErrorKind::NoSpaceToUnpack, QStringLiteral("/tmp")},
         QStringLiteral("Cannot open Meeting file!"),
         QStringLiteral(
             "Low disk free space on drive: /tmp.\r\nPlease free some space on this drive or try to "
             "move this Meeting file and open it from another location."),
         MsgIcon::Error},
        {{DocumentErrorKind::CannotOpenCassette, file},
         QStringLiteral("Quillon"),
         QStringLiteral("File is not available: /meet/board.qln"),
         MsgIcon::Error},
        {{DocumentErrorKind::CorruptMeetingFile, file},
         QStringLiteral("Quillon"),
         QStringLiteral("Cannot open /meet/board.qln"),
         MsgIcon::Error},
        {{DocumentErrorKind::CorruptTable, QStringLiteral("board.qln")},
         QStringLiteral("Quillon"),
         QStringLiteral("File board.qln is corrupt. Select another Meeting file."),
         MsgIcon::Information},
        {{DocumentErrorKind::ReadOnlyMedium, {}},
         QStringLiteral("Cannot save Meeting file!"),
         QStringLiteral("Unable to Save on a read-only device. Select different location."),
         MsgIcon::Error},
        {{DocumentErrorKind::SavedByMoving, QStringLiteral("/")},
         QStringLiteral("Closing Meeting file!"),
         QStringLiteral(
             "Low disk free space on drive: /.\r\nMeeting file is saved, but cannot be opened until "
             "more free space is available."),
         MsgIcon::Error},
        {{DocumentErrorKind::CannotOpenFile, QStringLiteral("/tmp/~$ovqln.xf")},
         QStringLiteral("Quillon"),
         QStringLiteral("Cannot Open File: /tmp/~$ovqln.xf"),
         MsgIcon::Error},
        {{DocumentErrorKind::CannotCreateFile, QStringLiteral("/tmp/~$ovqln.cas")},
         QStringLiteral("Quillon"),
         QStringLiteral("Cannot Create File: /tmp/~$ovqln.cas"),
         MsgIcon::Error},
    };
    // Each error kind maps to a fixed caption, text and icon, and every box offers only Ok; the
    // error's second member is the path or drive put into the text.
    for (const auto& c : cases) {
        const MessageBoxRequest box = DocumentErrorBox(c.error, m, conversion);
        EXPECT_EQ(box.caption, c.caption) << qPrintable(c.text);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, c.icon) << qPrintable(c.text);
        EXPECT_EQ(box.buttons, MsgButtons::Ok);
    }

    // The box lists the folder, then each exported file on its own tab-indented line ending in CR
    // LF.
    const MessageBoxRequest exported =
        ExportedFilesBox(QStringLiteral("/tmp/"),
                         {QStringLiteral("/tmp/Section_1.ogg"), QStringLiteral("/tmp/Strings.rtf")}, m);
    EXPECT_EQ(exported.caption, QStringLiteral("Quillon"));
    EXPECT_EQ(exported.text, QStringLiteral("Meeting file exported to: /tmp/\r\n\t/tmp/Section_1.ogg\r\n"
                                            "\t/tmp/Strings.rtf\r\n"));
    EXPECT_EQ(exported.icon, MsgIcon::Information);
}

}  // namespace
}  // namespace quillon::test
