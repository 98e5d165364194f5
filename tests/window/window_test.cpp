// The skinned main window on a real X display (scripts/with-x11), around the
// controller on the simulated devices and the manual clock: the skin's
// placement and outline, the transport as the window shows it, typing the
// minutes and saving them. Screenshots of the window are left in
// $QUILLON_ARTIFACTS (default: the build's test-artifacts folder).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "app/window/startup_dialog.h"
#include "app/window/tray.h"
#include "audio_test_support.h"
#include "document/headless_document.h"
#include "main_window_fixture.h"
#include "ui/marquee.h"
#include "ui/minutes_editor.h"
#include "ui/shaped_background.h"
#include "ui/skin_widgets.h"
#include "window_test_support.h"

namespace quillon::test {
namespace {

// The window tests share one start: the base fixture's setup, then the saved place and the
// ShowInfo setting written into the store, the simulated input set, and the window started with
// the fixture's prompts. A subclass changes showInfo before calling SetUp to get a different
// start.
class WindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A null showInfo writes nothing, so the store has no ShowInfo setting at all; the default
        // "OFF" keeps the start-up dialog from opening over the window in the other tests.
        if (!showInfo.isNull()) store.WriteSetting(QStringLiteral("ShowInfo"), showInfo);
        // Written before startWindow, so the window finds its place when it is made; 210, 140 is
        // what the placement test expects of pos() and of the native window's geometry.
        store.WriteSetting(QStringLiteral("QLNX"), QStringLiteral("210"));
        store.WriteSetting(QStringLiteral("QLNY"), QStringLiteral("140"));
        audio.input = QStringLiteral("tone:440");
        startWindow(prompts);
    }

    // Buttons are looked up by their skin names, such as "Play", "Rec" or "Off1".
    ImageButton* button(const char* name) const { return window->button(QLatin1String(name)); }
    // A left click as the user makes it: press and release, events delivered.
    void click(const char* name) {
        QTest::mouseClick(button(name), Qt::LeftButton);
        // Events the click posts must run before the caller checks the transport, the pictures or
        // the tray icon, or the checks would see the state from before the click.
        deliverPosted();
    }
    // Holds the picture the window shows for a button, for comparison.
    QImage pictureOf(const char* name) const { return button(name)->currentPicture().toImage(); }
    // The picture is asked for at the Play button's pixel ratio, so it compares equal to a
    // button's currentPicture on a scaled screen too; Play stands in for every button here, so all
    // of them are taken to share one ratio.
    QImage skinPicture(const QString& file) const {
        return window->skin()->picture(file, button("Play")->devicePixelRatioF()).toImage();
    }

    // Minutes and a running ticker, so that a screenshot shows a window in use.
    void dressForScreenshot() {
        window->minutes().meetingEdit()->setText(QStringLiteral("Planning committee"));
        window->minutes().placeEdit()->setText(QStringLiteral("Room 4"));
        window->minutes().richEdit(Minutes::kPresent)->setPlainText(QStringLiteral("Ana, Ben, Chloé, Dev"));
        window->minutes()
            .richEdit(Minutes::kAgenda)
            ->setPlainText(QStringLiteral("1. Budget for the new hall\n2. Opening hours"));
        window->minutes()
            .richEdit(Minutes::kAction)
            ->setPlainText(QStringLiteral("Ben asks for three quotes."));
        // Fast1 sets the ticker to fast, as the ticker menu test checks; the 1.5 s real-time wait
        // lets it scroll and the window repaint before the grab.
        window->menus().Fast1->trigger();
        QTest::qWait(1500);
    }

    // StartupDialogTest sets this to a null string before SetUp.
    QString showInfo = QStringLiteral("OFF");
};

