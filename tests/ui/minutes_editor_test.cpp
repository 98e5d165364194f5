// The minutes fields and their font toolbar on a meeting document in a
// temporary folder, in a window on the offscreen platform.

#include "ui/minutes_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "document/meeting_document.h"
#include "document/rtf_reader.h"
#include "document/rtf_writer.h"
#include "platform/file_system.h"
#include "test_support.h"
#include "ui/skin_widgets.h"

namespace quillon {

// Lets GoogleTest print a ButtonStatus by name in failure messages; it sits in namespace quillon
// so argument-dependent lookup finds it for the enum.
inline void PrintTo(ButtonStatus s, std::ostream* os) {
    // Indexed by the enumerator's integer value, so this order must match the order of the
    // ButtonStatus values.
    static const char* const names[] = {"Pressed", "UnpressedOK", "UnpressedNO"};
    *os << names[int(s)];
}

}  // namespace quillon

namespace quillon::test {
namespace {

// One- and two-letter aliases keep each row of expected button states short enough to line up in
// the case tables below.
constexpr ButtonStatus P = ButtonStatus::Pressed;
constexpr ButtonStatus OK = ButtonStatus::UnpressedOK;
constexpr ButtonStatus NO = ButtonStatus::UnpressedNO;

// Polls the condition every 10 ms until it holds or more than ms milliseconds have passed; qWait
// keeps the event loop running, so timers and queued writes can happen meanwhile. Returns false on
// timeout without checking the condition a last time.
bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// QTextCursor::charFormat gives the format of the character before the cursor, so placing it one
// further yields the format of the character at position: position 0 puts the cursor at 1 and
// reads the format of the first character.
QTextCharFormat charFormatAt(const QTextDocument* doc, int position) {
    // The cursor only reads, but QTextCursor's constructor takes a non-const document.
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(position + 1);
    return c.charFormat();
}

// Each test gets a fresh temporary folder, settings file and meeting document, plus a shown window
// holding the editor's fields, both font boxes and an unrelated button.
class MinutesEditorTest : public ::testing::Test {
protected:
    // Declared first because the settings store is built from a path inside it; members are
    // constructed in declaration order.
    QTemporaryDir root;
    FakeVolumes vols;
    IniSettingsStore store{root.filePath(QStringLiteral("settings.ini"))};
    MessageTable messages;
    DocumentHost host;
    // Built after store, messages and host, which it is given.
    MeetingDocument doc{store, messages, host};
    QString folder;
    // Owns every widget in the test; editor and other are child widgets deleted with it, so the
    // raw pointers below do not own.
    std::unique_ptr<QWidget> window;
    MinutesEditor* editor = nullptr;
    QPushButton* other = nullptr;  // a focusable widget that is no minutes field
    // URLs handed to the link opener, in click order.
    std::vector<QUrl> opened;

    // Installs the fake volumes, points the working folder at a fresh "meet" folder and starts an
    // empty meeting before the editor is built, so the editor starts from a new document.
    void SetUp() override {
        setVolumes(&vols);
        // Ends with a slash so file names can be appended directly.
        folder = root.filePath(QStringLiteral("meet")) + QLatin1Char('/');
        QDir().mkpath(folder);
        doc.files.initMyMeetingsFolder(root.filePath(QStringLiteral("Documents")));
        doc.files.setMode(TempFolderMode::Current);
        doc.files.setCurrentFolder(folder);
        doc.NewEmptyMeeting(folder + QStringLiteral("a.qln"));

        window = std::make_unique<QWidget>();
        editor = new MinutesEditor(doc, window.get());
        other = new QPushButton(QStringLiteral("other"), window.get());
        other->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(window.get());
        for (QWidget* w : editor->fields()) layout->addWidget(w);
        layout->addWidget(editor->fontNameBox());
        layout->addWidget(editor->fontSizeBox());
        layout->addWidget(other);
        window->resize(500, 900);
        // The toolbar cases expect plain text to show as DejaVu Sans 10, which comes from this
        // default.
        editor->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        // Records the URL and reports success, so a clicked link opens nothing outside the test.
        editor->setLinkOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        window->show();
        window->activateWindow();
        // Focus events only arrive in an active window; without this the focus assertions would
        // not hold.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The window gives its first field the focus; the tests start without one.
        focus(other);
    }

