// The positioner's window, the transcription settings dialog, the calendar
// and the About box, on the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <memory>

#include "audio/positioner.h"
#include "document/meeting_document.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "test_support.h"
#include "ui/about_dialog.h"
#include "ui/date_dialog.h"
#include "ui/etp_window.h"
#include "ui/gauge.h"
#include "ui/minutes_editor.h"
#include "ui/transcription_settings_dialog.h"

namespace quillon::test {
namespace {

// Returns count lines "stem 0" to "stem count-1", so a test can tell which line of a section a
// text was taken from; a count of 0 gives an empty list.
QStringList numbered(const QString& stem, int count) {
    QStringList lines;
    for (int k = 0; k < count; ++k) lines << QStringLiteral("%1 %2").arg(stem).arg(k);
    return lines;
}

// --- About box ----------------------------------------------------------------

TEST(AboutBox, FillsTheVersionLineAndComposesAnEncodedSupportMail) {
    QStringList about = numbered(QStringLiteral("line"), 12);
    // The surrounding spaces and the "&" show that the title is trimmed while the mail subject
    // keeps it raw, and that the "&" gets encoded.
    about[0] = QStringLiteral("  Quillon & Co  ");
    // Two %1 and one %2: version and build must go into the first %1 and the %2, and the second %1
    // must stay as written.
    about[2] = QStringLiteral("Version %1 (build: %2) %1");
    AboutInfo info;
    info.version = QStringLiteral("4.5");
    info.build = QStringLiteral("45081016");
    info.mailAddress = QStringLiteral("help@example.org");
    AboutDialog dialog(info, about, CommonCaptions{});
    QList<QUrl> opened;
    // Records each URL instead of opening it; returning true reports the opening as done.
    dialog.setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });

    EXPECT_EQ(dialog.title(), QStringLiteral("Quillon & Co"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("line 1"));
    EXPECT_EQ(dialog.versionLine(), QStringLiteral("Version 4.5 (build: 45081016) %1")) << "first %1 only";
    EXPECT_EQ(dialog.mailLabel()->text(), QStringLiteral("line 3"));
    EXPECT_EQ(dialog.mailButton()->text(), QStringLiteral("line 4"));
    EXPECT_EQ(dialog.browserLabel()->text(), QStringLiteral("line 5"));
    EXPECT_EQ(dialog.browserButton()->text(), QStringLiteral("line 6"));

    dialog.mailButton()->click();
    ASSERT_EQ(opened.size(), 1);
    const QUrl mail = opened[0];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("help@example.org"));
    // The "&" of the title stays in the subject instead of starting a field.
    const QByteArray encoded = mail.toEncoded();
    // Spaces in the subject are percent-encoded, and the title's "&" must not appear raw, where it
    // would split the query into another field.
    EXPECT_FALSE(encoded.contains(' '));
    EXPECT_EQ(encoded.count('&'), 0) << encoded.constData();
    // The subject is "Support request:" followed directly by the untrimmed first line and the
    // filled version line, hence the two spaces on each side of the title.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Support request:  Quillon & Co  Version 4.5 (build: 45081016) %1"));

    dialog.browserButton()->click();
    ASSERT_EQ(opened.size(), 2);
    // The browser button opens the home page of the AboutInfo, here its default value.
    EXPECT_EQ(opened[1], QUrl(info.homePage));
}

