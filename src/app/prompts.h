// Everything the program asks the user goes through here: message boxes
// with the message table's texts (the MessageService part), the save
// question and the save-error choice, file names, the new meeting's format
// and the section to go to. The window answers with dialogs, tests with a
// script, qlntool with the defaults.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "codec/mp3.h"
#include "document/meeting_document.h"
#include "editing/audio_editor_model.h"
#include "editing/section_entries.h"
#include "exchange/export_job.h"
#include "exchange/minutes_report.h"
#include "platform/message_service.h"
#include "platform/progress.h"

namespace quillon {

// What the compress dialog starts from and what it answers.
struct CompressQuestion {
    bool compressed = false;  // the cassette is compressed: the dialog decompresses
    int sampleRate = 44100;   // the cassette's
    int defaultQuality = 3;
};
struct CompressAnswer {
    int sampleRate = 44100;
    int quality = 3;
};

// What the export dialog starts from.
struct ExportQuestion {
    bool hasText = false;
    bool hasAudio = false;
    int sections = 0;
    bool compressed = false;
    int sampleRate = 44100;
    int channels = 1;
    int bits = 8;
    AudioFileType type = AudioFileType::Wav;  // the type chosen last
    double oggQuality = 3.0;
};

// The name dialog: caption, prompt and the edit's starting text.
struct NameQuestion {
    QString caption, prompt, text;
};

// The section list while its window is open: its lines, and the list's own
// commands on a row, which change the meeting and the lines.
class SectionListSession {
public:
    virtual ~SectionListSession() = default;
    virtual QStringList lines() const = 0;
    // "Delete Section": false when no section is left and the list closes.
    virtual bool deleteRow(int row) = 0;
    // "Edit Section Name".
    virtual void renameRow(int row) = 0;
};

// What the Rearrange Sections dialog starts from.
struct RearrangeQuestion {
    std::vector<SectionInfo> sections;
    bool compressed = false;
    int bytesPerSecond = 0;  // uncompressed: for the merged durations
    QString c1, c2;          // the ticker colour prefixes of a merged entry's name text
    // Exact seconds of a compressed section's file, by number.
    std::function<double(int)> oggSeconds;
};
// Runs the rebuild for the dialog's OK: true when done and the dialog closes.
using RebuildRequest = std::function<bool(const std::vector<RebuildEntry>&)>;

class Prompts : public MessageService {
public:
    // A meeting file to open; nothing when cancelled.
    virtual std::optional<QString> openFileName(const QString& folder) = 0;
    // A name to save under, starting at suggested; nothing when cancelled.
    virtual std::optional<QString> saveFileName(const QString& suggested) = 0;
    // The format of a new meeting, starting at current; nothing when cancelled.
    virtual std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat& current) = 0;
    // The save-error dialog with its text; true when the user chose Export.
    virtual bool saveError(const QString& text) = 0;
    // The section list (Go To Section) with selectedRow selected: the row
    // chosen, nothing when closed.
    virtual std::optional<int> chooseSection(SectionListSession& list, int selectedRow) = 0;
    // The name dialog: the edit's text when it closed (empty after Cancel).
    virtual QString sectionName(const NameQuestion& question) { return question.text; }
    // The Rearrange Sections dialog; OK calls rebuild.
    virtual void rearrangeSections(const RearrangeQuestion&, const RebuildRequest&) {}
    // The audio editor on the current section, until it closes.
    virtual void audioEditor(AudioEditorHost& /*host*/) {}
    // The low-disk dialog of a rebuild: true for "Custom Temp Folder".
    virtual bool rearrangeLowDisk() { return false; }
    // A folder, starting at start; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& /*caption*/, const QString& /*start*/) {
        return std::nullopt;
    }
    // The compress dialog; nothing when cancelled.
    virtual std::optional<CompressAnswer> chooseCompression(const CompressQuestion&) { return std::nullopt; }
    // The export dialog with its file choosers; nothing when cancelled.
    virtual std::optional<ExportRequest> chooseExport(const ExportQuestion&) { return std::nullopt; }
    // The MP3 format among choices, starting at preselected; nothing when cancelled.
    virtual std::optional<Mp3Format> chooseMp3Format(const std::vector<Mp3Format>& choices, int preselected) {
        if (preselected < 0 || preselected >= int(choices.size())) return std::nullopt;
        return choices[std::size_t(preselected)];
    }
    // An audio file to import, with the filter for the cassette's kind.
    virtual std::optional<QString> importFileName(const QString& /*folder*/, bool /*compressed*/) {
        return std::nullopt;
    }
    // The progress window of long jobs; none shows nothing.
    virtual ProgressSink* progress() { return nullptr; }

    // --- keys and global hot keys

    // --- volume and the settings dialog
    // What the settings dialog shows and hands back after OK (settings names).
    struct SettingsChoice {
        bool showOnStart = true;  // OpenKDForm
        bool autoRun = true;
        bool packCassette = true;
        bool noTray = false;
        int micSense = 1;
        int mouseWheelStep = 10;
        QString logo;  // a picture file, or "Orvex" for the skin's own
        QString userURL;
        bool masterTarget = false;
        bool autoRewindOnStop = true;
        int instantRewindInterval = 3;
        // DefaultFont.*: the style as the setting writes it ("Normal", "Bold, Italic").
        QString fontName = QStringLiteral("Arial");
        int fontSize = 8;
        int fontCharset = 255;
        int fontColor = 0;
        QString fontStyle = QStringLiteral("Normal");
        int tempFolderMode = 1;  // 0 the meeting's folder, 1 the system's, 2 the custom one
        QString customTempFolder;
        int priority = 2;  // 0 normal, 1 high, 2 realtime
    };

    // The controls of the settings dialog that act at once, even when the dialog
    // is cancelled afterwards, and what the dialog shows of the volume.
    class SettingsSession {
    public:
        virtual ~SettingsSession() = default;
        // The sound server's mixer is reachable (`VolumeLibraryReady`).
        virtual bool volumeLibraryReady() const = 0;
        // The recording level 0..65535, -1 when it cannot be read.
        virtual int inputLevel() = 0;
        // `MicVolSlider` moved by the user.
        virtual void setInputLevel(int level) = 0;
        // `MasterVolumeRB` / `WaveVolumeRB`, with the dialog's hints for the buttons.
        virtual void setMasterTarget(bool master, const QString& increaseHint,
                                     const QString& decreaseHint) = 0;
        virtual void setAutoRun(bool on) = 0;
        virtual void setMouseWheelStep(int step) = 0;
        // The logo file chosen with Browse.
        virtual void setLogo(const QString& logo) = 0;
        virtual QString outputDeviceName() = 0;
        virtual QString inputDeviceName() = 0;
        // The "..." buttons: the desktop's volume control.
        virtual void openVolumeControl(bool recording) = 0;
        // Called with the recording level when another program changed it.
        std::function<void(int)> inputLevelChanged;
    };

    // The settings dialog (`TKDSettingsForm`) starting at current; what it
    // holds after OK, nothing after Cancel. Its controls that act at once go
    // to session while it is open.
    virtual std::optional<SettingsChoice> editSettings(const SettingsChoice& /*current*/,
                                                       SettingsSession& /*session*/) {
        return std::nullopt;
    }

    // --- positioner, transcription settings, about
    // The values of the transcription settings dialog, in seconds.
    struct TranscriptionValues {
        int length = 5;       // TranscriptionLength, 1..99
        int pause = 12;       // TranscriptionPause, 1..99
        double rewind = 1.0;  // TranscriptionRewind, 0..9.9
    };
    // What the transcription settings dialog does while it is open.
    class TranscriptionSession {
    public:
        virtual ~TranscriptionSession() = default;
        // What the dialog starts with.
        virtual TranscriptionValues values() const = 0;
        // "Test": the values go to the transport without being saved; a
        // running playback stops, otherwise one starts in transcription mode.
        // True when a playback runs now (Test stays down).
        virtual bool test(const TranscriptionValues& values) = 0;
        // "Stop": a running playback stops.
        virtual void stop() = 0;
        // Set by the dialog: its Stop, run whenever a playback cannot start
        // or ends while the dialog is open, so that Test pops up again.
        std::function<void()> stopped;
    };
    // The transcription settings dialog until it closes: the values after
    // OK, nothing after Cancel.
    virtual std::optional<TranscriptionValues> transcriptionSettings(TranscriptionSession& /*session*/) {
        return std::nullopt;
    }

    // --- print, e-mail, review
    // The print dialog under caption: the parts to include, nothing when it
    // closed without printing.
    virtual std::optional<ReportParts> choosePrintParts(const QString& /*caption*/) { return std::nullopt; }
    // Prints the minutes report of meetingFile; false when no printer is
    // installed (nothing was printed).
    virtual bool printMinutes(const QString& /*meetingFile*/, const ReportParts& /*parts*/,
                              const MessageTable& /*messages*/) {
        return false;
    }
    // The review window with the minutes report of meetingFile, until closed.
    virtual void reviewMinutes(const QString& /*meetingFile*/, const MessageTable& /*messages*/) {}
};

// For the command line: boxes go to stderr and are answered with their
// default button; questions for names are answered with nothing.
class HeadlessPrompts : public Prompts {
public:
    MsgResult show(const MessageBoxRequest& request) override;
    std::optional<QString> openFileName(const QString&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString&) override { return std::nullopt; }
    std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat&) override {
        return std::nullopt;
    }
    bool saveError(const QString&) override { return false; }
    std::optional<int> chooseSection(SectionListSession&, int) override { return std::nullopt; }
    // Everything shown, for the tool's own report.
    const std::vector<MessageBoxRequest>& shown() const { return m_shown; }

private:
    StderrMessageService m_stderr;
    std::vector<MessageBoxRequest> m_shown;
};

}  // namespace quillon
