// The language file as the windows take it, on a real X display
// (scripts/with-x11): the main window's caption, hints and menus and every
// dialog the window opens show the lines of their sections; a section too
// short, or no file at all, leaves the English texts. The program folder
// holds the file the test writes; a "modified" file has every English line
// in markers, so that a text from the file is told from the built-in one.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "app/window/window_prompts.h"
#include "main_window_fixture.h"
#include "ui/audio_editor_window.h"
#include "ui/gauge.h"
#include "ui/skin_widgets.h"
#include "window_test_support.h"

namespace quillon::test {
namespace {

// What one window showed: its caption and the texts of its labels, buttons,
// group boxes and file filters.
struct Shown {
    // The caption as windowTitle() gave it when the watcher first saw the window; checkDialogs
    // compares it whole against the expected caption.
    QString title;
    // Filled in order: labels, buttons, group boxes, actions, then file filters. checkDialogs only
    // asks whether one entry equals the expected text, so order and repeats do not matter.
    QStringList texts;
};

// findChildren searches the whole child tree, so texts of nested widgets count as the window's
// own. Hidden children are read too.
Shown shownBy(QWidget* w) {
    Shown s{w->windowTitle(), {}};
    for (auto* label : w->findChildren<QLabel*>()) s.texts << label->text();
    for (auto* button : w->findChildren<QAbstractButton*>()) s.texts << button->text();
    for (auto* group : w->findChildren<QGroupBox*>()) s.texts << group->title();
    for (auto* action : w->findChildren<QAction*>()) s.texts << action->text();
    // qobject_cast gives null for any window that is not a QFileDialog. Filters are read only from
    // file dialogs, each filter as its own entry, which is why those rows expect a whole filter
    // such as "QLN file (*.qln)".
    if (auto* files = qobject_cast<QFileDialog*>(w)) s.texts << files->nameFilters();
    return s;
}

// A section list of exactly one row whose delete reports failure and whose rename does nothing.
// The list dialog has something to show, and nothing it is asked to do changes the list.
class OneSectionList : public SectionListSession {
public:
    QStringList lines() const override { return {QStringLiteral("1) 13.12.2026 09:30:00 (00:02)")}; }
    bool deleteRow(int) override { return false; }
    void renameRow(int) override {}
};

// The settings dialog's controls that act at once, going nowhere.
class IdleSettingsSession : public Prompts::SettingsSession {
public:
    // Every query answers false, -1 or an empty string, and every setter does nothing. Opening and
    // rejecting the settings dialog through this session reaches nothing beyond it.
    bool volumeLibraryReady() const override { return false; }
    int inputLevel() override { return -1; }
    void setInputLevel(int) override {}
    void setMasterTarget(bool, const QString&, const QString&) override {}
    void setAutoRun(bool) override {}
    void setMouseWheelStep(int) override {}
    void setLogo(const QString&) override {}
    QString outputDeviceName() override { return {}; }
    QString inputDeviceName() override { return {}; }
    void openVolumeControl(bool) override {}
};

// The transcription settings' Test and Stop, playing nothing.
class IdleTranscriptionSession : public Prompts::TranscriptionSession {
public:
    // Default values, and a Test that reports failure, so the dialog opens with nothing set and
    // plays nothing.
    Prompts::TranscriptionValues values() const override { return {}; }
    bool test(const Prompts::TranscriptionValues&) override { return false; }
    void stop() override {}
};

class LanguageTest : public MainWindowFixture {
public:
    // The base setup runs first because root, store and the window parts come from it. The program
    // folder path ends in '/' so writeLanguage can append the file name directly.
    void SetUp() override {
        MainWindowFixture::SetUp();
        programFolder = root.filePath(QStringLiteral("program")) + QLatin1Char('/');
        // ASSERT in SetUp ends the test at once if the folder cannot be made, before any language
        // file is written there.
        ASSERT_TRUE(QDir().mkpath(programFolder));
        // Written here, before any test calls startWindow, so every test starts the window with
        // the same stored value.
        store.WriteSetting(QStringLiteral("ShowInfo"), QStringLiteral("OFF"));
    }