TEST(AboutBox, AShortSectionKeepsTheEnglishTextsWithTheVersion) {
    AboutInfo info;
    CommonCaptions buttons;
    buttons.close = QStringLiteral("Schliessen");
    // Eleven lines, one fewer than in the first test, leave the English texts in place; only the
    // Close caption comes from the buttons.
    AboutDialog dialog(info, numbered(QStringLiteral("x"), 11), buttons);
    EXPECT_EQ(dialog.title(), QStringLiteral("Quillon"));
    // With a default AboutInfo the window title ends in a space.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Quillon "));
    EXPECT_EQ(dialog.versionLine(), QStringLiteral("Version %1 (build: %2)")
                                        .arg(QStringLiteral(QUILLON_VERSION), QStringLiteral(QUILLON_BUILD)));
    EXPECT_EQ(dialog.mailButton()->text(), QStringLiteral("Compose New Mail Message"));
    EXPECT_EQ(dialog.browserButton()->text(), QStringLiteral("Open in New Browser Window"));
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Schliessen"));
    EXPECT_EQ(dialog.size(), AboutDialog::kClientSize);

    int helps = 0;
    dialog.setHelpOpener([&] { ++helps; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // F1 and Alt+H each call the help opener once, hence two calls; Escape then hides the dialog.
    QTest::keyClick(&dialog, Qt::Key_F1);
    QTest::keyClick(&dialog, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(helps, 2);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// --- Transcription settings ---------------------------------------------------

TEST(TranscriptionSettings, TakesItsSectionOnlyWhenLongEnough) {
    // The shared button captions come from CommonCaptions whether or not the section is used.
    CommonCaptions buttons;
    buttons.ok = QStringLiteral("OK!");
    buttons.defaultText = QStringLiteral("Std");
    {
        TranscriptionSettingsDialog dialog(numbered(QStringLiteral("t"), 7), buttons);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("t 0"));
        EXPECT_EQ(dialog.labels()[2]->text(), QStringLiteral("t 3"));
        for (QLabel* unit : dialog.unitLabels()) EXPECT_EQ(unit->text(), QStringLiteral("t 4"));
        EXPECT_EQ(dialog.testButton()->text(), QStringLiteral("t 5"));
        EXPECT_EQ(dialog.stopButton()->text(), QStringLiteral("t 6"));
        EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("OK!"));
        EXPECT_EQ(dialog.defaultButton()->text(), QStringLiteral("Std"));
    }
    // With six lines the whole section is ignored and the English texts come back.
    TranscriptionSettingsDialog dialog(numbered(QStringLiteral("t"), 6), buttons);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Transcription Settings"));
    EXPECT_EQ(dialog.testButton()->text(), QStringLiteral("Test"));
}

TEST(TranscriptionSettings, TestLocksTheValuesUntilStopAndDefaultRestoresThem) {
    // setValues takes length, pause and rewind, the order in which the test handler receives them
    // too.
    TranscriptionSettingsDialog dialog({}, {});
    dialog.setValues(8, 30, 2.5);
    // The rewind edit stops at 9.9, so 10.0 reads back as 9.9.
    dialog.rewindEdit()->setValue(10.0);
    EXPECT_DOUBLE_EQ(dialog.rewind(), 9.9) << "0..9.9";
    dialog.rewindEdit()->setValue(2.5);
    bool playing = true;
    std::vector<std::tuple<int, int, double>> tests;
    int stops = 0;
    // The handler's return value tells the dialog whether playback started: true keeps Test
    // checked and locks the edits, false releases them at once.
    dialog.setTestHandler([&](int l, int p, double r) {
        tests.emplace_back(l, p, r);
        return playing;
    });
    dialog.setStopHandler([&] { ++stops; });

    dialog.testButton()->click();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0], std::make_tuple(8, 30, 2.5));
    EXPECT_TRUE(dialog.testButton()->isChecked());
    EXPECT_FALSE(dialog.lengthEdit()->isEnabled());
    EXPECT_FALSE(dialog.rewindEdit()->isEnabled());
    // The playback ended: the program runs the dialog's Stop.
    dialog.stop();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(dialog.testButton()->isChecked());
    EXPECT_TRUE(dialog.pauseEdit()->isEnabled());

    playing = false;  // nothing could be played
    dialog.testButton()->click();
    EXPECT_FALSE(dialog.testButton()->isChecked());
    EXPECT_TRUE(dialog.lengthEdit()->isEnabled());

    // Default restores length 5, pause 12 and rewind 1.0.
    dialog.defaultButton()->click();
    EXPECT_EQ(dialog.length(), 5);
    EXPECT_EQ(dialog.pause(), 12);
    EXPECT_DOUBLE_EQ(dialog.rewind(), 1.0);
}

