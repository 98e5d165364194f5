/*
 * Persists the program's settings through a named-value store. SettingsController reads each value
 * by name at start and converts the text into typed ProgramSettings fields, with a default for
 * every missing or malformed value. It then passes the results to the window host, the working
 * files and the document state. SaveSettings converts the same fields back to text inside one
 * batch, and also applies auto-start and refreshes the recent-file list. MigrateOldSettings copies
 * the keys of older versions into the current settings once per version, recorded by a marker
 * value, and MinutesFont turns its four style flags into the comma text the store keeps and back.
 */
#include "app/settings.h"

#include <QFile>
#include <cmath>

#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

// Parses text as a decimal integer and returns fallback when the parse fails, so an empty or
// non-numeric setting such as "abc" yields the default rather than 0.
int intOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// Stored switches use two spellings, ON/OFF here and YES/NO below; each key keeps the spelling its
// reader compares against.
QString onOff(bool on) {
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}
QString yesNo(bool yes) {
    return yes ? QStringLiteral("YES") : QStringLiteral("NO");
}

// Pairs of an older settings key and a short code that names its copy marker. Entries run from
// older to newer, so when MigrateOldSettings copies them in order, a value present in several
// versions ends up with the newest one.
const char* const kOldVersions[][2] = {
    {"Software/Orvalen/Quillon/3.5", "35"}, {"Software/Orvalen/Quillon/4.0", "40"},
    {"Software/Orvalen/Quillon/4.1", "41"}, {"Software/Orvalen/Quillon/4.2", "42"},
    {"Software/Orvalen/Quillon/4.3", "43"},
};

}  // namespace

// Builds the style text in a fixed order; for example, bold and underline give "Bold, Underline",
// and no flags give "Normal".
QString MinutesFont::styleText() const {
    QStringList items;
    if (bold) items << QStringLiteral("Bold");
    if (italic) items << QStringLiteral("Italic");
    if (underline) items << QStringLiteral("Underline");
    if (strikeOut) items << QStringLiteral("StrikeOut");
    return items.isEmpty() ? QStringLiteral("Normal") : items.join(QStringLiteral(", "));
}

// Clears every flag first, so "Normal", an empty string or unknown items leave all four off;
// "Italic , Bold" sets both because each item is trimmed.
void MinutesFont::setStyleText(const QString& text) {
    bold = italic = underline = strikeOut = false;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        if (item == QLatin1String("Bold")) bold = true;
        if (item == QLatin1String("Italic")) italic = true;
        if (item == QLatin1String("Underline")) underline = true;
        if (item == QLatin1String("StrikeOut")) strikeOut = true;
    }
}

SettingsController::SettingsController(SettingsStore& store, WorkingFiles& files, DocumentState& document,
                                       SettingsHost& host, const Messenger& messenger,
                                       DesktopIntegration& desktop)
    : m_store(store),
      m_files(files),
      m_document(document),
      m_host(host),
      m_messenger(messenger),
      m_desktop(desktop) {}

// Setting names are plain ASCII literals, wrapped as Latin-1 text for the store.
QString SettingsController::read(const char* name) const {
    return m_store.ReadSetting(QLatin1String(name));
}

void SettingsController::write(const char* name, const QString& value) {
    m_store.WriteSetting(QLatin1String(name), value);
}

// Any text other than NORMAL or HIGH, including the empty value of a fresh profile, yields
// Realtime, which is also the ProgramSettings default.
PriorityClass SettingsController::parsePriority(const QString& text) {
    if (text == QLatin1String("NORMAL")) return PriorityClass::Normal;
    if (text == QLatin1String("HIGH")) return PriorityClass::High;
    return PriorityClass::Realtime;
}

// Realtime breaks out of the switch, so "REALTIME" is also returned for a value outside the three
// enumerators.
QString SettingsController::priorityText(PriorityClass p) {
    switch (p) {
        case PriorityClass::Normal:
            return QStringLiteral("NORMAL");
        case PriorityClass::High:
            return QStringLiteral("HIGH");
        case PriorityClass::Realtime:
            break;
    }
    return QStringLiteral("REALTIME");
}

