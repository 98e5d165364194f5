// The main controller: the part the main form plays in the program, without
// the window. It owns the meeting document, the settings, the message table
// and the transport, runs the start-up and exit sequences, takes the hand-off
// of a second start, and routes every command after checking the program's
// state (Playing, Recording, Busy, CassetteIn). What the window shows is
// published through the TransportView; what the user is asked goes through
// the Prompts. The window (or qlntool, or a test) forwards input here.
#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/program_core.h"
#include "app/prompts.h"
#include "audio/program_timer.h"
#include "audio/transport.h"
#include "audio/transport_view.h"
#include "exchange/export_job.h"
#include "output/mail_send.h"
#include "platform/process_priority.h"

namespace quillon {

class AudioMixer;
class CassetteCompression;
class GlobalHotKeys;
class MailClient;
struct CompressionResult;

struct ControllerOptions {
    SettingsStore* store = nullptr;
    Prompts* prompts = nullptr;
    DesktopIntegration* desktop = nullptr;
    QString programFolder;  // ends in "/"
    QString programFile;
    QString documentsFolder;
    TimerFactory* timers = nullptr;                           // none: real timers
    std::function<std::unique_ptr<WaveIn>()> createWaveIn;    // none: the chosen devices
    std::function<std::unique_ptr<WaveOut>()> createWaveOut;  // none: the chosen devices
    ProcessPriority* priority = nullptr;
    std::function<QDateTime()> now;
    std::function<void(const QString&)> playSound;
    qint64 cassetteLimitBytes = kCassetteLimitMiB * 1048576;
    // Folders searched for the working files of a session that ended without
    // closing them (besides the temporary folder the settings choose).
    QStringList recoveryFolders;
    AudioMixer* mixer = nullptr;       // none: no volume control
    GlobalHotKeys* hotKeys = nullptr;  // none: no off-focus hot keys
    MailClient* mail = nullptr;        // none: sending by e-mail is refused
};

// What loading the settings hands to the window.
struct WindowSettings {
    QString increaseVolumeHint, decreaseVolumeHint;
    int hotKeyModifiers[2] = {0, 0};
    bool hotKeyGroupEnabled[2] = {false, false};
    bool loopChecked = false;
    MinutesFont minutesFont;
    bool noTray = false;
    QPoint position{30, 30};
};

class Controller : public QObject, public SettingsHost, public DocumentHost {
    Q_OBJECT
public:
    explicit Controller(ControllerOptions options);
    ~Controller() override;

    ProgramCore& core() { return *m_core; }
    MeetingDocument& document() { return m_core->document(); }
    Transport& transport() { return *m_transport; }
    TransportView& view() { return m_view; }
    const MessageTable& messages() { return m_core->messages(); }
    const WindowSettings& windowSettings() const { return m_window; }

    // --- start and end
    // The start-up after the window's own set-up: settings, language and
    // message table, the recording mode, the offer to recover a crashed
    // session's working files, then the command line's meeting or a new one.
    void start(const QStringList& arguments);
    // The same in two steps, for the window to apply its skin between them:
    // everything before the meeting, then the command line's meeting or a
    // new one. openStartMeeting returns true when it opened a given file.
    void startCore();
    bool openStartMeeting(const QStringList& arguments);
    // A second start handed over a meeting file path, or "show".
    void handOff(const QString& message);
    // Exit: stops a take, saves the settings and asks the save question;
    // false when the user cancelled and the program goes on.
    bool exitRequested();
    // The end: stops the transport and deletes the working files (kept when
    // a take could not be stored, for the next start to recover).
    void shutdown();
    // The session ends (log-out, a signal): nobody can be asked. A take is
    // stored, the settings saved, and an unsaved meeting's working files are
    // kept for the next start to offer; shutdown() follows.
    void terminate();

    // --- file commands
    void newMeeting();
    // New with the format given instead of asked (the command line's).
    void newMeeting(const NewMeetingFormat& format);
    void openMeeting();
    void openRecent(const QString& path);
    bool save();
    bool saveAs();
    // Save As under a name already chosen (asks before replacing a file).
    bool saveAs(const QString& name);
    void closeFile();