    void TearDown() override {
        // The watcher's slot captures this and reads the active modal widget. Stopping it before
        // the base teardown keeps it from firing on a fixture being taken apart.
        watcher.stop();
        MainWindowFixture::TearDown();
    }

    // The positioner over a new meeting's take of three seconds.
    void openPositioner() {
        // The input is set before newMeeting and record, so the take made by record has audio. The
        // positioner opens only for a section with audio.
        audio.input = QStringLiteral("tone:440");
        newMeeting(44100, 1, 8);
        record(3000);
        // A left click on the time counter is what opens the positioner; its tooltip is checked as
        // "Exact Time Positioner".
        QTest::mouseClick(window->counterLabel(), Qt::LeftButton);
    }

    // The review of the open meeting, saved as "review.qln" first.
    void reviewSaved(WindowPrompts& p) {
        const QString file = folder("docs") + QStringLiteral("/review.qln");
        // The file is saved only when it is not there yet. EXPECT reports a failed save without
        // stopping the other rows.
        if (!QFileInfo::exists(file)) {
            EXPECT_TRUE(controller->saveAs(file));
        }
        p.reviewMinutes(file, controller->messages());
    }

    void writeLanguage(const LanguageSections& sections) {
        // The file goes into the program folder, where startWindow reads it. A test that writes
        // nothing gets the English texts.
        WriteLanguageFile(programFolder + QStringLiteral("eng.qll"), sections);
    }

    // The program as it starts: settings and language, the skin, the window shown.
    void startWindow() { MainWindowFixture::startWindow(dialogs); }

    // Every modal window that comes up is remembered and closed; step may
    // act on one first and keep it open (true).
    void watchDialogs(std::function<bool(QWidget*)> step = {}) {
        // Cleared on every call, so each row's checks see only the windows that came up after its
        // own open began.
        shown.clear();
        // Drops the slot of an earlier call, so one tick runs one slot with one step. Otherwise
        // each window would be recorded once per earlier call.
        QObject::disconnect(&watcher, nullptr, nullptr, nullptr);
        // Modal dialogs run their own event loop inside the open call, so this timer still fires
        // every 20 ms while row.open is blocked.
        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [this, step] {
            QWidget* w = QApplication::activeModalWidget();
            // Ticks with no modal window, or with one not yet visible, record nothing.
            if (!w || !w->isVisible()) return;
            // Recorded before step runs, so a window step keeps open is recorded again on every
            // later tick.
            shown.push_back(shownBy(w));
            if (step && step(w)) return;
            // Dialogs are rejected so their exec returns and the open call finishes; other modal
            // widgets are closed.
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        });
        watcher.start();
    }

    // Takes a pointer to a MainMenus member, so one helper reads the text of any menu action.
    QString menuText(QAction* MainMenus::*item) const { return (window->menus().*item)->text(); }
    // Looks up a skin button by name and returns its tooltip, which is where the hints section
    // lands.
    QString hint(const char* button) const { return window->button(QLatin1String(button))->toolTip(); }

    QString folder(const char* name) const { return root.filePath(QLatin1String(name)); }