void SettingsController::MigrateOldSettings() {
    // The batch object lives for the whole loop and covers every copy and marker write.
    const SettingsBatch batch(m_store);
    for (const auto& [key, code] : kOldVersions) {
        // Marker names join a fixed prefix and the version code; for example, code "41" gives
        // "OLDRegCopied41", and YES there skips that version on later starts.
        const QString marker = QStringLiteral("OLDRegCopied") + QLatin1String(code);
        if (m_store.ReadSetting(marker) == QLatin1String("YES")) continue;
        const QString oldKey = QLatin1String(key);
        // Only a key that names the program's folder holds real settings.
        if (!m_store.value(oldKey, QStringLiteral("QLNPath")).isEmpty()) {
            // Each value under the old key is written under the same name in the current settings,
            // overwriting whatever an earlier version supplied.
            for (const QString& name : m_store.valueNames(oldKey))
                m_store.WriteSetting(name, m_store.value(oldKey, name));
            m_store.removeKey(oldKey);
        }
        // The marker is set even when the old key held nothing, so each version is examined only
        // once.
        m_store.WriteSetting(marker, QStringLiteral("YES"));
    }
}

void SettingsController::WriteVersionInfo() {
    // Version and build both come from compile-time macros, so these values change only with a new
    // build.
    m_store.setValue(kProductKey, QStringLiteral("CurrentVersion"), QStringLiteral(QUILLON_VERSION));
    m_store.setValue(kProductKey, QStringLiteral("CurrentBuild"), QStringLiteral(QUILLON_BUILD));
    write("QLNVer", QStringLiteral(QUILLON_VERSION));
}

// Chooses the hint wording from two flags. With the volume library ready, master gives "Increase
// Master Volume" and otherwise "WaveOut"; without the library, it is "Device" or "QLN".
void SettingsController::applyVolumeHints() {
    QString target;
    if (m_volumeLibraryReady)
        target = m_values.masterVolume ? QStringLiteral("Master") : QStringLiteral("WaveOut");
    else
        target = m_values.masterVolume ? QStringLiteral("Device") : QStringLiteral("QLN");
    m_host.setVolumeHints(QStringLiteral("Increase ") + target + QStringLiteral(" Volume"),
                          QStringLiteral("Decrease ") + target + QStringLiteral(" Volume"));
}

