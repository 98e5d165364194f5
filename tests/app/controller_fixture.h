// A controller on the simulated devices and one manual clock, with scripted
// answers, settings in memory and every folder in a temporary one. Tests
// drive time with advance(); the devices, the transport's timers and the
// posted notifications all follow it.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/controller.h"
#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/recording.h"
#include "audio/transcription.h"
#include "platform/file_system.h"
#include "platform/process_priority.h"
#include "platform/settings_store.h"
#include "sound/audio_mixer.h"
#include "sound/simulated_wave_device.h"
#include "test_support.h"

namespace quillon::test {

// Answers from scripts; boxes are recorded and answered with their default
// button unless an answer is queued.
class ScriptedPrompts : public Prompts {
public:
    MsgResult show(const MessageBoxRequest& request) override {
        shown.push_back(request);
        if (answers.empty()) return request.defaultButton;
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    std::optional<QString> openFileName(const QString&) override { return nextName(openNames); }
    std::optional<QString> saveFileName(const QString&) override { return nextName(saveNames); }
    std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat&) override {
        return next(formats);
    }
    bool saveError(const QString& text) override {
        saveErrors.push_back(text);
        return false;
    }
    std::optional<int> chooseSection(SectionListSession& list, int selectedRow) override {
        listSelections.push_back(selectedRow);
        listLines.push_back(list.lines());
        if (listActions.empty()) return std::nullopt;
        const auto action = listActions.front();
        listActions.pop_front();
        return action(list);
    }
    QString sectionName(const NameQuestion& q) override {
        nameQuestions.push_back(q);
        if (names.empty()) return q.text;
        const QString name = names.front();
        names.pop_front();
        return name;
    }
    void rearrangeSections(const RearrangeQuestion& q, const RebuildRequest& rebuild) override {
        rearrangeQuestions.push_back(q);
        while (!rebuildPlans.empty()) {
            const std::vector<RebuildEntry> plan = rebuildPlans.front();
            rebuildPlans.pop_front();
            rebuildResults.push_back(rebuild(plan));
            if (rebuildResults.back()) break;
        }
    }
    bool rearrangeLowDisk() override {
        ++lowDiskShown;
        return next(lowDiskAnswers).value_or(false);
    }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return nextName(folders); }
    std::optional<CompressAnswer> chooseCompression(const CompressQuestion& q) override {
        compressQuestions.push_back(q);
        return next(compressions);
    }
    std::optional<ExportRequest> chooseExport(const ExportQuestion& q) override {
        exportQuestions.push_back(q);
        return next(exports);
    }
    std::optional<QString> importFileName(const QString&, bool) override { return nextName(importNames); }
    // The settings dialog: what the user does while it is open, given what
    // it shows (none: it is cancelled at once).
    std::optional<SettingsChoice> editSettings(const SettingsChoice& current,
                                               SettingsSession& session) override {
        settingsShown.push_back(current);
        if (!settingsDialog) return std::nullopt;
        return settingsDialog(current, session);
    }
    std::function<std::optional<SettingsChoice>(const SettingsChoice&, SettingsSession&)> settingsDialog;
    std::vector<SettingsChoice> settingsShown;
    // The transcription settings dialog: what the user does while it is open
    // (none: it is cancelled at once).
    std::optional<TranscriptionValues> transcriptionSettings(TranscriptionSession& session) override {
        ++transcriptionDialogs;
        if (!transcriptionDialog) return std::nullopt;
        return transcriptionDialog(session);
    }
    std::function<std::optional<TranscriptionValues>(TranscriptionSession&)> transcriptionDialog;
    int transcriptionDialogs = 0;
    // Print and review: the captions asked, the parts chosen (none left:
    // closed), the files printed (false: no printer) and reviewed.
    std::optional<ReportParts> choosePrintParts(const QString& caption) override {
        printCaptions << caption;
        return next(printParts);
    }
    bool printMinutes(const QString& file, const ReportParts&, const MessageTable&) override {
        printed << file;
        return printerInstalled;
    }
    void reviewMinutes(const QString& file, const MessageTable&) override { reviewed << file; }
    // The audio editor: what the user does while it is open (none: closed at once).
    void audioEditor(AudioEditorHost& host) override {
        if (editor) editor(host);
    }
    std::function<void(AudioEditorHost&)> editor;

    // The progress window: the captions it was shown with, in order.
    struct ProgressWindow : ProgressSink {
        std::vector<int> captions;
        void begin(int caption, qint64, const QString&) override { captions.push_back(caption); }
        void advance(qint64) override {}
        void end() override {}
    } progressWindow;
    ProgressSink* progress() override { return &progressWindow; }

