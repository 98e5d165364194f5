// The settings dialog's commands: what OK applies, what acts at once and
// survives Cancel, and the temporary folder with its working files.

#include <gtest/gtest.h>

#include <QFile>

#include "audio_test_support.h"
#include "controller_fixture.h"
#include "platform/private_files.h"

namespace quillon::test {
namespace {

using Choice = Prompts::SettingsChoice;

class SettingsCommandsTest : public ControllerFixture {
protected:
    // The dialog answers OK with what edit makes of what it shows.
    void answerOk(std::function<void(Choice&)> edit) {
        prompts.settingsDialog = [edit](const Choice& current, Prompts::SettingsSession&) {
            Choice c = current;
            edit(c);
            return std::optional<Choice>(c);
        };
    }
    QString setting(const char* name) { return store.ReadSetting(QLatin1String(name)); }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Every field the dialog offers is changed at once, so one openSettings call checks both the
// written form in the store and the live object that each field drives.
TEST_F(SettingsCommandsTest, OkAppliesAndSavesTheDialog) {
    startController();
    answerOk([](Choice& c) {
        c.showOnStart = false;
        c.packCassette = false;
        c.noTray = true;
        c.micSense = 7;
        c.autoRewindOnStop = false;
        c.instantRewindInterval = 12;
        c.logo = QStringLiteral("/no/such/logo.bmp");
        c.userURL = QStringLiteral("https://example.org/");
        c.fontName = QStringLiteral("Courier New");
        c.fontSize = 11;
        c.fontColor = 255;
        c.fontStyle = QStringLiteral("Bold, Italic");
        // Mode numbers come back as written codes: tempFolderMode 1 is expected as "SYS" and
        // priority 1 as "HIGH".
        c.tempFolderMode = 1;
        c.priority = 1;
    });
    controller->openSettings();
    // The checks below only mean something if the fake dialog actually ran, and ran exactly once.
    ASSERT_EQ(prompts.settingsShown.size(), 1u);
    // showOnStart is stored under OpenKDForm, and booleans are written as ON/OFF or YES/NO
    // depending on the key.
    EXPECT_EQ(setting("OpenKDForm"), QStringLiteral("OFF"));
    EXPECT_EQ(setting("PackCassette"), QStringLiteral("NO"));
    EXPECT_EQ(setting("NoTray"), QStringLiteral("YES"));
    EXPECT_EQ(setting("MicSense"), QStringLiteral("7"));
    EXPECT_EQ(setting("AutoRewindOnStop"), QStringLiteral("OFF"));
    EXPECT_EQ(setting("InstantRewindInterval"), QStringLiteral("12"));
    // A logo file that is not there gives the skin's own.
    EXPECT_EQ(setting("Logo"), QStringLiteral("Orvex"));
    EXPECT_EQ(setting("UserURL"), QStringLiteral("https://example.org/"));
    EXPECT_EQ(setting("DefaultFont.Name"), QStringLiteral("Courier New"));
    EXPECT_EQ(setting("DefaultFont.Size"), QStringLiteral("11"));
    EXPECT_EQ(setting("DefaultFont.Color"), QStringLiteral("255"));
    EXPECT_EQ(setting("DefaultFont.Style"), QStringLiteral("Bold, Italic"));
    EXPECT_EQ(setting("TempFolderSelection"), QStringLiteral("SYS"));
    EXPECT_EQ(setting("PriorityClass"), QStringLiteral("HIGH"));
    // The program follows at once.
    EXPECT_FALSE(controller->document().state.PackCassette);
    EXPECT_TRUE(controller->windowSettings().noTray);
    EXPECT_EQ(controller->windowSettings().minutesFont.name, QStringLiteral("Courier New"));
    // The style string "Bold, Italic" is parsed into flags; italic being set shows the parsed
    // style reached the window's minutes font.
    EXPECT_TRUE(controller->windowSettings().minutesFont.italic);
    EXPECT_EQ(transport().settings.micSense, 7);
    EXPECT_EQ(transport().settings.instantRewindInterval, 12);
    EXPECT_EQ(transport().settings.priorityClass, ProcessPriority::Level::High);
    // Mode 1 puts the working files in the system work folder as soon as OK is taken.
    EXPECT_EQ(controller->document().files.TempFolder(), SystemWorkFolder());
}

// AutoRun starts OFF, so no autostart file exists at start, and its later presence can only come
// from the session call inside the cancelled dialog.
TEST_F(SettingsCommandsTest, CancelKeepsWhatActsAtOnceAndDropsTheRest) {
    store.WriteSetting(QStringLiteral("AutoRun"), QStringLiteral("OFF"));
    startController();
    ASSERT_FALSE(QFile::exists(desktop->autostartFile()));
    // The session setters take effect while the dialog is open. Returning an empty optional is
    // Cancel.
    prompts.settingsDialog = [](const Choice&, Prompts::SettingsSession& session) {
        session.setInputLevel(12345);
        session.setAutoRun(true);
        session.setMouseWheelStep(50);
        // Changed in the dialog, then cancelled.
        return std::optional<Choice>();
    };
    controller->openSettings();
    EXPECT_EQ(controller->InputLevel(), 12345);
    EXPECT_EQ(volumeMixer.inputVolume(), 12345);
    EXPECT_TRUE(QFile::exists(desktop->autostartFile()));
    EXPECT_EQ(transport().settings.mouseWheelStep, 50);
    // PackCassette keeps its default of true. The Choice fields are dropped on Cancel, unlike the
    // session changes.
    EXPECT_TRUE(controller->document().state.PackCassette);
    // An explicit save shows that the immediate changes also reached the settings the controller
    // writes, not only the live objects.
    controller->core().settings().SaveSettings();
    EXPECT_EQ(setting("AutoRun"), QStringLiteral("ON"));
    EXPECT_EQ(setting("MouseWheelStep"), QStringLiteral("50"));
    EXPECT_EQ(setting("PackCassette"), QStringLiteral("YES"));
}

// A missing path and a read-only folder are both unusable custom folders. Each must fall back to
// Current mode, use the current folder, and be stored as "CUR".
TEST_F(SettingsCommandsTest, AnUnusableCustomFolderGivesTheMeetingFolder) {
    const QString readOnly = root.filePath(QStringLiteral("disc"));
    QDir(root.path()).mkpath(QStringLiteral("disc"));
    fakeVolumes.markReadOnly(readOnly);
    for (const QString& custom : {root.filePath(QStringLiteral("missing")), readOnly}) {
        SCOPED_TRACE(qPrintable(custom));
        // The controller is started only on the first pass. The second pass asks again for a
        // custom folder on a controller that has already fallen back.
        if (!controller) startController();
        answerOk([custom](Choice& c) {
            c.tempFolderMode = 2;
            c.customTempFolder = custom;
        });
        controller->openSettings();
        const WorkingFiles& files = controller->document().files;
        EXPECT_EQ(files.mode(), TempFolderMode::Current);
        EXPECT_EQ(files.TempFolder(), files.CurrentFolder());
        EXPECT_EQ(setting("TempFolderSelection"), QStringLiteral("CUR"));
    }
}

// Non-default values are stored first, so writing the defaults after OK is visible. For example,
// MicSense goes from "9" back to "1" and PriorityClass from "NORMAL" back to "REALTIME".
TEST_F(SettingsCommandsTest, DefaultValuesAreStoredAfterOk) {
    store.WriteSetting(QStringLiteral("MicSense"), QStringLiteral("9"));
    store.WriteSetting(QStringLiteral("PriorityClass"), QStringLiteral("NORMAL"));
    store.WriteSetting(QStringLiteral("OpenKDForm"), QStringLiteral("OFF"));
    startController();
    // What the dialog's Default sets.
    answerOk([](Choice& c) {
        // Every field is reset except masterTarget, which is carried over. Logo and userURL are
        // set by hand to the values the test expects back.
        const Choice defaults;
        const bool master = c.masterTarget;
        c = defaults;
        c.masterTarget = master;
        c.logo = QStringLiteral("Orvex");
        c.userURL = kDefaultUserURL;
    });
    controller->openSettings();
    const std::pair<const char*, const char*> expected[] = {
        {"OpenKDForm", "ON"},
        {"AutoRun", "ON"},
        {"NoTray", "NO"},
        {"PackCassette", "YES"},
        {"MicSense", "1"},
        {"MouseWheelStep", "10"},
        {"Logo", "Orvex"},
        {"AutoRewindOnStop", "ON"},
        {"InstantRewindInterval", "3"},
        {"DefaultFont.Name", "Arial"},
        {"DefaultFont.Size", "8"},
        {"DefaultFont.Style", "Normal"},
        {"TempFolderSelection", "SYS"},
        {"PriorityClass", "REALTIME"},
    };
    // Each failure names its key, since one loop checks all fourteen.
    for (const auto& [name, value] : expected) EXPECT_EQ(setting(name), QLatin1String(value)) << name;
    EXPECT_EQ(setting("UserURL"), kDefaultUserURL);
}

// Two recordings of 700 ms and 300 ms at 8 kHz mono 8-bit give a cassette of two sections. Its
// bytes are captured before the move so they can be compared afterwards.
TEST_F(SettingsCommandsTest, TheWorkingFilesMoveToTheNewFolderWhole) {
    newMeeting(8000, 1, 8);
    record(700);
    record(300);
    const QByteArray audioBefore = contents(tempFolder() + WorkingFiles::kCassette);
    ASSERT_FALSE(audioBefore.isEmpty());
    const QString next = root.filePath(QStringLiteral("temp2"));
    QDir(root.path()).mkpath(QStringLiteral("temp2"));
    answerOk([next](Choice& c) {
        c.tempFolderMode = 2;
        c.customTempFolder = next;
    });
    controller->openSettings();
    // The new folder is reported with a trailing slash. The cassette must arrive byte for byte, be
    // gone from the old folder, and still hold both sections.
    EXPECT_EQ(controller->document().files.TempFolder(), WithSlash(next));
    EXPECT_EQ(contents(WithSlash(next) + WorkingFiles::kCassette), audioBefore);
    EXPECT_FALSE(QFile::exists(tempFolder() + WorkingFiles::kCassette));
    EXPECT_EQ(cassette().SectionCount, 2);
    // The meeting is saved whole from there.
    const QString saved = root.filePath(QStringLiteral("docs/moved.qln"));
    ASSERT_TRUE(controller->saveAs(saved));
    // The saved meeting is larger than the raw cassette audio, showing the audio was taken from
    // the new folder into the saved file.
    EXPECT_GT(QFileInfo(saved).size(), audioBefore.size());
}

// openSettings is called while recording. Delivering posted events after the stop shows the
// refused request was dropped, not queued to open later.
TEST_F(SettingsCommandsTest, TheDialogIsRefusedWhilePlayingOrRecording) {
    newMeeting(8000, 1, 8);
    transport().recButtonClick();
    ASSERT_TRUE(transport().Recording);
    controller->openSettings();
    transport().stopButtonClick();
    deliverPosted();
    EXPECT_TRUE(prompts.settingsShown.empty());
}

}  // namespace
}  // namespace quillon::test