// --- Calendar -----------------------------------------------------------------

// The centre of day `day` of the shown month in the calendar's grid.
QPoint dayCell(QCalendarWidget* calendar, int day) {
    // The day grid is the calendar's item view; the first cell in row order showing the number is
    // used.
    auto* view = calendar->findChild<QAbstractItemView*>();
    QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // Only days 8 to 21 are looked for; any other day, or one not found, gives a null
            // point.
            if (model->data(index, Qt::DisplayRole).toInt() == day && day >= 8 && day <= 21)
                return view->visualRect(index).center();
        }
    return {};
}

// As the window system delivers it: a click, then the second press as a
// double click.
void doubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

TEST(Calendar, ADoubleClickPicksTheDayButNotTheFirstAfterTheMonthChanged) {
    DateDialog dialog;
    // March 2026; showNextMonth below moves to April, so the picked days are April's.
    dialog.setDate(QDate(2026, 3, 4));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* days = dialog.calendar()->findChild<QAbstractItemView*>()->viewport();

    // Another month: its first double click is swallowed, the next one picks.
    dialog.calendar()->showNextMonth();
    // The first double click after the month changed still selects day 15 but leaves the dialog
    // open.
    doubleClick(days, dayCell(dialog.calendar(), 15));
    EXPECT_TRUE(dialog.isVisible()) << "the first double click after the month changed";
    EXPECT_EQ(dialog.date(), QDate(2026, 4, 15));
    // The next double click selects day 16 and accepts the dialog.
    doubleClick(days, dayCell(dialog.calendar(), 16));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.date(), QDate(2026, 4, 16));
}

TEST(Calendar, LaysOutAroundTheCalendarAndPlacesBelowOrAboveTheField) {
    CommonCaptions buttons;
    buttons.ok = QStringLiteral("Jawohl");
    DateDialog dialog(buttons);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize cal = dialog.calendar()->size();
    // The inner panel is two pixels wider and taller than the calendar, the dialog ten pixels
    // wider.
    EXPECT_EQ(dialog.innerPanel()->size(), cal + QSize(2, 2));
    EXPECT_EQ(dialog.width(), cal.width() + 10);
    const QRect ok = dialog.okButton()->geometry(), cancel = dialog.cancelButton()->geometry();
    // The buttons share what is left after 24 pixels, 8 of which are the gap between them: a
    // dialog 250 wide gives each 113.
    EXPECT_EQ(ok.width(), (dialog.width() - 24) / 2);
    EXPECT_EQ(cancel.width(), ok.width());
    EXPECT_EQ(cancel.left(), ok.right() + 1 + 8);
    // OK sits 4 pixels below the panel; the height adds 15 pixels to the calendar and one button.
    EXPECT_EQ(ok.top(), dialog.innerPanel()->geometry().bottom() + 1 + 4);
    EXPECT_EQ(dialog.height(), cal.height() + ok.height() + 15);
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("Jawohl"));

    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 220);
    // Below a field spanning y 300 to 319 the dialog starts at 320; for the field at 700 it would
    // end at 940, past the screen's 800, so it goes above: 700 - 220 = 480.
    EXPECT_EQ(DateDialog::PlaceBelow(QRect(100, 300, 120, 20), size, screen), QPoint(100, 320));
    EXPECT_EQ(DateDialog::PlaceBelow(QRect(100, 700, 120, 20), size, screen), QPoint(100, 480));
}

