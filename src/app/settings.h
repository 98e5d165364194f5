// The program's persistent settings: reading them at start, writing them back,
// taking over the settings of older versions, and the desktop registrations.
#pragma once

#include <QPoint>
#include <QString>

#include "document/document_state.h"
#include "document/working_files.h"
#include "platform/desktop_integration.h"
#include "platform/messenger.h"
#include "platform/settings_store.h"

namespace quillon {

enum class PriorityClass { Normal, High, Realtime };

struct MinutesFont {
    QString name = QStringLiteral("Arial");
    int size = 8;
    int charset = 255;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    // "Normal", or the styles joined by ", ".
    QString styleText() const;
    // Splits at commas; each item is compared in full and case-sensitively.
    void setStyleText(const QString& text);
};

// Values the settings hold, with their defaults for a fresh profile.
struct ProgramSettings {
    QString currentSkin = QStringLiteral("Default");
    int tickerSpeed = 0;      // 0 slow, 1 medium, 2 fast
    int tickerDirection = 0;  // 0 left, 1 right, 2 none
    QString logo = QStringLiteral("Orvex");
    QString userURL;
    bool masterVolume = false;
    int offShortcuts = 0;  // 0 Ctrl+Alt, 1 Ctrl+Shift, 2 Ctrl+Alt+Shift
    bool offShortcutsEnabled = false;
    int offShortcutsEx = 0;
    bool offShortcutsExEnabled = false;
    bool autoRun = true;
    int micSense = 1;
    int mouseWheelStep = 10;
    bool showOnStart = true;
    bool noTray = false;
    bool autoRewindOnStop = true;
    int instantRewindInterval = 3;
    bool loopMessage = false;
    MinutesFont defaultFont;
    bool transcription = false;
    int transcriptionLength = 5;
    int transcriptionPause = 12;
    double transcriptionRewind = 1.0;  // seconds; stored in tenths
    PriorityClass priorityClass = PriorityClass::Realtime;
    // Slow and fast play keep the pitch ("KeepPitch", YES/NO; off as on a tape machine).
    bool keepPitch = false;
    QString recMode = QStringLiteral("NOR");
};

// The publisher's home page, behind the logo unless the user set another.
inline const QString kDefaultUserURL = QStringLiteral("https://www.orvalen.com/quillon/");

// What loading and saving the settings touch outside the settings themselves:
// the window's controls and the recent-file list. The main window implements it.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    virtual void setVolumeHints(const QString& increase, const QString& decrease) = 0;
    // group 0: off-focus hot keys, 1: the extended group; modifiers 0..2.
    virtual void setHotKeyModifiers(int group, int modifiers) = 0;
    virtual void enableHotKeyGroup(int group, bool enabled) = 0;
    virtual void setLoopMenuChecked(bool checked) = 0;
    virtual void applyMinutesFont(const MinutesFont& font) = 0;
    virtual void setExitButtonsHint(bool noTray) = 0;
    virtual QPoint windowPosition() const = 0;
    // Puts the current meeting file on top of the recent-file list.
    virtual void updateRecentFiles() = 0;
};

class SettingsController {
public:
    // The settings of new files and of deleting sections live in the
    // document's state, which they configure.
    SettingsController(SettingsStore& store, WorkingFiles& files, DocumentState& document, SettingsHost& host,
                       const Messenger& messenger, DesktopIntegration& desktop);

    ProgramSettings& values() { return m_values; }
    const ProgramSettings& values() const { return m_values; }

    void setVolumeLibraryReady(bool ready) { m_volumeLibraryReady = ready; }
    bool volumeLibraryReady() const { return m_volumeLibraryReady; }
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    void setProgramFile(const QString& file) { m_programFile = file; }

    // Copies the settings of versions 3.5 to 4.3 once, newer over older.
    void MigrateOldSettings();
    // Writes the version and build under the product key and the version key.
    void WriteVersionInfo();
    void LoadSettings();
    void SaveSettings();
    // The meeting file type and its icon, at every start.
    void RegisterFileType();

    static PriorityClass parsePriority(const QString& text);
    static QString priorityText(PriorityClass p);

private:
    QString read(const char* name) const;
    void write(const char* name, const QString& value);
    void applyVolumeHints();

    SettingsStore& m_store;
    WorkingFiles& m_files;
    DocumentState& m_document;
    SettingsHost& m_host;
    Messenger m_messenger;
    DesktopIntegration& m_desktop;
    ProgramSettings m_values;
    bool m_volumeLibraryReady = false;
    QString m_programFolder;
    QString m_programFile;
};

}  // namespace quillon