void SettingsController::LoadSettings() {
    ProgramSettings& v = m_values;

    // 1. Skin and ticker.
    v.currentSkin = read("CurrentSkin");
    // An empty value comes from a fresh profile, and the skin then falls back to Default.
    if (v.currentSkin.isEmpty()) v.currentSkin = QStringLiteral("Default");
    const QString speed = read("MSpeed");
    // Unknown or empty text counts as slow (0).
    v.tickerSpeed = speed == QLatin1String("Medium") ? 1 : speed == QLatin1String("Fast") ? 2 : 0;
    const QString direction = read("MDirection");
    // A missing direction is written back as Left, while this run uses the same 0 that empty text
    // yields on the next line.
    if (direction.isEmpty()) write("MDirection", QStringLiteral("Left"));
    v.tickerDirection = direction == QLatin1String("Right") ? 1 : direction == QLatin1String("None") ? 2 : 0;

    // 2. The meeting folder, when it can still be written to.
    const QString stored = read("CurrentFolder");
    if (stored.isEmpty()) {
        m_files.assignCurrentFolder(m_files.MyMeetingsFolder());
    } else {
        const QString folder = WithSlash(stored);
        // The stored folder is kept only if a test file can be created in it; the file is closed
        // and removed at once, and a failed open falls back to the meetings folder.
        const QString probe = folder + WorkingFiles::kSettingsTest;
        if (auto f = OpenWorkingFile(probe, fmCreate, m_messenger)) {
            f->close();
            QFile::remove(probe);
            m_files.assignCurrentFolder(folder);
        } else {
            m_files.assignCurrentFolder(m_files.MyMeetingsFolder());
        }
    }

    // 3. Volume target.
    v.masterVolume = read("VolumeType") == QLatin1String("Master");
    // Reads masterVolume, which is set just above, and m_volumeLibraryReady as it stands now, so
    // the hints reflect setVolumeLibraryReady only if that ran before LoadSettings.
    applyVolumeHints();

    // 4. Off-focus hot keys.
    const struct {
        const char* modifiers;
        const char* enabled;
        int* modValue;
        bool* enValue;
    } groups[] = {
        {"OFFShortcuts", "OFFShortcutsEnabled", &v.offShortcuts, &v.offShortcutsEnabled},
        {"OFFShortcutsEx", "OFFShortcutsExEnabled", &v.offShortcutsEx, &v.offShortcutsExEnabled},
    };
    for (int g = 0; g < 2; ++g) {
        const int mods = intOr(read(groups[g].modifiers), 0);
        // A stored modifier set outside 0..2 is ignored: the field keeps its previous value and
        // the host is not told. An unparseable value reads as 0.
        if (mods >= 0 && mods <= 2) {
            *groups[g].modValue = mods;
            m_host.setHotKeyModifiers(g, mods);
        }
        // Only empty and "OFF" mean off.
        const QString enabled = read(groups[g].enabled);
        *groups[g].enValue = !enabled.isEmpty() && enabled != QLatin1String("OFF");
        m_host.enableHotKeyGroup(g, *groups[g].enValue);
    }

    // 5. Switches and numbers.
    v.autoRun = read("AutoRun") != QLatin1String("OFF");
    v.micSense = intOr(read("MicSense"), 1);
    v.mouseWheelStep = intOr(read("MouseWheelStep"), 10);
    // Zero, like unparseable text, becomes the default step of 10.
    if (v.mouseWheelStep == 0) v.mouseWheelStep = 10;
    v.showOnStart = read("OpenKDForm") != QLatin1String("OFF");
    // Packing is on unless the stored text is exactly NO, so a fresh profile packs.
    m_document.PackCassette = read("PackCassette") != QLatin1String("NO");
    v.noTray = read("NoTray") == QLatin1String("YES");
    m_host.setExitButtonsHint(v.noTray);
    const QString rewind = read("AutoRewindOnStop");
    // Rewinding on stop is on for an empty value and for ON, and off for anything else.
    v.autoRewindOnStop = rewind.isEmpty() || rewind == QLatin1String("ON");
    v.instantRewindInterval = intOr(read("InstantRewindInterval"), 3);
    v.loopMessage = read("LoopMessage") == QLatin1String("YES");
    m_host.setLoopMenuChecked(v.loopMessage);

    // 6. Font of the minutes.
    MinutesFont font;
    const QString fontName = read("DefaultFont.Name");
    // A missing name keeps the struct's default face; size, charset and colour fall back to the
    // same defaults the struct declares.
    if (!fontName.isEmpty()) font.name = fontName;
    font.size = intOr(read("DefaultFont.Size"), 8);
    font.charset = intOr(read("DefaultFont.Charset"), 255);
    font.color = intOr(read("DefaultFont.Color"), 0);
    font.setStyleText(read("DefaultFont.Style"));
    v.defaultFont = font;
    m_host.applyMinutesFont(font);

    // 7. New files and the temporary folder.
    m_document.NewFilesAreOgg = read("NewFileType") == QLatin1String("OGG");
    m_document.DefaultOggQuality = intOr(read("NewOggQuality"), 3);
    // An OGG quality outside 0..10, such as 12, is reset to 3.
    if (m_document.DefaultOggQuality < 0 || m_document.DefaultOggQuality > 10)
        m_document.DefaultOggQuality = 3;
    const QString selection = read("TempFolderSelection");
    // Empty or unknown text selects the system temporary folder.
    m_files.setMode(selection == QLatin1String("CUR")   ? TempFolderMode::Current
                    : selection == QLatin1String("USR") ? TempFolderMode::Custom
                                                        : TempFolderMode::System);
    QString custom = read("TempFolderCustom");
    // A custom folder that no longer exists is forgotten, and a Custom mode that depended on it
    // falls back to Current.
    if (!FolderExists(custom)) {
        custom.clear();
        if (m_files.mode() == TempFolderMode::Custom) m_files.setMode(TempFolderMode::Current);
    }
    m_files.setCustomTempFolder(custom);

    // 8. Take over or drop leftover working files in the chosen folder.
    m_files.requestMove();
    // The move of leftover files is requested before the temporary folder is pointed at the
    // current meeting folder, the same order applySettingsChoice uses.
    m_files.setTempFolder(m_files.CurrentFolder());

    // 9. Transcription and recording priority.
    v.transcription = read("Transcription") == QLatin1String("YES");
    v.transcriptionLength = intOr(read("TranscriptionLength"), 5);
    v.transcriptionPause = intOr(read("TranscriptionPause"), 12);
    // The value is stored in tenths of a second: a stored 10 gives 1.0 s, and an unparseable value
    // also gives 1.0 s.
    v.transcriptionRewind = intOr(read("TranscriptionRewind"), 10) * 0.1;
    v.keepPitch = read("KeepPitch") == QLatin1String("YES");
    v.priorityClass = parsePriority(read("PriorityClass"));

    // Held for the skin and the recording mode, which apply them at start.
    v.logo = read("Logo");
    // An empty logo falls back to the skin's own name, and an empty URL falls back to
    // kDefaultUserURL.
    if (v.logo.isEmpty()) v.logo = QStringLiteral("Orvex");
    v.userURL = read("UserURL");
    if (v.userURL.isEmpty()) v.userURL = kDefaultUserURL;
    // Any mode other than VOR becomes NOR.
    v.recMode = read("RecMode") == QLatin1String("VOR") ? QStringLiteral("VOR") : QStringLiteral("NOR");
}