    // Destroys the window and all the editor's widgets before the fake volumes are removed, the
    // reverse of SetUp.
    void TearDown() override {
        window.reset();
        setVolumes(nullptr);
    }

    QTextEdit* agenda() const { return editor->richEdit(Minutes::kAgenda); }
    QTextDocument* agendaDoc() { return doc.minutes.rich(Minutes::kAgenda); }
    // Index 0 is the part holding meeting, date and place; rich field k is written to index k + 1,
    // as the tests below read them.
    QString part(int i) const { return doc.files.minutesPartFiles().at(i); }

    // Processes events so the focus change is delivered before the check.
    void focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }

    // Setting the anchor first and then moving with KeepAnchor lets position lie before anchor,
    // which gives a backwards selection.
    void select(QTextEdit* edit, int anchor, int position) {
        QTextCursor c = edit->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    }

    // Collects every format button's state in FormatButton order (bold, italic, underline, left,
    // centre, right), for comparison against a whole row at once.
    std::array<ButtonStatus, kFormatButtons> statuses() const {
        std::array<ButtonStatus, kFormatButtons> s{};
        for (int b = 0; b < kFormatButtons; ++b) s[std::size_t(b)] = editor->status(FormatButton(b));
        return s;
    }

    // Agenda: "plain bold ital under" in the default font, then "centre"
    // (centred, DejaVu Serif 14), "right" (right-aligned), "just" (justified).
    void fillAgenda() {
        // Positions: "plain " is 0-5, "bold " 6-10, "ital " 11-15, "under" 16-20; after the
        // separators at 21, 28 and 34, "centre" is 22-27, "right" 29-33 and "just" 35-38.
        QTextCursor c(agendaDoc());
        // An empty format stands for the default font, so plain text shows the editor's default.
        QTextCharFormat plain, bold, italic, under, serif;
        bold.setFontWeight(QFont::Bold);
        italic.setFontItalic(true);
        under.setFontUnderline(true);
        serif.setFontFamilies({QStringLiteral("DejaVu Serif")});
        serif.setFontPointSize(14);
        c.insertText(QStringLiteral("plain "), plain);
        c.insertText(QStringLiteral("bold "), bold);
        c.insertText(QStringLiteral("ital "), italic);
        c.insertText(QStringLiteral("under"), under);
        const std::pair<Qt::Alignment, QString> blocks[] = {{Qt::AlignHCenter, QStringLiteral("centre")},
                                                            {Qt::AlignRight, QStringLiteral("right")},
                                                            {Qt::AlignJustify, QStringLiteral("just")}};
        for (const auto& [align, text] : blocks) {
            QTextBlockFormat block;
            block.setAlignment(align);
            // The new paragraph takes the alignment and starts with the plain character format.
            c.insertBlock(block, plain);
            c.insertText(text, align == Qt::AlignHCenter ? serif : plain);
        }
    }
};

// ---------------------------------------------------------------------------
// Loading and writing

TEST_F(MinutesEditorTest, ShowsAnOpenedMeetingsMinutesAndWritesEditsBack) {
    // Written straight into the model; the editor only sees them after the meeting is packed and
    // opened again.
    doc.minutes.meeting = QStringLiteral("Board");
    doc.minutes.place = QStringLiteral("Room 2");
    // A day number, which the date field shows in the system locale's short format.
    doc.minutes.date = 45000;
    QTextCursor c(agendaDoc());
    c.insertText(QStringLiteral("Budget "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("approved"), bold);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centre, QTextCharFormat());
    // Contains a web address, so the editor marks a link when the meeting is shown.
    c.insertText(QStringLiteral("see www.example.org"), QTextCharFormat());
    ASSERT_EQ(doc.PackMeeting(folder + QStringLiteral("board.qln"), MeetingDocument::kComplete),
              MeetingDocument::kPacked);
    // Switching to another meeting first proves the fields really change on opening rather than
    // keeping old values.
    doc.NewEmptyMeeting(folder + QStringLiteral("b.qln"));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->meetingEdit()->text(), QString());