// The date field of the minutes opens the calendar under itself.
TEST(Calendar, TheDateFieldTakesThePickedDayOnlyAfterOk) {
    // The document gets a settings file in a temporary folder, fake volumes and a current folder,
    // then a new empty meeting a.qln there.
    QTemporaryDir root;
    FakeVolumes volumes;
    setVolumes(&volumes);
    IniSettingsStore store{root.filePath(QStringLiteral("settings.ini"))};
    MessageTable messages;
    DocumentHost host;
    MeetingDocument doc{store, messages, host};
    const QString folder = root.filePath(QStringLiteral("meet")) + QLatin1Char('/');
    QDir().mkpath(folder);
    doc.files.initMyMeetingsFolder(root.filePath(QStringLiteral("Documents")));
    doc.files.setMode(TempFolderMode::Current);
    doc.files.setCurrentFolder(folder);
    doc.NewEmptyMeeting(folder + QStringLiteral("a.qln"));
    {
        // The block destroys the window and editor before setVolumes(nullptr) removes the fake
        // volumes.
        QWidget window;
        auto* editor = new MinutesEditor(doc, &window);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : editor->fields()) layout->addWidget(w);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        editor->setMeetingDate(Minutes::DayNumber(QDate(2026, 5, 20)));
        // Cleared after setting the date, so the checks below see only what pickDate changes.
        doc.state.Modified = false;

        QPoint placed;
        QDate preset;
        // pick makes the function handed to pickDate: given the dialog, it records its position
        // and preset date, selects day and returns result as the dialog's outcome.
        auto pick = [&](const QDate& day, int result) {
            return [&, day, result](DateDialog& dialog) {
                placed = dialog.pos();
                preset = dialog.date();
                dialog.calendar()->setSelectedDate(day);
                return result;
            };
        };
        // Rejected: the selected day is dropped, and the date and the modified flag stay as they
        // were.
        editor->pickDate({}, pick(QDate(2026, 6, 2), QDialog::Rejected));
        EXPECT_EQ(preset, QDate(2026, 5, 20));
        EXPECT_EQ(editor->meetingDate(), Minutes::DayNumber(QDate(2026, 5, 20)));
        EXPECT_FALSE(doc.state.Modified);
        QLineEdit* field = editor->dateEdit();
        // The dialog is put at the field's bottom-left corner, in screen coordinates.
        EXPECT_EQ(placed, field->mapToGlobal(QPoint(0, field->height())));

        // Accepted: the date is taken, the document is marked modified and the field shows the
        // date in the system locale's short format.
        editor->pickDate({}, pick(QDate(2026, 6, 2), QDialog::Accepted));
        EXPECT_EQ(editor->meetingDate(), Minutes::DayNumber(QDate(2026, 6, 2)));
        EXPECT_TRUE(doc.state.Modified);
        EXPECT_EQ(field->text(), QLocale::system().toString(QDate(2026, 6, 2), QLocale::ShortFormat));
    }
    setVolumes(nullptr);
}

// --- Positioner window ------------------------------------------------------------

TEST(PositionerWindow, PlacesItselfAtTheCursorWithinTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    const QSize size = EtpWindow::kSize;
    // At (100, 200) with 14 passed in, the window goes 19 pixels below the cursor, to y 219.
    EXPECT_EQ(EtpWindow::PlaceAt(QPoint(100, 200), 14, size, screen), QPoint(100, 219));
    // Near the right edge x is pulled back to 1024 - 216 = 808.
    EXPECT_EQ(EtpWindow::PlaceAt(QPoint(1000, 200), 14, size, screen), QPoint(1024 - 216, 219));
    // Near the bottom it goes to 768 - 36 = 732 instead of below the cursor.
    EXPECT_EQ(EtpWindow::PlaceAt(QPoint(100, 760), 14, size, screen), QPoint(100, 768 - 36));
    // 54 of 216 pixels scale to 4000 * 54 / 216 = 1000; the full 216 gives the whole 4000.
    EXPECT_EQ(ProgressAt(4000, 54, 216), 1000);
    EXPECT_EQ(ProgressAt(4000, 216, 216), 4000);
}

}  // namespace
}  // namespace quillon::test