    // Handed to the window by startWindow; every row opens its window through this same object.
    WindowPrompts dialogs;
    QTimer watcher;
    std::vector<Shown> shown;
};

// One window the main window opens: how the test opens it (it is closed as
// it comes up), its caption and a text of it in English, and whether the
// caption is the language file's.
struct DialogRow {
    // Used by SCOPED_TRACE, and matched with qstrcmp when a test picks rows by name.
    const char* name;
    // Must bring its window up before it returns, usually inside a modal loop, so the watcher sees
    // it.
    std::function<void(LanguageTest&, WindowPrompts&)> open;
    QString title;
    // False where the caller supplies the caption (print, review) or the caption is not taken from
    // the language file. The expected caption then stays English even in the marked run.
    bool titleFromFile;
    QString text;  // a text from the file ("" for none)
};

const std::vector<DialogRow>& dialogRows() {
    // Built once, on the first call, and shared by every test that reads the rows.
    static const std::vector<DialogRow> rows = {
        {"compress",
         [](LanguageTest&, WindowPrompts& p) {
             p.chooseCompression({false, 44100, 5});
         },
         QStringLiteral("Compress Meeting file"), true, QStringLiteral("Change Sample Rate:")},
        {"new meeting quality",
         [](LanguageTest&, WindowPrompts& p) { p.newMeetingFormat(NewMeetingFormat{}); },
         QStringLiteral("Select Quality"), true, QStringLiteral("New Meeting file Sound Quality:")},
        {"export",
         [](LanguageTest&, WindowPrompts& p) {
             ExportQuestion q;
             q.hasAudio = true;
             q.sections = 1;
             p.chooseExport(q);
         },
         QStringLiteral("Export Options"), true, QStringLiteral("Export Current Section")},
        {"MP3 format",
         [](LanguageTest&, WindowPrompts& p) { p.chooseMp3Format(Mp3Format::choices(44100, 2), 0); },
         QStringLiteral("MP3 Format"), false, QStringLiteral("Ok")},
        {"section list",
         [](LanguageTest&, WindowPrompts& p) {
             OneSectionList list;
             p.chooseSection(list, 0);
         },
         QStringLiteral("Sections"), true, QStringLiteral("Go To Section")},
        {"section name",
         [](LanguageTest&, WindowPrompts& p) {
             p.sectionName({QStringLiteral("New Section Name"),
                            QStringLiteral("Enter New Name for Section #2"), QStringLiteral("Budget")});
         },
         QStringLiteral("New Section Name"), true, QStringLiteral("Enter New Name for Section #2")},
        {"rearrange",
         [](LanguageTest&, WindowPrompts& p) {
             RearrangeQuestion q;
             // With bytesPerSecond 44100 the byte ranges 0 to 88200 and 88200 to 176400 are two
             // seconds each.
             q.sections = {{1, QStringLiteral("13.12.2026|09:30:00"), 0, 88200, 2},
                           {2, QStringLiteral("13.12.2026|09:31:00"), 88200, 176400, 2}};
             q.bytesPerSecond = 44100;
             // The rebuild callback reports success without touching any file.
             p.rearrangeSections(q, [](const std::vector<RebuildEntry>&) { return true; });
         },
         QStringLiteral("Rearrange Sections"), true, QStringLiteral("Move Up")},
        {"low disk", [](LanguageTest&, WindowPrompts& p) { p.rearrangeLowDisk(); },
         QStringLiteral("Low Disk Space"), true, QStringLiteral("Back To Rearrange")},
        {"audio editor",
         [](LanguageTest&, WindowPrompts& p) {
             StillEditorHost host(2, 44100);
             p.audioEditor(host);
         },
         QStringLiteral("Audio Edit"), true, QString()},
        {"double-click choice",
         [](LanguageTest& t, WindowPrompts& p) {
             // The choice opens from the editor's time line menu.
             bool asked = false;
             // This row replaces the plain watcher set by checkDialogs with one that acts on the
             // editor. Both calls clear shown, so nothing recorded is lost.
             t.watchDialogs([&asked](QWidget* w) {
                 auto* editor = qobject_cast<AudioEditorWindow*>(w);
                 // Any window other than the editor, or the editor after its first sighting, falls
                 // through and is closed. The choice dialog is rejected, then the editor itself,
                 // which lets audioEditor return.
                 if (!editor || asked) return false;
                 asked = true;
                 // Queued with a zero delay, so the action fires from the event loop after this
                 // slot returns. Its dialog's modal loop does not run inside the timer slot.
                 QTimer::singleShot(0, editor->menuAction(AudioEditorTexts::DoubleClickAction),
                                    &QAction::trigger);
                 // Returning true keeps the editor open so the queued action can open the choice
                 // from it.
                 return true;
             });
             StillEditorHost host(2, 44100);
             p.audioEditor(host);
         },
         QStringLiteral("Double Click Action"), true, QStringLiteral("Clear Markers")},
        {"progress window",
         [](LanguageTest& t, WindowPrompts& p) {
             // The progress window is not modal, so the watcher never records it. The row records
             // the visible top-level windows itself between begin and end.
             ProgressSink* sink = p.progress();
             sink->begin(kProgressCompressing, 10);
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->isVisible() && w != t.window.get()) t.shown.push_back(shownBy(w));
             sink->end();
         },
         QStringLiteral("Compressing file..."), true, QString()},
        {"save error", [](LanguageTest&, WindowPrompts& p) { p.saveError(QStringLiteral("No space.")); },
         QStringLiteral("Error saving file!"), true, QStringLiteral("Export")},
        {"open meeting", [](LanguageTest& t, WindowPrompts& p) { p.openFileName(t.folder("docs")); },
         QStringLiteral("Open QLN File"), true, QStringLiteral("QLN file (*.qln)")},
        {"save meeting", [](LanguageTest& t, WindowPrompts& p) { p.saveFileName(t.folder("docs/a.qln")); },
         QStringLiteral("Save QLN File"), true, QStringLiteral("QLN file (*.qln)")},
        {"import", [](LanguageTest& t, WindowPrompts& p) { p.importFileName(t.folder("docs"), false); },
         QStringLiteral("Import audio files"), true, QStringLiteral("WAV Files (*.wav)")},
        {"about", [](LanguageTest& t, WindowPrompts&) { t.window->menus().About1->trigger(); },
         QStringLiteral("About Quillon "), true, QStringLiteral("Compose New Mail Message")},
        {"shortcuts", [](LanguageTest& t, WindowPrompts&) { t.window->menus().Shortcuts1->trigger(); },
         QStringLiteral("Available Keyboard Shortcuts"), true,
         QStringLiteral("Enable Off-Focus Mode Shortcuts")},
        {"settings",
         [](LanguageTest&, WindowPrompts& p) {
             IdleSettingsSession session;
             p.editSettings({}, session);
         },
         QStringLiteral("Settings"), true, QStringLiteral("Show QLN on Start")},
        {"transcription settings",
         [](LanguageTest&, WindowPrompts& p) {
             IdleTranscriptionSession session;
             p.transcriptionSettings(session);
         },
         QStringLiteral("Transcription Settings"), true, QStringLiteral("Transcription segment length")},
        // The print dialog's caption names the file it prints.
        {"print",
         [](LanguageTest&, WindowPrompts& p) { p.choosePrintParts(QStringLiteral("Printing a.qln")); },
         QStringLiteral("Printing a.qln"), false, QStringLiteral("Include in Report:")},
        // The review's caption is the reviewed file's name.
        {"review", [](LanguageTest& t, WindowPrompts& p) { t.reviewSaved(p); }, QStringLiteral("review.qln"),
         false, QString()},
        // A click on the time counter of a section with audio.
        {"positioner", [](LanguageTest& t, WindowPrompts&) { t.openPositioner(); },
         QStringLiteral("Exact Time Positioner"), true, QString()},
        {"custom temporary folder",
         [](LanguageTest& t, WindowPrompts& p) {
             p.chooseFolder(QStringLiteral("Custom temporary folder"), t.folder("docs"));
         },
         QStringLiteral("Custom temporary folder"), true, QString()},
    };
    return rows;
}