TEST_F(WindowTest, AppearsAtItsSavedPlaceWithTheSkinsSizeAndOutline) {
    EXPECT_EQ(window->pos(), QPoint(210, 140));
    EXPECT_EQ(window->size(), QSize(640, 460));
    EXPECT_EQ(window->windowHandle()->geometry(), QRect(210, 140, 640, 460));
    EXPECT_EQ(window->mask(), ShapedBackground::PolygonRegion(MainWindowOutline()));

    // What the display shows: the corners are cut out of the window (the
    // skin's transparent magenta does not show), the body is the skin's.
    QTest::qWait(200);
    // The crop is the window at (210, 140) with a 10-pixel margin: 210 - 10 = 200, 140 - 10 = 130,
    // 640 + 20 = 660, 460 + 20 = 480.
    const QImage screen = GrabScreen();
    SaveArtifact(screen.copy(QRect(200, 130, 660, 480)), QStringLiteral("window-idle.png"));
    const QImage skin = window->skin()->image(QStringLiteral("QLNA.bmp"));
    // Each corner is magenta in the skin bitmap; on screen, shifted by the window's place, it must
    // be something else, since the mask cut it away.
    for (const QPoint corner : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 459), QPoint(639, 459)}) {
        // The trace number packs the corner: (639, 459) shows as 639459.
        SCOPED_TRACE(corner.x() * 1000 + corner.y());
        EXPECT_EQ(skin.pixelColor(corner), QColor(255, 0, 255));
        EXPECT_NE(screen.pixelColor(corner + QPoint(210, 140)), QColor(255, 0, 255));
    }
    // An exact match at one inner point shows the skin is drawn unscaled and unshifted at the
    // window's place.
    const QPoint inside(258, 300);  // between the deck and the notepad
    EXPECT_EQ(screen.pixelColor(inside + QPoint(210, 140)), skin.pixelColor(inside));

    // Controls stand where the skin puts them.
    EXPECT_EQ(button("Play")->pos(), window->skin()->point(SkinKey::Play));
    EXPECT_EQ(window->ticker()->geometry(), window->skin()->rect(SkinKey::TickerTape));
    EXPECT_EQ(window->minutes().richEdit(Minutes::kAgenda)->geometry(),
              window->skin()->rect(SkinKey::AgendaRTF));
}

TEST_F(WindowTest, RecordingShowsTheNewSectionInCounterAndTicker) {
    // No sections before the first take; after one take and Stop the label reads "1/1".
    EXPECT_EQ(window->sectionLabel()->text(), QStringLiteral("0/0"));
    click("Rec");
    ASSERT_TRUE(transport().Recording);
    EXPECT_EQ(pictureOf("Rec"), skinPicture(QStringLiteral("RecA.bmp")));
    EXPECT_EQ(window->tray().iconFile(), QStringLiteral("record.ico"));
    // Moves the fixture's manual clock 2 s on, so the take has a length before it is stopped.
    advance(2000);
    dressForScreenshot();
    SaveArtifact(GrabWindow(*window), QStringLiteral("window-recording.png"));
    click("Stop");
    ASSERT_FALSE(transport().Recording);

    EXPECT_EQ(window->sectionLabel()->text(), QStringLiteral("1/1"));
    EXPECT_EQ(window->counterLabel()->text(), view().counter());
    EXPECT_EQ(pictureOf("Rec"), skinPicture(QStringLiteral("RecM.bmp")));
    // The ticker scrolls the meeting and the new section, in the skin's colours.
    const QString section = controller->messages()[47].arg(1);
    QStringList texts;
    for (const MarqueeItem& item : window->ticker()->items()) texts << item.text;
    EXPECT_TRUE(texts.contains(section)) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->ticker()->isActive());
    // value(1) gives a default item when the ticker holds fewer than two, so the check fails
    // instead of reading past the end.
    EXPECT_EQ(window->ticker()->items().value(1).colour,
              window->skin()->textColour(SkinKey::TickerTapeTextColor2).colour);
}