    // Texts of the boxes shown so far.
    QStringList texts() const {
        QStringList out;
        for (const MessageBoxRequest& r : shown) out << r.text;
        return out;
    }

    std::vector<MessageBoxRequest> shown;
    std::deque<MsgResult> answers;
    // Names to answer with, in order; an empty one (or none left) cancels.
    std::deque<QString> openNames, saveNames;
    std::deque<std::optional<NewMeetingFormat>> formats;
    // The section list: what each opening showed, and what the user does
    // there (the row chosen, or nothing), one function per opening.
    std::vector<int> listSelections;
    std::vector<QStringList> listLines;
    std::deque<std::function<std::optional<int>(SectionListSession&)>> listActions;
    // The name dialog: questions asked, and the edit's text to close with
    // (none left: the starting text).
    std::vector<NameQuestion> nameQuestions;
    std::deque<QString> names;
    // Rearrange Sections: the questions, and the plans OK hands over in turn
    // until one rebuild succeeds.
    std::vector<RearrangeQuestion> rearrangeQuestions;
    std::deque<std::vector<RebuildEntry>> rebuildPlans;
    std::vector<bool> rebuildResults;
    int lowDiskShown = 0;
    std::deque<std::optional<bool>> lowDiskAnswers;
    std::deque<QString> folders;
    std::deque<std::optional<CompressAnswer>> compressions;
    std::deque<std::optional<ExportRequest>> exports;
    std::deque<QString> importNames;
    std::vector<CompressQuestion> compressQuestions;
    std::vector<ExportQuestion> exportQuestions;
    QStringList saveErrors;
    QStringList printCaptions, printed, reviewed;
    std::deque<std::optional<ReportParts>> printParts;
    bool printerInstalled = true;

private:
    static std::optional<QString> nextName(std::deque<QString>& queue) {
        if (queue.empty()) return std::nullopt;
        const QString name = queue.front();
        queue.pop_front();
        if (name.isEmpty()) return std::nullopt;
        return name;
    }
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& queue) {
        if (queue.empty()) return std::nullopt;
        std::optional<T> v = queue.front();
        queue.pop_front();
        return v;
    }
};

class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds and starts the controller (settings first, if a test wants some).
    void startController(const QStringList& arguments = {});
    // A new empty meeting of the given format, already started.
    void newMeeting(int rate, int channels, int bits, bool ogg = false, int quality = 3);

    // Moves the clock on in small steps, delivering what the devices post.
    void advance(int ms, int stepMs = 5);
    // Records a take of ms (starting and stopping with the buttons).
    void record(int ms, bool insert = false);

    Transport& transport() { return controller->transport(); }
    Cassette& cassette() { return controller->document().cassette; }
    TransportView& view() { return controller->view(); }
    QString tempFolder() const { return root.path() + QStringLiteral("/temp/"); }
    // The working cassette's audio of section n (uncompressed cassettes).
    QByteArray sectionAudio(int n);
    // What the simulated output played in its sessions, joined.
    QByteArray played() const;

    QTemporaryDir root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ClockTimerFactory timers{clock};
    SimulatedAudioConfig audio;
    MemorySettingsStore store;
    ScriptedPrompts prompts;
    FakeProcessPriority priority;
    FakeVolumes fakeVolumes;
    std::unique_ptr<DesktopIntegration> desktop;
    // The volume mixer the controller starts with (null: none).
    SimulatedMixer volumeMixer;
    AudioMixer* mixer = &volumeMixer;
    MailClient* mail = nullptr;        // sending by e-mail: none refuses it
    GlobalHotKeys* hotKeys = nullptr;  // off-focus hot keys: none
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0));
    qint64 cassetteLimit = 2000LL * 1048576;
    QStringList soundsPlayed;
    std::unique_ptr<Controller> controller;
    // Where the program finds its language file.
    QString programFolder = QStringLiteral(QUILLON_BUILD_DATA_DIR "/");
    // Run by startController once the controller exists, and between the
    // start of settings and language and the start-up meeting (the window's
    // skin goes there).
    std::function<void()> controllerCreated, coreStarted;
    // The devices the controller made, newest last.
    std::vector<SimulatedWaveIn*> inputs;
    std::vector<SimulatedWaveOut*> outputs;
};

// A tone in a WAV file, for the simulated input to hear.
QString WriteToneWav(const QString& path, const WaveFormat& format, double hz, double seconds,
                     double amplitude = 0.5);

}  // namespace quillon::test