// The text as the file gives it: "QLN file (*.qln)" keeps its pattern outside the markers.
QString fromFile(const QString& english) {
    // For "QLN file (*.qln)", indexOf finds " (*." at 8. The result is Marked("QLN file") + "
    // (*.qln)": only the words carry markers, not the pattern.
    const qsizetype pattern = english.indexOf(QLatin1String(" (*."));
    // Texts with no pattern are marked whole.
    if (pattern < 0) return Marked(english);
    return Marked(english.left(pattern)) + english.mid(pattern);
}

// Opens every row's window and checks its caption and text.
void checkDialogs(LanguageTest& t, bool marked) {
    // A reference, so it sees the entries the watcher pushes while row.open runs.
    const std::vector<Shown>& shown = t.shown;
    for (const DialogRow& row : dialogRows()) {
        SCOPED_TRACE(row.name);
        t.watchDialogs();
        row.open(t, t.dialogs);
        // Captions not taken from the file stay English in both the marked run and the English
        // run.
        const QString title = marked && row.titleFromFile ? fromFile(row.title) : row.title;
        const QString text = marked ? fromFile(row.text) : row.text;
        // An empty expected text counts as seen, so rows with no text check only the caption.
        bool titleSeen = false, textSeen = row.text.isEmpty();
        // Any window recorded for the row counts, since one row can bring up several, as the
        // editor and its choice do.
        for (const Shown& s : shown) {
            titleSeen = titleSeen || s.title == title;
            textSeen = textSeen || s.texts.contains(text);
        }
        // On failure the message names the expected caption, how many windows came up and the
        // first one's caption.
        EXPECT_TRUE(titleSeen) << title.toStdString() << " not among " << shown.size() << " windows"
                               << (shown.empty() ? std::string()
                                                 : ", first: " + shown[0].title.toStdString());
        EXPECT_TRUE(textSeen) << text.toStdString();
    }
}

