// The settings dialog (`Settings1Click`): what it starts from, the controls
// that act at once while it is open, and what its OK applies.
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/controller.h"
#include "platform/file_system.h"
#include "sound/audio_mixer.h"

namespace quillon {

// What the dialog changes at once, even when it is cancelled afterwards.
class ControllerSettingsSession : public Prompts::SettingsSession {
public:
    // Registers itself on the controller for its lifetime and unregisters in the destructor.
    // Copying is deleted, so only one object ever clears the pointer it set.
    explicit ControllerSettingsSession(Controller& controller) : m_c(controller) {
        m_c.m_settingsSession = this;
    }
    ~ControllerSettingsSession() override { m_c.m_settingsSession = nullptr; }
    ControllerSettingsSession(const ControllerSettingsSession&) = delete;
    ControllerSettingsSession& operator=(const ControllerSettingsSession&) = delete;

    bool volumeLibraryReady() const override { return m_c.m_volumeLibraryReady; }
    // Without a mixer, the level is -1 and both device names are empty.
    int inputLevel() override { return mixer() ? mixer()->inputVolume() : -1; }
    void setInputLevel(int level) override { m_c.setInputLevel(level); }
    void setMasterTarget(bool master, const QString& increaseHint, const QString& decreaseHint) override {
        m_c.switchVolumeTarget(master);
        m_c.setVolumeHints(increaseHint, decreaseHint);
    }
    void setAutoRun(bool on) override {
        // Auto-start takes effect on the desktop immediately, before OK or Cancel.
        m_c.m_core->settings().values().autoRun = on;
        m_c.m_options.desktop->setAutoStart(on, m_c.m_options.programFile);
    }
    void setMouseWheelStep(int step) override {
        // The step is copied into both the program settings and the transport's own settings,
        // which hold separate values.
        m_c.m_core->settings().values().mouseWheelStep = step;
        m_c.m_transport->settings.mouseWheelStep = step;
    }
    void setLogo(const QString& logo) override { m_c.m_core->settings().values().logo = logo; }
    QString outputDeviceName() override { return mixer() ? mixer()->outputDeviceName() : QString(); }
    QString inputDeviceName() override { return mixer() ? mixer()->inputDeviceName() : QString(); }
    void openVolumeControl(bool recording) override { m_c.openVolumeControl(recording); }

private:
    AudioMixer* mixer() const { return m_c.m_options.mixer; }

    Controller& m_c;
};

void Controller::openSettings() {
    // Returns without showing the dialog while sound is playing or recording, or while a
    // conversion is busy.
    if (isPlaying() || isRecording()) return;
    // A conversion still works on the working files, which OK may move.
    if (document().state.Busy) return;
    // If the cassette was asleep before the dialog, its stream is closed again afterwards, after
    // OK and Cancel alike.
    const bool wasAsleep = document().cassette.Sleep();
    std::optional<Prompts::SettingsChoice> choice;
    {
        // The session's scope ends before the choice is applied, so m_settingsSession is already
        // null when applySettingsChoice runs.
        ControllerSettingsSession session(*this);
        choice = m_options.prompts->editSettings(currentSettingsChoice(), session);
    }
    if (choice) applySettingsChoice(*choice);
    if (wasAsleep) document().cassette.closeStream();
}

Prompts::SettingsChoice Controller::currentSettingsChoice() {
    const ProgramSettings& v = m_core->settings().values();
    const WorkingFiles& files = document().files;
    Prompts::SettingsChoice c;
    c.showOnStart = v.showOnStart;
    c.autoRun = v.autoRun;
    c.packCassette = document().state.PackCassette;
    c.noTray = v.noTray;
    c.micSense = v.micSense;
    c.mouseWheelStep = v.mouseWheelStep;
    c.logo = v.logo;
    c.userURL = v.userURL;
    // The volume target comes from the controller's live choice, not from the loaded masterVolume
    // value.
    c.masterTarget = m_masterTarget;
    c.autoRewindOnStop = v.autoRewindOnStop;
    c.instantRewindInterval = v.instantRewindInterval;
    c.fontName = v.defaultFont.name;
    c.fontSize = v.defaultFont.size;
    c.fontCharset = v.defaultFont.charset;
    c.fontColor = v.defaultFont.color;
    c.fontStyle = v.defaultFont.styleText();
    c.tempFolderMode = static_cast<int>(files.mode());
    c.customTempFolder = files.customTempFolder();
    // The dialog sees the priority as 0, 1 or 2, in enum order.
    c.priority = v.priorityClass == PriorityClass::Normal ? 0
                 : v.priorityClass == PriorityClass::High ? 1
                                                          : 2;
    return c;
}

void Controller::applySettingsChoice(const Prompts::SettingsChoice& c) {
    SettingsController& settings = m_core->settings();
    ProgramSettings& v = settings.values();
    // The settings as they stood before the choice are written first; the second SaveSettings at
    // the end stores the new ones.
    settings.SaveSettings();

    // A logo file that is gone gives the skin's own.
    v.logo = QFileInfo(c.logo).isFile() ? c.logo : QStringLiteral("Orvex");
    v.userURL = c.userURL;
    // Logo and URL are also written to the store immediately.
    m_options.store->WriteSetting(QStringLiteral("Logo"), v.logo);
    m_options.store->WriteSetting(QStringLiteral("UserURL"), v.userURL);

    switchVolumeTarget(c.masterTarget);
    v.showOnStart = c.showOnStart;
    v.autoRun = c.autoRun;
    document().state.PackCassette = c.packCassette;
    v.noTray = c.noTray;
    setExitButtonsHint(c.noTray);
    v.micSense = c.micSense;
    v.mouseWheelStep = c.mouseWheelStep;
    v.autoRewindOnStop = c.autoRewindOnStop;
    v.instantRewindInterval = c.instantRewindInterval;

    MinutesFont font;
    font.name = c.fontName;
    font.size = c.fontSize;
    font.charset = c.fontCharset;
    font.color = c.fontColor;
    font.setStyleText(c.fontStyle);
    v.defaultFont = font;
    // Also tells the window, which shows the logo again.
    applyMinutesFont(font);

    // The working files never go to a folder that is missing or read-only.
    WorkingFiles& files = document().files;
    // An out-of-range mode is clamped; for example, 5 becomes 2 and -1 becomes 0.
    auto mode = static_cast<TempFolderMode>(std::clamp(c.tempFolderMode, 0, 2));
    if (mode == TempFolderMode::Custom && (!FolderExists(c.customTempFolder) || IsCdRom(c.customTempFolder)))
        mode = TempFolderMode::Current;
    files.setMode(mode);
    files.setCustomTempFolder(c.customTempFolder);
    // Read before the move, so the warning can name the folder where the files remained.
    const QString before = files.TempFolder();
    files.requestMove();
    files.setTempFolder(files.CurrentFolder());
    // Only a failed move shows a warning; the chosen mode and custom folder stay set either way.
    if (files.lastMoveFailed()) {
        m_options.prompts->show({messages()[0],
                                 QStringLiteral("The working files of the meeting could not be moved to "
                                                "the new temporary folder. They stay in %1.")
                                     .arg(QDir::toNativeSeparators(before)),
                                 MsgIcon::Warning, MsgButtons::Ok, MsgResult::Ok});
    }

    // Any value other than 0 or 1 gives Realtime.
    v.priorityClass = c.priority == 0   ? PriorityClass::Normal
                      : c.priority == 1 ? PriorityClass::High
                                        : PriorityClass::Realtime;
    applySettings();
    settings.SaveSettings();
}

}  // namespace quillon