TEST_F(WindowTest, PlayPauseAndStopChangeTheButtonsAndTheTrayIcon) {
    record(1500);
    // Winds back to the start of the recorded take, so Play has something to play.
    cassette().setCurrentPos(cassette().MessageStart());
    struct Step {
        const char* press;
        const char* playPicture;
        const char* pausePicture;
        const char* tray;
    };
    // Pause toggles: the first press pauses (PauseA, pause.ico), the second resumes (PauseM,
    // play.ico); Stop leaves both buttons in their M pictures and the tray at idle1.ico.
    const Step steps[] = {
        {"Play", "PlayA.bmp", "PauseM.bmp", "play.ico"},
        {"Pause", "PlayA.bmp", "PauseA.bmp", "pause.ico"},
        {"Pause", "PlayA.bmp", "PauseM.bmp", "play.ico"},
        {"Stop", "PlayM.bmp", "PauseM.bmp", "idle1.ico"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        click(s.press);
        advance(200);
        EXPECT_EQ(pictureOf("Play"), skinPicture(QLatin1String(s.playPicture)));
        EXPECT_EQ(pictureOf("Pause"), skinPicture(QLatin1String(s.pausePicture)));
        EXPECT_EQ(window->tray().iconFile(), QLatin1String(s.tray));
        // Only the first step (Play pressed, play.ico shown) takes the screenshot; the third also
        // shows play.ico but was reached by pressing Pause.
        if (QLatin1String(s.tray) == QLatin1String("play.ico") &&
            QLatin1String(s.press) == QLatin1String("Play")) {
            dressForScreenshot();
            SaveArtifact(GrabWindow(*window), QStringLiteral("window-playing.png"));
        }
    }
    // The inactive look while the program is not the active one.
    click("Play");
    // With the tray marked inactive, playing shows idle5.ico and stopped shows idle4.ico instead
    // of play.ico and idle1.ico.
    window->tray().setTrayActive(false);
    EXPECT_EQ(window->tray().iconFile(), QStringLiteral("idle5.ico"));
    click("Stop");
    EXPECT_EQ(window->tray().iconFile(), QStringLiteral("idle4.ico"));
}

TEST_F(WindowTest, MinutesTypedIntoAgendaAreSavedInTheMeetingFile) {
    QTextEdit* agenda = window->minutes().richEdit(Minutes::kAgenda);
    // The click at (20, 10) puts the focus and cursor into the agenda before typing.
    QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClicks(agenda, QStringLiteral("Budget for the new hall"));
    EXPECT_TRUE(controller->document().state.Modified);

    const QString meeting = root.filePath(QStringLiteral("minutes.qln"));
    // The queued name answers the save prompt; if no file appears, the prompts' texts are printed
    // to show what was asked instead.
    prompts.saveNames.push_back(meeting);
    click("Save");
    ASSERT_TRUE(QFileInfo::exists(meeting)) << prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(controller->document().state.Modified);

    QTemporaryDir work;
    // A separate document in its own work folder reopens the saved file, so the check reads what
    // is on disk, not the window's state.
    HeadlessDocument reader(work.path());
    ASSERT_TRUE(reader.doc().OpenFile(meeting).changed);
    EXPECT_EQ(reader.doc().minutes.rich(Minutes::kAgenda)->toPlainText(),
              QStringLiteral("Budget for the new hall"));
}

TEST_F(WindowTest, EveryMenuItemIsOffered) {
    // The recent-file entries show only when they name a file.
    const auto& recent = window->menus().recent;
    QStringList hidden;
    // findChildren reaches every menu parented under the window; a hidden action that is neither a
    // separator nor a recent-file entry is reported by its text.
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            const bool isRecent = std::find(recent.begin(), recent.end(), a) != recent.end();
            if (!a->isSeparator() && !a->isVisible() && !isRecent) hidden << a->text();
        }
    }
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QStringLiteral(", ")).toStdString();
}