TEST_F(LanguageTest, ModifiedFileGivesTheMainWindowItsTexts) {
    writeLanguage(MarkedSections());
    startWindow();

    EXPECT_EQ(window->windowTitle(), Marked(QStringLiteral("Quillon")));
    // The display name takes the same marked line as the window caption.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), Marked(QStringLiteral("Quillon")));
    EXPECT_EQ(view().trayHint(), Marked(QStringLiteral("Quillon")));
    EXPECT_EQ(hint("Play"), Marked(QStringLiteral("Play (Ctrl-Alt-Play for Go To Section)")));
    EXPECT_EQ(window->gauge()->toolTip(), Marked(QStringLiteral("Volume Indicator")));
    EXPECT_EQ(window->transcriptionMark()->toolTip(), Marked(QStringLiteral("Transcription playback mode")));
    EXPECT_EQ(hint("Pause"), Marked(QStringLiteral("Pause")));
    EXPECT_EQ(hint("Rec"), Marked(QStringLiteral("Record (Ctrl-Alt-Rec for Insert Recording)")));
    EXPECT_EQ(hint("Off"), Marked(QStringLiteral("Minimize to SysTray")));
    // Both minimize buttons take the same line.
    EXPECT_EQ(hint("Off1"), Marked(QStringLiteral("Minimize to SysTray")));
    // The first and the last of the skin buttons' lines, and one between.
    EXPECT_EQ(hint("File"), Marked(QStringLiteral("File Menu")));
    EXPECT_EQ(hint("vor"), Marked(QStringLiteral("Voice Operated Recording Mode")));
    EXPECT_EQ(hint("FastForward"), Marked(QStringLiteral("Next Section")));
    EXPECT_EQ(window->counterLabel()->toolTip(), Marked(QStringLiteral("Exact Time Positioner")));
    EXPECT_EQ(window->sectionLabel()->toolTip(), Marked(QStringLiteral("Direct Section Selector")));

    EXPECT_EQ(menuText(&MainMenus::ShowQLN), Marked(QStringLiteral("Show QLN")));
    EXPECT_EQ(menuText(&MainMenus::EMailText2), Marked(QStringLiteral("Text Data only")));
    EXPECT_EQ(menuText(&MainMenus::Slow1), Marked(QStringLiteral("Slow")));
    EXPECT_EQ(menuText(&MainMenus::About3), Marked(QStringLiteral("About")));
    EXPECT_EQ(menuText(&MainMenus::Import1), Marked(QStringLiteral("Import")));
    EXPECT_EQ(window->menus().Speed1->title(), Marked(QStringLiteral("Speed")));
    EXPECT_EQ(menuText(&MainMenus::Compress1), Marked(QStringLiteral("Compress Meeting file")));
    EXPECT_EQ(menuText(&MainMenus::Compress2), Marked(QStringLiteral("Compress Meeting file")));
    // Without the volume library the volume items keep the menu section's names.
    EXPECT_EQ(menuText(&MainMenus::Playback2), Marked(QStringLiteral("Playback")));
}

TEST_F(LanguageTest, ModifiedFileGivesEveryDialogItsTexts) {
    writeLanguage(MarkedSections());
    startWindow();
    checkDialogs(*this, true);
}