    // --- settings the transport follows
    void applySettings();
    void setTranscription(bool on);
    // "Loop Section": the setting and the transport.
    void setLoopMessage(bool on);
    // Where the window stands (written as QLNX, QLNY with the settings).
    void setWindowPosition(QPoint position) { m_window.position = position; }
    // --- section editing
    // "Go To Section" (`ListNotations1Click`): the section list, from which
    // the user also deletes and renames sections.
    void goToSection();
    // "Edit Section Name" (`EnterNote1Click`) for the current section.
    void editSectionName();
    // "Delete Section" (`delMsgClick`) and "Delete All Sections"
    // (`DeleteCassette1Click`), each after the user's confirmation.
    void deleteSection();
    void deleteAllSections();
    // "Rearrange Sections" (`RearrangeCassette1Click`).
    void rearrangeSections();
    // "Audio Editor" (`AudioEditor1Click`) on the current section.
    void openAudioEditor();

    // --- exchange
    // "Compress Meeting file": compresses an uncompressed meeting or
    // decompresses a compressed one, as the dialog chooses. The sections are
    // converted off the main thread; the program stays Busy until the end.
    void compressMeeting();
    // "Export": the minutes as RTF and the audio as WAV, Ogg Vorbis or MP3.
    void exportMeeting();
    // "Import": an audio file becomes a new last section.
    void importAudio();
    bool compressionRunning() const { return m_compression != nullptr; }

    // --- keys and global hot keys (shortcut_commands.cpp)
    // What a key asks of the window, which the controller cannot do itself.
    enum class KeyAction {
        None,
        Help,            // F1, F11, Alt+H
        Exit,            // Alt+X
        MinimizeToTray,  // Esc
        SettingsMenu,    // Alt+S: the settings menu at the settings button
        ShortcutDialog,  // F12
        Positioner,      // Ctrl+Left, Ctrl+Right, Alt+E: the exact time positioner
        VolumeUpPress,   // Alt+Up: the increase-volume button pressed (when shown)
        VolumeUpRelease,
        VolumeDownPress,  // Alt+Down
        VolumeDownRelease,
    };
    // The hot keys, in two groups: the base group (0) up to HKTransFwd and
    // the extended group (1). Each is registered under its own value.
    enum HotKey {
        HKEnter,
        HKRec,
        HKPause,
        HKStop,
        HKShow,
        HKPreRew,
        HKTransRew,
        HKTransFwd,
        HKRewind,
        HKForward,
        HKVolUp,
        HKVolDown,
        HKFast,
        HKSlow,
        kHotKeyCount
    };
    static int hotKeyGroup(int hotKey) { return hotKey < HKRewind ? 0 : 1; }
    // The key (Qt::Key) and the GlobalHotKeys flags of a hot key under a
    // group's shift state (0 Ctrl+Alt, 1 Ctrl+Shift, 2 Ctrl+Alt+Shift).
    static int hotKeyKey(int hotKey);
    static int hotKeyModifiers(int hotKey, int shiftState);