TEST_F(WindowTest, MenuButtonsOpenTheirMenuUnderTheButton) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ImageButton* file = button("File");
    // The menu opens on the press alone; the release comes only after the menu is closed, so the
    // checks see the open menu.
    QTest::mousePress(file, Qt::LeftButton);
    QMenu* menu = window->menus().file;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The menu's top-left is the button's bottom-left corner in screen coordinates.
    EXPECT_EQ(menu->pos(), file->mapToGlobal(QPoint(0, file->height())));
    EXPECT_TRUE(window->menus().Save1->isEnabled());
    EXPECT_TRUE(window->menus().Export1->isVisible());
    EXPECT_TRUE(window->menus().Print1->isVisible());
    // One command compresses or decompresses, as the meeting is.
    EXPECT_EQ(window->menus().Compress2->text(), QStringLiteral("Compress Meeting file"));
    menu->close();
    QTest::mouseRelease(file, Qt::LeftButton);

    // While a take runs the file commands are refused.
    click("Rec");
    QTest::mousePress(file, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_FALSE(window->menus().Save1->isEnabled());
    EXPECT_FALSE(window->menus().New1->isEnabled());
    menu->close();
    QTest::mouseRelease(file, Qt::LeftButton);
    click("Stop");
}

TEST_F(WindowTest, AlwaysOnTopFollowsItsSettingAndStepsAsideForDialogs) {
    // Each call flips the setting: the first writes "ON" and sets the hint, the second writes
    // "OFF" and clears it.
    window->setAlwaysOnTop();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("OnTop")), QStringLiteral("ON"));
    for (QAction* a : window->menus().alwaysOnTop()) EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    // Its own dialogs (the start-up dialog here) take it out of the band meanwhile.
    window->menus().AvailableSpace1->trigger();
    ASSERT_TRUE(window->startupDialog());
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    window->startupDialog()->reject();
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    window->setAlwaysOnTop();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("OnTop")), QStringLiteral("OFF"));
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(WindowTest, TrayIconShowsTheTransportAndKeepsTheHiddenWindow) {
    // The stand-in notification area of the session bus hosts the icon.
    ASSERT_TRUE(Tray::Available());
    ASSERT_TRUE(window->tray().isShown());
    ASSERT_TRUE(QTest::qWaitFor([] { return !RegisteredTrayItems().isEmpty(); }, 5000));
    const QString item = RegisteredTrayItems().constLast();
    // Each expected icon is rendered at the size read from the bus and converted to ARGB32, so the
    // comparison is of pixels, not of image formats.
    auto expected = [](const char* file, QSize size) {
        return QIcon(kDataFolder + QLatin1String(file))
            .pixmap(size)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    const TrayItemState idle = ReadTrayItem(item);
    EXPECT_EQ(idle.toolTip, controller->messages()[0]);
    ASSERT_FALSE(idle.icon.isNull());
    EXPECT_EQ(idle.icon, expected("idle1.ico", idle.icon.size()));

    click("Rec");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadTrayItem(item).icon == expected("record.ico", idle.icon.size()); }, 5000));
    EXPECT_EQ(ReadTrayItem(item).toolTip, controller->messages()[46]) << "the take's hint";
    click("Stop");
    // Stop brings back exactly the idle image read at the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadTrayItem(item).icon == idle.icon; }, 5000));

    // The exit keys put the window into the tray; the program goes on.
    click("Off");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->tray().isShown());
    window->showFromTray();
    EXPECT_TRUE(window->isVisible());

    // Without the tray they close the window.
    store.WriteSetting(QStringLiteral("NoTray"), QStringLiteral("YES"));
    controller->core().settings().LoadSettings();
    EXPECT_FALSE(window->tray().isShown());
    EXPECT_EQ(button("Off")->toolTip(), QStringLiteral("Close"));
    click("Off1");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->tray().isShown());
}