TEST_F(LanguageTest, WithoutAFileEverythingStaysEnglish) {
    startWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillon"));
    EXPECT_EQ(window->gauge()->toolTip(), QStringLiteral("Volume Indicator"));
    EXPECT_EQ(hint("File"), QStringLiteral("File Menu"));
    EXPECT_EQ(window->counterLabel()->toolTip(), QStringLiteral("Exact Time Positioner"));
    EXPECT_EQ(menuText(&MainMenus::New1), QStringLiteral("New"));
    EXPECT_EQ(menuText(&MainMenus::Compress1), QStringLiteral("Compress Meeting file"));
    checkDialogs(*this, false);
}

TEST_F(LanguageTest, MenuSectionOneLineShortLeavesTheMenusEnglishButTheHintsApply) {
    LanguageSections sections = MarkedSections();
    // The menu section is one line short. Every menu text then stays English, while the other
    // sections still apply.
    sections[QStringLiteral("Main-Menus")].removeLast();
    writeLanguage(sections);
    startWindow();

    EXPECT_EQ(menuText(&MainMenus::New1), QStringLiteral("New"));
    EXPECT_EQ(menuText(&MainMenus::Exit1), QStringLiteral("Exit"));
    EXPECT_EQ(window->menus().Speed1->title(), QStringLiteral("Speed"));
    // The sections after it in the file's order and before it in the window's still apply.
    EXPECT_EQ(window->gauge()->toolTip(), Marked(QStringLiteral("Volume Indicator")));
    EXPECT_EQ(hint("Save"), Marked(QStringLiteral("Save")));
    // Compress1 keeps its marked text in this run, while New1, Exit1 and Speed1 stay English.
    EXPECT_EQ(menuText(&MainMenus::Compress1), Marked(QStringLiteral("Compress Meeting file")));
}

TEST_F(LanguageTest, ButtonsSectionGivesTheDialogsTheirCommonCaptions) {
    QStringList buttons = EnglishSections().at(QStringLiteral("Buttons"));
    // These asserts hold the test to the English Buttons section having eight lines with "Ok"
    // last. The edit below then changes only the letter case of that line.
    ASSERT_EQ(buttons.size(), 8);
    ASSERT_EQ(buttons[7], QStringLiteral("Ok"));
    buttons[7] = QStringLiteral("OK");
    // The file holds only the Buttons section, so any "OK" on a dialog can only come from it.
    writeLanguage({{QStringLiteral("Buttons"), buttons}});
    startWindow();

    for (const char* name : {"compress", "MP3 format", "section name"}) {
        SCOPED_TRACE(name);
        const auto row = std::find_if(dialogRows().begin(), dialogRows().end(),
                                      [name](const DialogRow& r) { return qstrcmp(r.name, name) == 0; });
        ASSERT_NE(row, dialogRows().end());
        watchDialogs();
        row->open(*this, dialogs);
        ASSERT_FALSE(shown.empty());
        // shown[0] is the first window recorded after this row's open, the dialog the row opens.
        EXPECT_TRUE(shown[0].texts.contains(QStringLiteral("OK")));
        EXPECT_FALSE(shown[0].texts.contains(QStringLiteral("Ok")));
    }
}

TEST_F(LanguageTest, ShowingTheWindowAgainReadsAReplacedFile) {
    startWindow();
    ASSERT_EQ(menuText(&MainMenus::New1), QStringLiteral("New"));

    // The file is replaced while the window is hidden. The checks below rely on show() reading it
    // again.
    window->hide();
    writeLanguage(MarkedSections());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(window->windowTitle(), Marked(QStringLiteral("Quillon")));
    // The window's messages take the file too: the second is the marked second line of the Main
    // section.
    EXPECT_EQ(controller->messages()[1], Marked(EnglishSections().at(QStringLiteral("Main"))[1]));
    EXPECT_EQ(menuText(&MainMenus::New1), Marked(QStringLiteral("New")));
    EXPECT_EQ(hint("Rec"), Marked(QStringLiteral("Record (Ctrl-Alt-Rec for Insert Recording)")));
    // The dialogs opened from now on take it too.
    watchDialogs();
    // Opened after the file was reread, so its caption shows that later dialogs use the new texts.
    dialogs.rearrangeLowDisk();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].title, Marked(QStringLiteral("Low Disk Space")));
}

}  // namespace
}  // namespace quillon::test