    // The in-focus keys of the main window and its minutes fields.
    KeyAction FormKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);
    KeyAction FormKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);
    // The next key down or up is ignored (a modal window has just closed).
    bool IgnoreNextKey = false;

    // The global table: a registered hot key was pressed.
    void hotKeyActivated(int id, bool autoRepeat);
    void HKEnterHotKey();
    void HKRecHotKey();
    void HKPauseHotKey();
    void HKStopHotKey();
    // Routed to the tray icon's single click, which does nothing.
    void HKShowHotKey() {}
    void HKPreRewHotKey();
    void HKTransRewHotKey();
    void HKTransFwdHotKey();
    void HKRewindHotKey();
    void HKForwardHotKey();
    void HKVolUpHotKey();
    void HKVolDownHotKey();
    void HKFastHotKey();
    void HKSlowHotKey();
    // The rewind, forward and section buttons back to their normal pictures.
    void HKTimerTimer();

    // Registers or releases the two groups as the loaded settings say; runs
    // whenever they change.
    void ApplyHotKeySettings();
    // The shortcut dialog's combo boxes and check boxes: the setting is
    // written at once and the group registered anew.
    void setHotKeyShiftState(int group, int shiftState);
    void setHotKeyGroupOn(int group, bool on);
    int hotKeyShiftState(int group) const { return m_window.hotKeyModifiers[group & 1]; }
    bool hotKeyGroupOn(int group) const { return m_window.hotKeyGroupEnabled[group & 1]; }
    // Exit: every hot key released.
    void disableHotKeys();
    bool hotKeysPossible() const;
    // The combinations of the switched-on groups that could not be taken
    // ("Ctrl+Alt+Enter"), in the order of the table.
    QStringList refusedHotKeys() const;
    // Whether the hot key is registered with the system now.
    bool hotKeyActive(int hotKey) const;
    GlobalHotKeys* hotKeys() const { return m_options.hotKeys; }

    // --- volume (volume_commands.cpp) and the settings dialog (settings_commands.cpp)
    // `VolumeLibraryReady` is true when the sound server's mixer answers (its
    // program-stream volume is then the "QLN" target).
    bool VolumeLibraryReady() const { return m_volumeLibraryReady; }
    // The chosen target's output level and the recording level, 0..65535.
    int OutputLevel() const { return m_outputLevel; }
    int InputLevel() const { return m_inputLevel; }
    bool MasterTarget() const { return m_masterTarget; }
    // What starts the desktop's volume control; none: a detached process.
    void setVolumeControlLauncher(class ProgramLauncher* launcher) { m_launcher = launcher; }
    // The volume buttons held down and let go (`VolPlusButtonMouseDown` ...):
    // a step every 55 ms while held, the first 55 ms after the press.
    void volumeButtonDown(bool up);
    void volumeButtonUp(bool up);
    // One volume step (`HKVolUpHotKey`, `HKVolDownHotKey`).
    void volumeStep(bool up);
    // "Playback" and "Recording" of the volume menus (`Playback1Click`, `Recording1Click`).
    void openVolumeControl(bool recording);
    // "Settings" (`Settings1Click`): the settings dialog, applied after OK.
    void openSettings();

    // --- positioner, transcription settings (dialog_commands.cpp)
    // "Transcription Playback Settings" (`TranscriptionSettings1Click`): the
    // dialog with the mode on while it is open, its Test playing with the
    // values shown; OK keeps and writes the values, Cancel takes back those
    // the settings hold. The exact time positioner is an
    // ExactTimePositioner on transport() (audio/positioner.h).
    void openTranscriptionSettings();

    // --- print, e-mail, review (output_commands.cpp)
    // "Print" (`Print1Click`, the File item and the skin's button): saves in
    // full, asks for the parts and prints the report of the saved file.
    void print();
    // "Send File by EMail" (`EMailAll1Click`, `EMailAudio1Click`,
    // `EMailText1Click`): the meeting as a whole, its audio or its text.
    void sendByEmail(SendForm form);
    // What the two e-mail menus enable when they open.
    SendMenuState sendMenuState() { return SendMenuEnabling(document()); }
    // "Previous Meeting Review" (`PreviousMeetingReview1Click`): the minutes
    // report of a chosen meeting file; the open meeting is not touched.
    void reviewPreviousMeeting();

    // --- desktop media control (mpris_player.cpp)

    // --- SettingsHost
    void setVolumeHints(const QString& increase, const QString& decrease) override;
    void setHotKeyModifiers(int group, int modifiers) override;
    void enableHotKeyGroup(int group, bool enabled) override;
    void setLoopMenuChecked(bool checked) override;
    void applyMinutesFont(const MinutesFont& font) override;
    void setExitButtonsHint(bool noTray) override;
    QPoint windowPosition() const override { return m_window.position; }
    void updateRecentFiles() override;

    // --- DocumentHost
    void stopAutosave() override { emit autosaveEnabled(false); }
    void restartAutosave() override { emit autosaveEnabled(true); }
    void setBusy(bool busy) override;
    void documentError(const DocumentError& error) override;

    // --- state the window reads
    bool isPlaying() const { return m_transport && m_transport->Playing; }
    bool isRecording() const { return m_transport && m_transport->Recording; }
    QString tickerHint() const { return m_tickerHint; }
    QString counterHint() const { return m_counterHint; }

signals:
    // Message 1027 of a second start: bring the window up.
    void showWindowRequested();
    void autosaveEnabled(bool on);
    void busyChanged(bool busy);
    void windowSettingsChanged();