    ASSERT_TRUE(doc.OpenFile(folder + QStringLiteral("board.qln")).opened);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->meetingEdit()->text(), QStringLiteral("Board"));
    EXPECT_EQ(editor->placeEdit()->text(), QStringLiteral("Room 2"));
    EXPECT_EQ(editor->meetingDate(), 45000);
    EXPECT_EQ(editor->dateEdit()->text(),
              QLocale::system().toString(Minutes::DateOfDay(45000), QLocale::ShortFormat));
    // Link marking leaves the plain text as it was.
    EXPECT_EQ(agenda()->toPlainText(), QStringLiteral("Budget approved\nsee www.example.org"));
    EXPECT_FALSE(doc.state.Modified) << "loading and showing links is no edit";
    // Loading leaves no undo step behind, so the user cannot undo the opened text away.
    EXPECT_FALSE(agendaDoc()->isUndoAvailable());

    focus(editor->meetingEdit());
    QTest::keyClicks(editor->meetingEdit(), QStringLiteral(" 2024"));
    EXPECT_TRUE(doc.state.Modified);
    focus(agenda());
    agenda()->moveCursor(QTextCursor::End);
    QTest::keyClicks(agenda(), QStringLiteral(" soon"));
    // Writes the changed parts to the working files.
    ASSERT_TRUE(editor->writeMinutes());

    // A separate Minutes reads the files back, so the check covers what was written rather than
    // what the editor holds.
    Minutes written(doc.files);
    written.LoadMinutes();
    EXPECT_EQ(written.meeting, QStringLiteral("Board 2024"));
    EXPECT_EQ(written.place, QStringLiteral("Room 2"));
    EXPECT_EQ(written.date, 45000);
    const QTextDocument* rich = written.rich(Minutes::kAgenda);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("Budget approved\nsee www.example.org soon"));
    EXPECT_FALSE(charFormatAt(rich, 0).font().bold());
    // "Budget " fills positions 0-6, so 7 is the first letter of "approved".
    EXPECT_TRUE(charFormatAt(rich, 7).font().bold());
    // Masked because alignment also carries vertical flags.
    EXPECT_EQ(rich->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Links are shown, not stored.
    EXPECT_FALSE(readFile(part(Minutes::kAgenda + 1)).contains("HYPERLINK"));
}

// A title typed into the old meeting must neither survive a new meeting nor stop the field from
// feeding the new model.
TEST_F(MinutesEditorTest, ANewMeetingEmptiesTheFields) {
    focus(editor->meetingEdit());
    QTest::keyClicks(editor->meetingEdit(), QStringLiteral("Old title"));
    doc.NewEmptyMeeting(folder + QStringLiteral("b.qln"));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->meetingEdit()->text(), QString());
    QTest::keyClicks(editor->meetingEdit(), QStringLiteral("New"));
    EXPECT_EQ(doc.minutes.meeting, QStringLiteral("New"));
}

// The strings part and the agenda changed, the attendance part did not, so only the first two
// files appear.
TEST_F(MinutesEditorTest, WritesOnlyThePartsThatChanged) {
    focus(agenda());
    QTest::keyClicks(agenda(), QStringLiteral("first"));
    focus(editor->placeEdit());
    QTest::keyClicks(editor->placeEdit(), QStringLiteral("Hall"));
    ASSERT_TRUE(editor->writeMinutes());
    ASSERT_TRUE(QFile::exists(part(0)));
    ASSERT_TRUE(QFile::exists(part(Minutes::kAgenda + 1)));
    EXPECT_FALSE(QFile::exists(part(Minutes::kPresent + 1))) << "an unchanged field is not written";

    // Removing the strings part shows whether the second write touches it; only the agenda
    // changed, so it stays absent.
    QFile::remove(part(0));
    focus(agenda());
    QTest::keyClicks(agenda(), QStringLiteral(" second"));
    ASSERT_TRUE(editor->writeMinutes());
    EXPECT_FALSE(QFile::exists(part(0)));
    EXPECT_EQ(rtfToPlainText(readFile(part(Minutes::kAgenda + 1))), QStringLiteral("first second"));
}

