/*
 * Tests SettingsController on its own, without the application controller: defaults on a fresh
 * profile, parsing of written values and their fallbacks, temporary and meeting folder fallbacks,
 * takeover of old version keys, the volume target, version info and the autostart entry. The
 * fixture builds a real INI store inside a temporary directory, WorkingFiles with a client that
 * does nothing, and a host that records what loading pushes to the window. Each test writes raw
 * values with set, calls LoadSettings or SaveSettings, and then inspects values(), the document
 * state, the host or the store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "test_support.h"

using namespace quillon;

namespace {

// Reports no open cassette, message number 0 and Ogg off, and ignores every callback, so
// WorkingFiles can change folders without any audio behind it.
class NullClient : public WorkingFilesClient {
public:
    bool cassTypeIsVorbis() const override { return false; }
    int messageNumber() const override { return 0; }
    bool cassetteOpen() const override { return false; }
    void closeCassette() override {}
    void reopenCassette(const QString&) override {}
    void stopAutosave() override {}
    void restartAutosave() override {}
    void setBusy(bool) override {}
};

// Records what loading the settings does to the window.
class RecordingHost : public SettingsHost {
public:
    QString increaseHint, decreaseHint;
    // -1 means "never set", so a later 0 proves loading set the modifiers. The groups and the loop
    // item start as true, so false proves loading switched them off.
    int modifiers[2] = {-1, -1};
    bool groupEnabled[2] = {true, true};
    bool loopChecked = true;
    MinutesFont font;
    int recentUpdates = 0;

    void setVolumeHints(const QString& inc, const QString& dec) override {
        increaseHint = inc;
        decreaseHint = dec;
    }
    void setHotKeyModifiers(int group, int mods) override { modifiers[group] = mods; }
    void enableHotKeyGroup(int group, bool on) override { groupEnabled[group] = on; }
    void setLoopMenuChecked(bool on) override { loopChecked = on; }
    void applyMinutesFont(const MinutesFont& f) override { font = f; }
    void setExitButtonsHint(bool) override {}
    // A fixed window position, which saving writes out, for example QLNX as "120".
    QPoint windowPosition() const override { return {120, 80}; }
    // Counts refreshes so a test can require exactly one per SaveSettings.
    void updateRecentFiles() override { ++recentUpdates; }
};

struct SettingsFixture : ::testing::Test {
    QTemporaryDir root;
    // The INI file lives under the temporary directory and disappears with it.
    IniSettingsStore store{root.filePath(QStringLiteral("config/Orvalen/Quillon.ini"))};
    NullClient client;
    ScriptedMessageService service;
    MessageTable messages;
    ConversionTexts conversion;
    Messenger messenger{service, messages, conversion};
    // Members are built in declaration order, so each of files, messenger and settings is built
    // after the members it is given.
    WorkingFiles files{client};
    DocumentState document;
    RecordingHost host;
    DesktopIntegration desktop{root.filePath(QStringLiteral("data")),
                               root.filePath(QStringLiteral("config"))};
    SettingsController settings{store, files, document, host, messenger, desktop};

    void SetUp() override {
        desktop.setRefreshCaches(false);
        // My Meetings is set under the temporary root. The current folder falls back to it when
        // nothing usable is stored.
        files.initMyMeetingsFolder(root.filePath(QStringLiteral("Documents")));
        settings.setProgramFile(QStringLiteral("/usr/bin/quillon"));
        // The program folder is what a save writes as QLNPath.
        settings.setProgramFolder(QStringLiteral("/usr/share/quillon/"));
    }
    void set(const char* name, const QString& v) { store.WriteSetting(QLatin1String(name), v); }
    QString get(const char* name) { return store.ReadSetting(QLatin1String(name)); }
};

}  // namespace

TEST_F(SettingsFixture, FreshProfileGetsTheDefaults) {
    // On an empty store, migration finds no old keys, so LoadSettings sees only defaults.
    settings.MigrateOldSettings();
    settings.LoadSettings();
    const ProgramSettings& v = settings.values();
    EXPECT_EQ(v.currentSkin, QStringLiteral("Default"));
    EXPECT_EQ(v.tickerSpeed, 0);
    EXPECT_EQ(v.tickerDirection, 0);
    // Loading writes this default back to the store, which is why it is present before any save.
    EXPECT_EQ(get("MDirection"), QStringLiteral("Left"));  // written back at once
    EXPECT_FALSE(v.noTray);
    EXPECT_TRUE(v.showOnStart);
    EXPECT_EQ(v.recMode, QStringLiteral("NOR"));
    EXPECT_FALSE(document.NewFilesAreOgg);
    EXPECT_EQ(document.DefaultOggQuality, 3);
    EXPECT_EQ(v.priorityClass, PriorityClass::Realtime);
    EXPECT_EQ(v.mouseWheelStep, 10);
    EXPECT_TRUE(document.PackCassette);
    EXPECT_TRUE(v.autoRewindOnStop);
    // The rewind is stored in tenths of a second: 1.0 is written as "10", and a stored "25" reads
    // back as 2.5.
    EXPECT_DOUBLE_EQ(v.transcriptionRewind, 1.0);
    EXPECT_EQ(files.mode(), TempFolderMode::System);
    EXPECT_EQ(files.TempFolder(), SystemWorkFolder());
    EXPECT_EQ(files.CurrentFolder(), files.MyMeetingsFolder());
    EXPECT_EQ(host.increaseHint, QStringLiteral("Increase QLN Volume"));
    EXPECT_EQ(host.modifiers[0], 0);
    EXPECT_FALSE(host.groupEnabled[0]);
    EXPECT_FALSE(host.loopChecked);
    EXPECT_EQ(host.font.name, QStringLiteral("Arial"));
    EXPECT_EQ(host.font.size, 8);
    EXPECT_EQ(host.font.charset, 255);
    EXPECT_FALSE(host.font.bold || host.font.italic || host.font.underline || host.font.strikeOut);
    // A clean profile must load without any message box.
    EXPECT_TRUE(service.shown().empty());

    // The first save registers the start at log-on.
    EXPECT_FALSE(QFile::exists(desktop.autostartFile()));
    // The autostart entry is created only by a save, with AutoRun defaulting to ON.
    settings.SaveSettings();
    EXPECT_TRUE(QFile::exists(desktop.autostartFile()));
    EXPECT_EQ(get("AutoRun"), QStringLiteral("ON"));
    EXPECT_EQ(get("TempFolderSelection"), QStringLiteral("SYS"));
    EXPECT_EQ(get("PriorityClass"), QStringLiteral("REALTIME"));
    EXPECT_EQ(get("VolumeType"), QStringLiteral("WaveOut"));
    EXPECT_EQ(get("QLNX"), QStringLiteral("120"));
    EXPECT_EQ(get("DefaultFont.Style"), QStringLiteral("Normal"));
    EXPECT_EQ(get("TranscriptionRewind"), QStringLiteral("10"));
    EXPECT_EQ(get("QLNPath"), QStringLiteral("/usr/share/quillon/"));
    EXPECT_EQ(host.recentUpdates, 1);
}

// Each case writes one raw value, resets the in-memory settings and document, loads, checks one
// predicate, and then removes the key so the next case starts from a store without it.
TEST_F(SettingsFixture, WrittenFormsAndFallbacks) {
    const struct {
        const char* name;
        const char* value;
        std::function<bool(const ProgramSettings&, const DocumentState&)> check;
    } cases[] = {
        {"PriorityClass", "normal",
         [](const ProgramSettings& v, const DocumentState&) {
             // Matching is case-sensitive: "normal" is not recognised, so the default Realtime
             // stays. "no", "off" and "bold" below are ignored in the same way, while "abc", "0"
             // and quality "11" fall back to 10 and 3.
             return v.priorityClass == PriorityClass::Realtime;
         }},
        {"PriorityClass", "NORMAL",
         [](const ProgramSettings& v, const DocumentState&) {
             return v.priorityClass == PriorityClass::Normal;
         }},
        {"PriorityClass", "HIGH",
         [](const ProgramSettings& v, const DocumentState&) {
             return v.priorityClass == PriorityClass::High;
         }},
        {"MouseWheelStep", "abc",
         [](const ProgramSettings& v, const DocumentState&) { return v.mouseWheelStep == 10; }},
        {"MouseWheelStep", "0",
         [](const ProgramSettings& v, const DocumentState&) { return v.mouseWheelStep == 10; }},
        {"MouseWheelStep", "25",
         [](const ProgramSettings& v, const DocumentState&) { return v.mouseWheelStep == 25; }},
        {"PackCassette", "no", [](const ProgramSettings&, const DocumentState& d) { return d.PackCassette; }},
        {"PackCassette", "NO",
         [](const ProgramSettings&, const DocumentState& d) { return !d.PackCassette; }},
        {"AutoRewindOnStop", "OFF",
         [](const ProgramSettings& v, const DocumentState&) { return !v.autoRewindOnStop; }},
        {"AutoRun", "off", [](const ProgramSettings& v, const DocumentState&) { return v.autoRun; }},
        {"DefaultFont.Style", "Bold, Italic",
         [](const ProgramSettings& v, const DocumentState&) {
             // Exactly the named flags are set, and underline stays off.
             return v.defaultFont.bold && v.defaultFont.italic && !v.defaultFont.underline;
         }},
        {"DefaultFont.Style", "bold",
         [](const ProgramSettings& v, const DocumentState&) { return !v.defaultFont.bold; }},
        {"MSpeed", "Fast", [](const ProgramSettings& v, const DocumentState&) { return v.tickerSpeed == 2; }},
        {"TranscriptionRewind", "25",
         [](const ProgramSettings& v, const DocumentState&) { return v.transcriptionRewind == 2.5; }},
        {"NewOggQuality", "11",
         [](const ProgramSettings&, const DocumentState& d) { return d.DefaultOggQuality == 3; }},
        {"NewFileType", "OGG",
         [](const ProgramSettings&, const DocumentState& d) { return d.NewFilesAreOgg; }},
        // Only empty and "OFF" switch a hot key group off.
        {"OFFShortcutsEnabled", "on",
         [](const ProgramSettings& v, const DocumentState&) { return v.offShortcutsEnabled; }},
        {"OFFShortcutsExEnabled", "OFF",
         [](const ProgramSettings& v, const DocumentState&) { return !v.offShortcutsExEnabled; }},
    };
    for (const auto& c : cases) {
        set(c.name, QLatin1String(c.value));
        // The reset keeps a value left by an earlier case from satisfying this case's check.
        settings.values() = ProgramSettings();
        document = DocumentState();
        settings.LoadSettings();
        EXPECT_TRUE(c.check(settings.values(), document)) << c.name << "=" << c.value;
        // Values live under kVersionKey, so removing the key there takes the value out of the next
        // load.
        store.removeValue(kVersionKey, QLatin1String(c.name));
    }
}

// USR mode with a deleted custom folder loads as Current mode with the custom path cleared. The
// next save writes "CUR" and an empty custom path, so the fallback persists.
TEST_F(SettingsFixture, MissingCustomFolderTurnsUserModeIntoCurrent) {
    set("TempFolderSelection", QStringLiteral("USR"));
    set("TempFolderCustom", root.filePath(QStringLiteral("deleted")));
    settings.LoadSettings();
    EXPECT_EQ(files.mode(), TempFolderMode::Current);
    EXPECT_EQ(files.customTempFolder(), QString());
    EXPECT_EQ(files.TempFolder(), files.MyMeetingsFolder());
    settings.SaveSettings();
    EXPECT_EQ(get("TempFolderSelection"), QStringLiteral("CUR"));
    EXPECT_EQ(get("TempFolderCustom"), QString());
}

TEST_F(SettingsFixture, UnwritableMeetingFolderFallsBackAfterTheErrorBox) {
    // The meeting folder is checked for writability by creating a file in it. With a missing
    // folder, one error box naming that file is shown, and the folder falls back to My Meetings.
    const QString gone = root.filePath(QStringLiteral("removed/"));
    set("CurrentFolder", gone);
    settings.LoadSettings();
    EXPECT_EQ(files.CurrentFolder(), files.MyMeetingsFolder());
    ASSERT_EQ(service.shown().size(), 1u);
    EXPECT_EQ(service.shown()[0].text,
              QStringLiteral("Cannot Create File: ") + gone + QStringLiteral("~$ovqln.tst"));

    const QString usable = root.filePath(QStringLiteral("meetings"));
    QDir().mkpath(usable);
    set("CurrentFolder", usable);
    settings.LoadSettings();
    // A usable folder is kept with a slash appended, and the file created by the check is not left
    // behind.
    EXPECT_EQ(files.CurrentFolder(), usable + QLatin1Char('/'));
    EXPECT_FALSE(QFile::exists(usable + QStringLiteral("/~$ovqln.tst")));
}

// Only old keys holding a QLNPath count as settings. Here those are 4.0 and 4.3, and 4.3's
// CurrentSkin wins over 4.0's, while MicSense, found only in 4.0, is taken too. The copied keys
// are deleted, and 4.1 is left untouched.
TEST_F(SettingsFixture, OldVersionKeysAreTakenOverOnce) {
    const QString k40 = QStringLiteral("Software/Orvalen/Quillon/4.0");
    const QString k43 = QStringLiteral("Software/Orvalen/Quillon/4.3");
    const QString k41 = QStringLiteral("Software/Orvalen/Quillon/4.1");
    store.setValue(k40, QStringLiteral("QLNPath"), QStringLiteral("C:\\Program Files\\QLN\\"));
    store.setValue(k40, QStringLiteral("MicSense"), QStringLiteral("4"));
    store.setValue(k40, QStringLiteral("CurrentSkin"), QStringLiteral("Old"));
    store.setValue(k43, QStringLiteral("QLNPath"), QStringLiteral("C:\\QLN43\\"));
    store.setValue(k43, QStringLiteral("CurrentSkin"), QStringLiteral("Newer"));
    store.setValue(k41, QStringLiteral("MicSense"), QStringLiteral("9"));  // no QLNPath: not settings

    settings.MigrateOldSettings();
    EXPECT_EQ(get("MicSense"), QStringLiteral("4"));
    EXPECT_EQ(get("CurrentSkin"), QStringLiteral("Newer"));
    EXPECT_FALSE(store.hasKey(k40));
    EXPECT_FALSE(store.hasKey(k43));
    EXPECT_TRUE(store.hasKey(k41));
    // A marker is written for every listed version code, including those with no key to copy.
    for (const char* code : {"35", "40", "41", "42", "43"})
        EXPECT_EQ(store.ReadSetting(QStringLiteral("OLDRegCopied") + QLatin1String(code)),
                  QStringLiteral("YES"));

    // The marker keeps a key that later gains a QLNPath from being read again.
    store.setValue(k41, QStringLiteral("QLNPath"), QStringLiteral("C:\\QLN41\\"));
    // The second run skips 4.1 even though it now has a QLNPath, because its marker is already
    // set, so MicSense stays "4".
    settings.MigrateOldSettings();
    EXPECT_EQ(get("MicSense"), QStringLiteral("4"));
    EXPECT_TRUE(store.hasKey(k41));
}

TEST_F(SettingsFixture, VolumeTargetAndVersionInfo) {
    // With the volume library ready, "Master" gives Master hints, and saving with masterVolume off
    // writes "QLN". Without the library, "Master" loads as the device volume.
    settings.setVolumeLibraryReady(true);
    set("VolumeType", QStringLiteral("Master"));
    settings.LoadSettings();
    EXPECT_EQ(host.decreaseHint, QStringLiteral("Decrease Master Volume"));
    settings.values().masterVolume = false;
    settings.SaveSettings();
    EXPECT_EQ(get("VolumeType"), QStringLiteral("QLN"));
    settings.setVolumeLibraryReady(false);
    set("VolumeType", QStringLiteral("Master"));
    settings.LoadSettings();
    EXPECT_EQ(host.increaseHint, QStringLiteral("Increase Device Volume"));

    // The version and build go under the product key, and the version is also copied into the
    // settings as QLNVer.
    settings.WriteVersionInfo();
    EXPECT_EQ(store.value(kProductKey, QStringLiteral("CurrentVersion")), QStringLiteral("4.5"));
    EXPECT_EQ(store.value(kProductKey, QStringLiteral("CurrentBuild")), QStringLiteral("45081016"));
    EXPECT_EQ(get("QLNVer"), QStringLiteral("4.5"));
}

// The first save creates the entry because AutoRun defaults on. A save with AutoRun off deletes it
// and writes "OFF".
TEST_F(SettingsFixture, AutoRunOffRemovesTheAutostartEntry) {
    settings.SaveSettings();
    ASSERT_TRUE(QFile::exists(desktop.autostartFile()));
    settings.values().autoRun = false;
    settings.SaveSettings();
    EXPECT_FALSE(QFile::exists(desktop.autostartFile()));
    EXPECT_EQ(get("AutoRun"), QStringLiteral("OFF"));
}