TEST_F(WindowTest, TickerMenuSetsSpeedAndDirectionAtOnce) {
    MainMenus& m = window->menus();
    m.Fast1->trigger();
    // Each menu command changes the ticker and writes its setting straight away; the direction
    // None still leaves the ticker active.
    EXPECT_EQ(window->ticker()->speed(), Marquee::Speed::tsFast);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("MSpeed")), QStringLiteral("Fast"));
    m.Right1->trigger();
    EXPECT_EQ(window->ticker()->direction(), Marquee::Direction::tdRight);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("MDirection")), QStringLiteral("Right"));
    m.None1->trigger();
    EXPECT_EQ(window->ticker()->direction(), Marquee::Direction::tdNone);
    EXPECT_TRUE(window->ticker()->isActive());
}

TEST_F(WindowTest, HidingAndShowingKeepsTheFieldAndItsSelection) {
    QTextEdit* agenda = window->minutes().richEdit(Minutes::kAgenda);
    QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClicks(agenda, QStringLiteral("one two three"));
    QTextCursor c = agenda->textCursor();
    // Positions 4 to 7 of "one two three" select "two".
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    agenda->setTextCursor(c);

    window->minimizeToTray();
    EXPECT_FALSE(window->isVisible());
    // Hidden into the tray, the ticker stops; shown again, it runs, and the agenda gets back its
    // focus and selection.
    EXPECT_FALSE(window->ticker()->isActive());
    window->showFromTray();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A short wait so the focus is restored before it is checked.
    QTest::qWait(50);
    EXPECT_EQ(window->focusWidget(), agenda);
    EXPECT_EQ(agenda->textCursor().selectedText(), QStringLiteral("two"));
    EXPECT_TRUE(window->ticker()->isActive());
}

TEST_F(WindowTest, HelpOpensTheUserGuideInTheBrowser) {
    // A stand-in for the desktop's opener records what it was asked to open.
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString opened = root.filePath(QStringLiteral("opened.txt"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile opener(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes its first argument to opened.txt; a non-empty file means it ran and holds
    // what it was asked to open.
    opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n").arg(opened).toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's folder comes first in PATH, so an xdg-open looked up by name finds it; the
    // program folder points at the build data, which holds Help/index.html.
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    qputenv("QUILLON_PROGRAM_FOLDER", kDataFolder.toLocal8Bit());
    window->menus().Help3->trigger();
    // PATH and the program folder are put back at once, so later tests see neither; the wait below
    // allows for the script running after trigger returns.
    qputenv("PATH", path);
    qunsetenv("QUILLON_PROGRAM_FOLDER");

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(opened).size() > 0; }, 10000));
    QFile f(opened);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QUrl url(QString::fromUtf8(f.readAll()).trimmed());
    EXPECT_EQ(url.scheme(), QStringLiteral("file"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/Help/index.html"))) << url.toString().toStdString();
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
}

// A first start: a null showInfo leaves ShowInfo unwritten, so the start-up dialog opens after the
// window shows.
class StartupDialogTest : public WindowTest {
protected:
    void SetUp() override {
        // A first start: the start-up dialog has never been turned off.
        showInfo = QString();
        WindowTest::SetUp();
    }
};

TEST_F(StartupDialogTest, ShowsAfterTheFirstPaintUntilTurnedOff) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->startupDialog() && window->startupDialog()->isVisible(); }, 5000));
    StartupDialog* dialog = window->startupDialog();
    // The dialog covers the window exactly, at its place and with its size.
    EXPECT_EQ(dialog->pos(), window->pos());
    EXPECT_EQ(dialog->size(), window->size());
    QTest::qWait(100);
    SaveArtifact(GrabWindow(*dialog), QStringLiteral("startup-dialog.png"));

    // The words beside the box tick it: the dialog is not shown at start again.
    QTest::mouseClick(dialog->checkRegion(), Qt::LeftButton);
    EXPECT_TRUE(dialog->showAgain()->isChecked());
    EXPECT_EQ(store.ReadSetting(QStringLiteral("ShowInfo")), QStringLiteral("OFF"));
    // Enter shows the OK key pressed and closes the dialog when let go.
    QTest::keyPress(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->okButton()->isActive());
    QTest::keyRelease(dialog, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->startupDialog(); }, 5000));
}

}  // namespace
}  // namespace quillon::test