TEST_F(MinutesEditorTest, TheDateFieldKeepsADayNumberAndAsksForThePicker) {
    QSignalSpy picker(editor, &MinutesEditor::datePickerRequested);
    const QString shown = editor->dateEdit()->text();
    focus(editor->dateEdit());
    // A key in the date field asks for the picker instead of typing; a double click asks again.
    // The text and the modified flag stay as they were.
    QTest::keyClick(editor->dateEdit(), Qt::Key_5);
    EXPECT_EQ(picker.count(), 1);
    QTest::mouseDClick(editor->dateEdit(), Qt::LeftButton);
    EXPECT_EQ(picker.count(), 2);
    EXPECT_EQ(editor->dateEdit()->text(), shown);
    EXPECT_FALSE(doc.state.Modified);

    // Setting a day through the editor marks the document modified and reformats the field's text.
    editor->setMeetingDate(40000);
    EXPECT_TRUE(doc.state.Modified);
    EXPECT_EQ(editor->dateEdit()->text(),
              QLocale::system().toString(Minutes::DateOfDay(40000), QLocale::ShortFormat));
    ASSERT_TRUE(editor->writeMinutes());
    QString m, p;
    int day = 0;
    // The day travels in the strings part together with meeting and place.
    ASSERT_TRUE(Minutes::DecodeStrings(readFile(part(0)), &m, &day, &p));
    EXPECT_EQ(day, 40000);
}

// ---------------------------------------------------------------------------
// The toolbar's state