void SettingsController::SaveSettings() {
    // Every write below happens while this batch object is alive.
    const SettingsBatch batch(m_store);
    const ProgramSettings& v = m_values;
    // The window position is taken from the host at save time, not from the stored values.
    const QPoint pos = m_host.windowPosition();
    write("MicSense", QString::number(v.micSense));
    write("PackCassette", yesNo(m_document.PackCassette));
    write("QLNX", QString::number(pos.x()));
    write("QLNY", QString::number(pos.y()));
    write("MouseWheelStep", QString::number(v.mouseWheelStep));
    write("OFFShortcuts", QString::number(v.offShortcuts));
    write("OFFShortcutsEx", QString::number(v.offShortcutsEx));
    write("QLNPath", m_programFolder);
    // An empty current folder is replaced by the meetings folder before writing, so CurrentFolder
    // is never saved empty and the next load has a folder to probe.
    if (m_files.CurrentFolder().isEmpty()) m_files.assignCurrentFolder(m_files.MyMeetingsFolder());
    write("CurrentFolder", m_files.CurrentFolder());
    write("OFFShortcutsEnabled", onOff(v.offShortcutsEnabled));
    write("OFFShortcutsExEnabled", onOff(v.offShortcutsExEnabled));
    write("Logo", v.logo);
    write("UserURL", v.userURL);
    write("RecMode", v.recMode);
    // Master is written when that target is chosen. LoadSettings recognises only Master, so the
    // other two words read back alike as not master.
    write("VolumeType", v.masterVolume         ? QStringLiteral("Master")
                        : m_volumeLibraryReady ? QStringLiteral("QLN")
                                               : QStringLiteral("WaveOut"));
    write("OpenKDForm", onOff(v.showOnStart));
    write("NoTray", yesNo(v.noTray));
    write("AutoRewindOnStop", onOff(v.autoRewindOnStop));
    write("InstantRewindInterval", QString::number(v.instantRewindInterval));
    write("AutoRun", onOff(v.autoRun));
    // Each save also applies the auto-start choice to the desktop and refreshes the recent-file
    // list.
    m_desktop.setAutoStart(v.autoRun, m_programFile);
    m_host.updateRecentFiles();
    write("LoopMessage", yesNo(v.loopMessage));
    write("DefaultFont.Name", v.defaultFont.name);
    write("DefaultFont.Size", QString::number(v.defaultFont.size));
    write("DefaultFont.Charset", QString::number(v.defaultFont.charset));
    write("DefaultFont.Color", QString::number(v.defaultFont.color));
    write("DefaultFont.Style", v.defaultFont.styleText());
    const TempFolderMode mode = m_files.mode();
    write("TempFolderSelection", mode == TempFolderMode::Current  ? QStringLiteral("CUR")
                                 : mode == TempFolderMode::Custom ? QStringLiteral("USR")
                                                                  : QStringLiteral("SYS"));
    write("TempFolderCustom", m_files.customTempFolder());
    write("Transcription", yesNo(v.transcription));
    write("TranscriptionLength", QString::number(v.transcriptionLength));
    write("TranscriptionPause", QString::number(v.transcriptionPause));
    // The rewind interval is written back in tenths with rounding; for example, 1.0 s becomes 10
    // and 0.25 s becomes 3.
    write("TranscriptionRewind", QString::number(std::lround(v.transcriptionRewind * 10)));
    write("KeepPitch", yesNo(v.keepPitch));
    write("PriorityClass", priorityText(v.priorityClass));
}

void SettingsController::RegisterFileType() {
    // The icon path is appended directly to m_programFolder, so the folder given to
    // setProgramFolder must end in a separator.
    m_desktop.RegisterFileType(m_programFile, m_programFolder + QStringLiteral("icons/qlndoc.svg"));
}

}  // namespace quillon