private:
    // Offers to recover the working files a crashed session left; the meeting
    // file they went into, or empty.
    QString offerRecovery();
    // After a meeting was opened, made or closed: the transport at rest there.
    void meetingChanged();
    bool fileCommandsAllowed() const;
    bool exchangeAllowed() const;
    void compressionFinished(const CompressionResult& result);
    // Ends a take (storing it) and a playback at once.
    void stopTransport();
    // What the window shows of the open meeting as the document has it: the
    // ticker, the counters, the hints and the section menu items.
    void showDocumentState();
    void showErrors(const DocumentErrors& errors);
    void clearLevelDisplay();
    // The save question: stops a take and asks to save a modified meeting;
    // false when the user chose Cancel.
    bool askToSave();
    void createMeeting(std::optional<NewMeetingFormat> format);
    void openFile(const QString& path);
    // Save: false when refused, when it failed or needed a name the user did not give.
    bool saveCurrent();
    bool saveUnder(const QString& name);
    // Tells what a save did; offers Export after a failure.
    bool finishSave(const SaveResult& result);
    // Whether the section commands may change the table now.
    bool sectionEditAllowed() const;
    // `DeleteCurrentSection`: asks, deletes and shows the new current section.
    void deleteCurrentSection();
    // Puts the user's name into section n (`WriteSectionName`).
    void writeSectionName(int n, const QString& name);
    // After the table changed: the current section, or the empty meeting.
    void showSectionsChanged();
    // The rebuild behind the Rearrange dialog's OK.
    bool rebuildCassette(const std::vector<RebuildEntry>& entries);

    // --- keys and global hot keys (shortcut_commands.cpp)
    void registerHotKeyGroup(int group);
    void unregisterHotKeyGroup(int group);
    // One rewind or forward step of a hot key, as one tick of the held button.
    void hotKeyStep(bool forward);
    void hotKeySpeed(bool faster);
    void startHKTimer();
    // The shift state each group is registered with (-1: not registered).
    int m_registeredShift[2] = {-1, -1};
    bool m_refused[kHotKeyCount] = {};
    bool m_disabledForGood = false;
    bool m_hotKeyReceiverConnected = false;
    std::unique_ptr<ProgramTimer> m_hkTimer;  // HKTimer
    // The hot keys follow the settings as they are loaded and changed.
    QMetaObject::Connection m_hotKeySettingsLink =
        connect(this, &Controller::windowSettingsChanged, this, &Controller::ApplyHotKeySettings);

    // --- volume (volume_commands.cpp) and the settings dialog (settings_commands.cpp)
    friend class ControllerSettingsSession;
    // `MixerControlChange`: the levels read again; a level that cannot be
    // read keeps the old one.
    void MixerControlChange();
    void volumeTimerTick();
    // The level of the chosen target; -1 when it cannot be read.
    int readOutputLevel() const;
    // The target switch of the settings dialog.
    void switchVolumeTarget(bool master);
    void setInputLevel(int level);
    Prompts::SettingsChoice currentSettingsChoice();
    void applySettingsChoice(const Prompts::SettingsChoice& choice);
    // The start of the volume control: the mixer's levels and notifications.
    // Runs from the constructor, before the settings are loaded, so that they
    // know the word for "VolumeType".
    void setUpVolume();

    std::unique_ptr<ProgramTimer> m_volumeTimer;  // Timer1's volume part
    class ProgramLauncher* m_launcher = nullptr;
    bool m_volumeLibraryReady = false;
    bool m_masterTarget = false;
    int m_outputLevel = 0;
    int m_inputLevel = -1;
    int m_volumeHeld = 0;                                   // +1 the plus button, -1 the minus button
    Prompts::SettingsSession* m_settingsSession = nullptr;  // while the dialog is open

    // --- positioner, transcription settings (dialog_commands.cpp)

    // --- print, e-mail, review (output_commands.cpp)
    // Whether the output commands may run; shows why not (playing, recording).
    bool outputAllowed(int playingMessage, int recordingMessage);
    // The attachment of one send, handed to the mail program.
    void composeMail(const QString& attachment);

    // --- desktop media control (mpris_player.cpp)

    ControllerOptions m_options;
    TransportView m_view;
    std::unique_ptr<ProgramCore> m_core;
    std::unique_ptr<Transport> m_transport;
    WindowSettings m_window;
    QString m_tickerHint, m_counterHint;
    int m_shownMeeting = -1;  // the document's meetingSerial() last shown
    QString m_recovered;      // the meeting file a recovery at start made
    bool m_keepWorkingFiles = false;
    bool m_editorOpen = false;
    std::unique_ptr<CassetteCompression> m_compression;
    // What the export dialog chose last, offered again.
    AudioFileType m_exportType = AudioFileType::Wav;
    double m_exportOggQuality = 3.0;
};

}  // namespace quillon