TEST_F(MinutesEditorTest, TheToolbarFollowsTheCaretAndTheSelection) {
    // Carets use fillAgenda's positions; a caret reports the character before it, so 8 lies in
    // "bold", 13 in "ital", 18 in "under", 25 in "centre", 31 in "right" and 37 in "just".
    fillAgenda();
    focus(agenda());
    struct Case {
        int anchor, position;
        std::array<ButtonStatus, kFormatButtons> expected;  // B I U, L C R
        const char* family;
        const char* size;
    };
    // A state only shows as pressed when the whole selection has it: 6..13 spans bold and italic
    // text, so neither is pressed. Justified text presses no alignment button.
    const Case cases[] = {
        {3, 3, {OK, OK, OK, P, OK, OK}, "DejaVu Sans", "10"},
        {8, 8, {P, OK, OK, P, OK, OK}, "DejaVu Sans", "10"},
        {13, 13, {OK, P, OK, P, OK, OK}, "DejaVu Sans", "10"},
        {18, 18, {OK, OK, P, P, OK, OK}, "DejaVu Sans", "10"},
        {25, 25, {OK, OK, OK, OK, P, OK}, "DejaVu Serif", "14"},
        {31, 31, {OK, OK, OK, OK, OK, P}, "DejaVu Sans", "10"},
        {37, 37, {OK, OK, OK, OK, OK, OK}, "DejaVu Sans", "10"},  // justified
        {6, 9, {P, OK, OK, P, OK, OK}, "DejaVu Sans", "10"},      // inside "bold"
        {9, 6, {P, OK, OK, P, OK, OK}, "DejaVu Sans", "10"},      // the same, selected backwards
        {6, 13, {OK, OK, OK, P, OK, OK}, "DejaVu Sans", "10"},    // "bold" and "ital"
        {22, 28, {OK, OK, OK, OK, P, OK}, "DejaVu Serif", "14"},  // "centre"
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << t.anchor << ".." << t.position);
        select(agenda(), t.anchor, t.position);
        EXPECT_EQ(statuses(), t.expected);
        EXPECT_EQ(editor->fontNameBox()->currentText(), QString::fromLatin1(t.family));
        EXPECT_EQ(editor->fontSizeBox()->currentText(), QString::fromLatin1(t.size));
    }

    // The window hears of changes only.
    select(agenda(), 3, 3);
    QSignalSpy changed(editor, &MinutesEditor::formatStateChanged);
    // Another plain position leaves every state the same, so no signal; moving into "bold" presses
    // Bold and emits once.
    select(agenda(), 2, 2);
    EXPECT_EQ(changed.count(), 0);
    select(agenda(), 8, 8);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MinutesEditorTest, WithoutAFieldTheToolbarIsUnusableAndOneLineFieldsHaveNoAlignment) {
    // With no field focused every button is unusable, the name box shows "Arial" and the size box
    // is empty.
    EXPECT_EQ(editor->rtfStat(), ActiveRtf::Non);
    EXPECT_EQ(statuses(), (std::array{NO, NO, NO, NO, NO, NO}));
    EXPECT_EQ(editor->fontNameBox()->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(editor->fontSizeBox()->currentText(), QString());

    QFont big(QStringLiteral("DejaVu Serif"), 13);
    big.setItalic(true);
    // A one-line field has a single font, set before focusing so the toolbar reads it: italic
    // pressed, size 13, and the alignment buttons unusable.
    editor->dateEdit()->setFont(big);
    focus(editor->dateEdit());
    EXPECT_EQ(editor->rtfStat(), ActiveRtf::Date);
    EXPECT_EQ(statuses(), (std::array{OK, P, OK, NO, NO, NO}));
    EXPECT_EQ(editor->fontNameBox()->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(editor->fontSizeBox()->currentText(), QStringLiteral("13"));

    // Once the focus leaves for a widget that is no field, a click on Bold is ignored and leaves
    // the date field's font alone.
    focus(other);
    EXPECT_EQ(editor->rtfStat(), ActiveRtf::Non);
    editor->clickFormatButton(FormatButton::Bold);
    EXPECT_EQ(editor->status(FormatButton::Bold), NO);
    EXPECT_FALSE(editor->dateEdit()->font().bold());
}

// ---------------------------------------------------------------------------
// Changing the format

TEST_F(MinutesEditorTest, TogglesChangeTheSelectionOnlyAndShowOnTheSkinButtons) {
    fillAgenda();
    // A skin button bound to Bold, with two pictures, one for each state, so its active picture
    // can be checked.
    ImageButton boldButton(window.get());
    boldButton.setPictures(QPixmap(8, 8), QPixmap(8, 8));
    editor->setFormatButton(FormatButton::Bold, &boldButton);
    focus(agenda());

    struct Case {
        FormatButton button;
        std::function<bool(const QTextCharFormat&)> has;
    };
    const Case cases[] = {
        {FormatButton::Bold, [](const QTextCharFormat& f) { return f.font().bold(); }},
        {FormatButton::Italic, [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {FormatButton::Underline, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(int(t.button));
        // Selects "plain", positions 0-4; position 5 is the following blank, which must stay
        // unformatted.
        select(agenda(), 0, 5);  // "plain"
        ASSERT_EQ(editor->status(t.button), OK);
        // The first click applies the format and presses the button; the second removes both.
        editor->clickFormatButton(t.button);
        EXPECT_EQ(editor->status(t.button), P);
        EXPECT_TRUE(t.has(charFormatAt(agendaDoc(), 0)));
        EXPECT_TRUE(t.has(charFormatAt(agendaDoc(), 4)));
        EXPECT_FALSE(t.has(charFormatAt(agendaDoc(), 5))) << "the blank after the selection";
        editor->clickFormatButton(t.button);
        EXPECT_EQ(editor->status(t.button), OK);
        EXPECT_FALSE(t.has(charFormatAt(agendaDoc(), 0)));
    }

    // A click on the skin's button, whose active picture shows the state.
    select(agenda(), 0, 5);
    EXPECT_FALSE(boldButton.isActive());
    // The point lies inside the 8 by 8 button.
    QTest::mouseClick(&boldButton, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(charFormatAt(agendaDoc(), 2).font().bold());
    EXPECT_TRUE(boldButton.isActive());
    // A caret in "ital" has no bold, so the skin button goes back to its inactive picture.
    select(agenda(), 13, 13);
    EXPECT_FALSE(boldButton.isActive());
    EXPECT_TRUE(doc.state.Modified);
}

TEST_F(MinutesEditorTest, AlignmentButtonsAlignTheSelectedParagraphs) {
    fillAgenda();
    focus(agenda());
    // Spans the first paragraph (0-20) and reaches into "centre" (22-27); both paragraphs are
    // aligned right. "right" (31) already was, and "just" (37) lies outside.
    select(agenda(), 3, 25);  // the first paragraph into the centred one
    editor->clickFormatButton(FormatButton::Right);
    EXPECT_EQ(statuses(), (std::array{OK, OK, OK, OK, OK, P}));
    EXPECT_EQ(agendaDoc()->findBlock(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(agendaDoc()->findBlock(25).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(agendaDoc()->findBlock(31).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(agendaDoc()->findBlock(37).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignJustify)
        << "a paragraph outside the selection";

    // A caret alone is enough to realign its paragraph.
    select(agenda(), 37, 37);
    editor->clickFormatButton(FormatButton::Left);
    EXPECT_EQ(statuses(), (std::array{OK, OK, OK, P, OK, OK}));
    EXPECT_EQ(agendaDoc()->findBlock(37).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(MinutesEditorTest, OnAOneLineFieldTheToolbarFormatsTheWholeField) {
    editor->meetingEdit()->setText(QStringLiteral("Board meeting"));
    focus(editor->meetingEdit());
    // The selection covers only "Board", but a one-line field has one font, so bold and underline
    // go to the whole field and Center is ignored.
    editor->meetingEdit()->setSelection(0, 5);
    editor->clickFormatButton(FormatButton::Bold);
    editor->clickFormatButton(FormatButton::Underline);
    editor->clickFormatButton(FormatButton::Center);  // unusable here
    const QFont font = editor->meetingEdit()->font();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(statuses(), (std::array{P, OK, P, NO, NO, NO}));
    // Toolbar clicks leave the focus in the field.
    EXPECT_EQ(QApplication::focusWidget(), editor->meetingEdit());
}

TEST_F(MinutesEditorTest, CtrlIIsItalicWhereverTheFocusIs) {
    fillAgenda();
    focus(agenda());
    select(agenda(), 0, 5);
    QTest::keyClick(agenda(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(charFormatAt(agendaDoc(), 2).fontItalic());
    EXPECT_EQ(editor->status(FormatButton::Italic), P);
    EXPECT_EQ(agenda()->toPlainText().left(6), QStringLiteral("plain ")) << "no tab typed";

    // From the size box the field that had the focus is meant.
    focus(editor->fontSizeBox());
    EXPECT_EQ(editor->rtfStat(), ActiveRtf::Agenda);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(charFormatAt(agendaDoc(), 2).fontItalic());

    focus(editor->placeEdit());
    QTest::keyClick(editor->placeEdit(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(editor->placeEdit()->font().italic());

    // Ctrl+B and Ctrl+U in a rich field.
    focus(agenda());
    select(agenda(), 0, 5);
    QTest::keyClick(agenda(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(agenda(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(charFormatAt(agendaDoc(), 2).font().bold());
    EXPECT_TRUE(charFormatAt(agendaDoc(), 2).fontUnderline());
}

TEST_F(MinutesEditorTest, FontBoxesFollowTheCaretAndChangeTheSelection) {
    fillAgenda();
    focus(agenda());
    select(agenda(), 0, 5);  // "plain"

    // The combo box is editable, so the size is typed into its line edit.
    QLineEdit* size = editor->fontSizeBox()->lineEdit();
    focus(editor->fontSizeBox());
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("20"));
    // Return applies the size to the selection ("plain", 0-4), leaves position 6 in "bold"
    // unchanged, and gives the focus back to the field.
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(charFormatAt(agendaDoc(), 2).fontPointSize(), 20);
    EXPECT_NE(charFormatAt(agendaDoc(), 6).fontPointSize(), 20);
    EXPECT_EQ(QApplication::focusWidget(), agenda()) << "back to the field";
    EXPECT_EQ(editor->fontSizeBox()->currentText(), QStringLiteral("20"));

    QLineEdit* name = editor->fontNameBox()->lineEdit();
    focus(editor->fontNameBox());
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("DejaVu Sans Mono"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(charFormatAt(agendaDoc(), 2).font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QApplication::focusWidget(), agenda());

    // Carets show the font under them: 25 lies in the serif "centre", 3 in the text just
    // reformatted.
    select(agenda(), 25, 25);
    EXPECT_EQ(editor->fontNameBox()->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(editor->fontSizeBox()->currentText(), QStringLiteral("14"));
    select(agenda(), 3, 3);
    EXPECT_EQ(editor->fontNameBox()->currentText(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(editor->fontSizeBox()->currentText(), QStringLiteral("20"));

    // Typed without Enter, a size is taken when the box loses the focus,
    // which stays where it went.
    select(agenda(), 6, 10);  // "bold"
    focus(editor->fontSizeBox());
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("26"));
    // Without Return the size is applied when the box loses the focus; position 7 lies in the
    // selected "bold" (6-10), and the focus stays on the other button.
    focus(other);
    EXPECT_EQ(charFormatAt(agendaDoc(), 7).fontPointSize(), 26);

    // A one-line field takes the size as a whole.
    focus(editor->meetingEdit());
    focus(editor->fontSizeBox());
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("16"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(editor->meetingEdit()->font().pointSize(), 16);
    EXPECT_EQ(QApplication::focusWidget(), editor->meetingEdit());
}

// ---------------------------------------------------------------------------
// Autosave

TEST_F(MinutesEditorTest, AutosaveWritesWhileAFieldHasTheFocus) {
    // 20 ms makes the autosave timer fire many times within waitFor's limit.
    editor->setAutosaveInterval(20);
    EXPECT_FALSE(editor->autosaveActive());
    focus(agenda());
    // The timer only runs while a field has the focus.
    EXPECT_TRUE(editor->autosaveActive());
    QTest::keyClicks(agenda(), QStringLiteral("typed"));
    EXPECT_TRUE(waitFor(
        [&] { return rtfToPlainText(readFile(part(Minutes::kAgenda + 1))) == QStringLiteral("typed"); }));

    focus(other);
    EXPECT_FALSE(editor->autosaveActive());
}

TEST_F(MinutesEditorTest, NothingIsWrittenWhileTheWorkingFilesMoveAndEverythingAfterwards) {
    editor->setAutosaveInterval(20);
    focus(agenda());
    // Writing is stopped, as while the working files move; 100 ms is several timer periods, and
    // leaving the field does not write either.
    editor->setAutosaveEnabled(false);
    EXPECT_FALSE(editor->autosaveActive());
    QTest::keyClicks(agenda(), QStringLiteral("typed"));
    QTest::qWait(100);
    focus(other);
    EXPECT_FALSE(QFile::exists(part(Minutes::kAgenda + 1)));

    // Once writing resumes, every part file appears, not just the edited agenda.
    editor->setAutosaveEnabled(true);
    EXPECT_TRUE(waitFor([&] {
        for (const QString& f : doc.files.minutesPartFiles())
            if (!QFile::exists(f)) return false;
        return true;
    }));
    EXPECT_EQ(rtfToPlainText(readFile(part(Minutes::kAgenda + 1))), QStringLiteral("typed"));
}

TEST_F(MinutesEditorTest, LeavingAFieldOrTypingEnterWrites) {
    focus(editor->meetingEdit());
    QTest::keyClicks(editor->meetingEdit(), QStringLiteral("Board"));
    // Leaving the field writes at once: the file is read without waiting.
    focus(agenda());
    QString m, p;
    int day = 0;
    ASSERT_TRUE(Minutes::DecodeStrings(readFile(part(0)), &m, &day, &p));
    EXPECT_EQ(m, QStringLiteral("Board"));

    QTest::keyClicks(agenda(), QStringLiteral("line"));
    // Return in a rich field also writes, so the new paragraph is already in the file.
    QTest::keyClick(agenda(), Qt::Key_Return);
    EXPECT_EQ(rtfToPlainText(readFile(part(Minutes::kAgenda + 1))), QStringLiteral("line\n"));
}

// ---------------------------------------------------------------------------
// Links

TEST(FindLinks, FindsWebAndMailAddresses) {
    struct Case {
        const char* text;
        std::vector<std::pair<QString, QString>> links;  // text, url
    };
    const Case cases[] = {
        {"see www.example.org.", {{"www.example.org", "http://www.example.org"}}},
        {"mail john.doe@mail.example.com, please",
         {{"john.doe@mail.example.com", "mailto:john.doe@mail.example.com"}}},
        {"(https://en.wikipedia.org/wiki/Foo_(bar))",
         {{"https://en.wikipedia.org/wiki/Foo_(bar)", "https://en.wikipedia.org/wiki/Foo_(bar)"}}},
        {"ftp://files.example.com/a.txt; and MAILTO:x@y.org",
         {{"ftp://files.example.com/a.txt", "ftp://files.example.com/a.txt"},
          {"MAILTO:x@y.org", "mailto:x@y.org"}}},
        {"http:// or www. alone, www., http:., a@b, awww.example.org, 3.5 kg", {}},
    };
    for (const Case& t : cases) {
        const QString text = QString::fromUtf8(t.text);
        SCOPED_TRACE(t.text);
        const QList<TextLink> found = FindLinks(text);
        ASSERT_EQ(found.size(), qsizetype(t.links.size()));
        for (std::size_t i = 0; i < t.links.size(); ++i) {
            // start and length index into the searched text.
            EXPECT_EQ(text.mid(found[qsizetype(i)].start, found[qsizetype(i)].length), t.links[i].first);
            EXPECT_EQ(found[qsizetype(i)].url.toString(), t.links[i].second);
        }
    }
}

TEST_F(MinutesEditorTest, AClickOnALinkOpensIt) {
    agendaDoc()->setPlainText(QStringLiteral("visit www.example.org or mail a@example.com today"));
    // Lets the editor mark the links and lay out the text before any position is measured.
    QCoreApplication::processEvents();
    auto pointAt = [&](int position) {
        QTextCursor c(agendaDoc());
        c.setPosition(position);
        const QRect r = agenda()->cursorRect(c);
        // Two pixels right of the caret's left edge, so the click lands on the character at
        // position.
        return QPoint(r.left() + 2, r.center().y());
    };
    QTest::mouseClick(agenda()->viewport(), Qt::LeftButton, {}, pointAt(2));
    EXPECT_TRUE(opened.empty()) << "plain text";
    QTest::mouseClick(agenda()->viewport(), Qt::LeftButton, {}, pointAt(9));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), QUrl(QStringLiteral("http://www.example.org")));
    QTest::mouseClick(agenda()->viewport(), Qt::LeftButton, {}, pointAt(32));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back(), QUrl(QStringLiteral("mailto:a@example.com")));
}

// ---------------------------------------------------------------------------
// Hiding and showing the window

TEST_F(MinutesEditorTest, HidingAndShowingGivesBackTheFocusedFieldAndItsSelection) {
    fillAgenda();
    editor->placeEdit()->setText(QStringLiteral("Conference room"));
    struct Case {
        QWidget* field;
        int anchor, position;
    };
    // The agenda case selects backwards (9 to 3); the place case selects forwards, from 2 over 8
    // characters to 10.
    const Case cases[] = {{agenda(), 9, 3}, {editor->placeEdit(), 2, 10}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.field->objectName().toStdString());
        focus(t.field);
        if (auto* rich = qobject_cast<QTextEdit*>(t.field)) {
            // Typing makes the field modified, so hiding has something to write.
            QTest::keyClicks(rich, QStringLiteral("x"));
            select(rich, t.anchor, t.position);
        } else {
            auto* line = static_cast<QLineEdit*>(t.field);
            QTest::keyClicks(line, QStringLiteral("x"));
            line->setSelection(t.anchor, t.position - t.anchor);
        }
        // Hiding stops autosave and writes the focused field's part.
        window->hide();
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor->autosaveActive());
        EXPECT_TRUE(QFile::exists(part(t.field == agenda() ? Minutes::kAgenda + 1 : 0)))
            << "written at hiding";

        // Meanwhile the user works in another window.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), t.field);
        if (auto* rich = qobject_cast<QTextEdit*>(t.field)) {
            EXPECT_EQ(rich->textCursor().anchor(), t.anchor);
            EXPECT_EQ(rich->textCursor().position(), t.position);
        } else {
            auto* line = static_cast<QLineEdit*>(t.field);
            // QLineEdit reports its selection as start and length plus the cursor, so anchor and
            // position are compared through them: 2 to 10 gives start 2, length 8, cursor 10.
            EXPECT_EQ(line->selectionStart(), std::min(t.anchor, t.position));
            EXPECT_EQ(line->selectionLength(), std::abs(t.position - t.anchor));
            EXPECT_EQ(line->cursorPosition(), t.position);
        }
    }
}

TEST_F(MinutesEditorTest, OnlyTheFocusedRichFieldShowsItsSelection) {
    agendaDoc()->setPlainText(QStringLiteral("agenda text"));
    // A second rich field to move the focus to.
    doc.minutes.rich(Minutes::kAction)->setPlainText(QStringLiteral("action text"));
    QTextEdit* action = editor->richEdit(Minutes::kAction);
    focus(agenda());
    select(agenda(), 0, 6);
    // Moving to another rich field hides the agenda's selection; coming back shows "agenda" (0-6)
    // again.
    focus(action);
    EXPECT_FALSE(agenda()->textCursor().hasSelection());
    focus(agenda());
    EXPECT_EQ(agenda()->textCursor().selectedText(), QStringLiteral("agenda"));
}

}  // namespace
}  // namespace quillon::test
