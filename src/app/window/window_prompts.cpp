/*
 * Shows the dialogs the controller asks for, on behalf of the main window: file choosers, message
 * boxes, section list and naming, rearranging, compression, export, settings, transcription,
 * printing and review. Modal dialogs are run through around(...), and the message boxes call the
 * attached aroundDialog hook themselves, with true before and false after. attach supplies the
 * parent widget and that hook, and setExchangeContext supplies the settings store, the current
 * folder and the message lookup. Texts come from language sections read through m_section. Where
 * the controller asks in a dialog's English words, the section's words are put in their place.
 * Jobs on the main thread report to one reused RepaintingProgress.
 */
#include "app/window/window_prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>

#include "app/window/main_window_texts.h"
#include "platform/message_table.h"

#include "app/settings.h"
#include "platform/settings_store.h"
#include "ui/audio_editor_window.h"
#include "ui/cassette_dialog.h"
#include "ui/compress_dialog.h"
#include "ui/exchange_options.h"
#include "ui/export_dialog.h"
#include "ui/mp3_format_dialog.h"
#include "ui/print_dialog.h"
#include "ui/progress_window.h"
#include "ui/rearrange_dialog.h"
#include "ui/review_window.h"
#include "ui/section_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/transcription_settings_dialog.h"

namespace quillon {

namespace {

// The save-error dialog's caption and button; the "Save" section replaces them.
const QString kSaveErrorCaption = QStringLiteral("Error saving file!");
const QString kSaveErrorExport = QStringLiteral("Export");
constexpr int kSaveSectionLines = 9;

// The progress window of a job that runs on the main thread: while the job
// works, the windows repaint now and then (input waits; the program is Busy).
class RepaintingProgress : public ProgressSink {
public:
    // The window belongs to the main window, which may go first at exit.
    RepaintingProgress(const QStringList& changeSection, QWidget* parent)
        : m_window(new ProgressWindow(changeSection, parent)),
          m_changeSection(changeSection),
          m_parent(parent) {}
    // If the parent has already deleted the window, the QPointer is null and this deletes nothing.
    ~RepaintingProgress() override { delete m_window.data(); }
    // A copy would delete the same window twice.
    RepaintingProgress(const RepaintingProgress&) = delete;
    RepaintingProgress& operator=(const RepaintingProgress&) = delete;

    void begin(int captionIndex, qint64 maximum, const QString& arg) override {
        // Once the parent has deleted the window, each sink call does nothing.
        if (!m_window) return;
        m_window->begin(captionIndex, maximum, arg);
        // The clock starts with the job, so the first repaint comes 40 ms after begin.
        m_clock.start();
    }
    void advance(qint64 position) override {
        if (!m_window) return;
        m_window->advance(position);
        // Pending events are processed at most about every 40 ms, with user input left queued, so
        // windows repaint during the job while clicks and keys wait.
        if (m_clock.elapsed() >= 40) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_clock.restart();
        }
    }
    void end() override {
        if (m_window) m_window->end();
    }
    // New captions (a language file replaced) take a new window, but never
    // under a job that still shows the old one.
    void setChangeSection(const QStringList& changeSection) {
        // If the captions are the same, or a window is still showing, the old window stays and the
        // new captions are not recorded, so a later call tries again.
        if (changeSection == m_changeSection || (m_window && m_window->isVisible())) return;
        delete m_window.data();
        m_window = new ProgressWindow(changeSection, m_parent);
        m_changeSection = changeSection;
    }

private:
    // This becomes null when the parent deletes the window, which the null checks above rely on.
    QPointer<ProgressWindow> m_window;
    QStringList m_changeSection;
    // If the parent has gone, a replacement window is created with no parent instead of a dangling
    // one.
    QPointer<QWidget> m_parent;
    // This measures the time since the last event processing in advance.
    QElapsedTimer m_clock;
};

}  // namespace

WindowPrompts::WindowPrompts() {
    // The hooks call m_around through `this` when they run, so they use whatever hook attach has
    // set by then.
    m_boxes.setHooks([this] { m_around(true); }, [this] { m_around(false); });
}

void WindowPrompts::attach(QWidget* parent, std::function<void(bool before)> aroundDialog) {
    m_parent = parent;
    m_boxes.setParent(parent);
    // An empty hook is replaced by a no-op, so the message-box hooks never call an empty
    // std::function.
    m_around = aroundDialog ? std::move(aroundDialog) : [](bool) {};
}

MsgResult WindowPrompts::show(const MessageBoxRequest& request) {
    return m_boxes.show(request);
}

std::optional<QString> WindowPrompts::openFileName(const QString& folder) {
    const MainWindowTexts texts = MainWindowTexts::Read(m_section, false);
    const QString file = around([&] {
        return QFileDialog::getOpenFileName(m_parent, texts.openTitle, folder, texts.meetingFileFilter());
    });
    // An empty name means the chooser was cancelled.
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<QString> WindowPrompts::saveFileName(const QString& suggested) {
    // The controller asks before replacing a file itself.
    const MainWindowTexts texts = MainWindowTexts::Read(m_section, false);
    const QString file = around([&] {
        return QFileDialog::getSaveFileName(m_parent, texts.saveTitle, suggested, texts.meetingFileFilter(),
                                            nullptr, QFileDialog::DontConfirmOverwrite);
    });
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<NewMeetingFormat> WindowPrompts::newMeetingFormat(const NewMeetingFormat& current) {
    CassetteDialog dialog(current, m_section(QStringLiteral("Cassette")), buttons(), m_parent);
    // Anything but Accepted, including closing the window, yields no format.
    if (around([&] { return dialog.exec(); }) != QDialog::Accepted) return std::nullopt;
    return dialog.format();
}

bool WindowPrompts::saveError(const QString& text) {
    // The text comes from the controller in the section's words; the
    // caption and the Export button are the dialog's own, Close the common one.
    const QStringList lines = m_section(QStringLiteral("Save"));
    // A short or missing "Save" section falls back to the built-in English caption and button.
    const bool translated = lines.size() >= kSaveSectionLines;
    QMessageBox box(m_parent);
    box.setWindowTitle(translated ? lines[0] : kSaveErrorCaption);
    box.setIcon(QMessageBox::Critical);
    // Windows line breaks in the controller's text are turned into single newlines for the box.
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QPushButton* exportButton =
        box.addButton(translated ? lines[8] : kSaveErrorExport, QMessageBox::AcceptRole);
    QPushButton* closeButton = box.addButton(buttons().close, QMessageBox::RejectRole);
    // Export closes the meeting and cannot be undone: Close is the default.
    box.setDefaultButton(closeButton);
    box.setEscapeButton(closeButton);
    around([&] { return box.exec(); });
    // The result is true only for Export; Close, Escape or closing the box all give false.
    return box.clickedButton() == exportButton;
}

std::optional<int> WindowPrompts::chooseSection(SectionListSession& list, int selectedRow) {
    SectionListDialog dialog(SectionListTexts::FromSection(m_section(QStringLiteral("Sections"))), m_parent);
    dialog.setLines(list.lines());
    dialog.setCurrentRow(selectedRow);
    dialog.setDeleteHandler([&](int row) {
        // When the session refuses the delete, the whole dialog is rejected instead of showing the
        // list again.
        if (!list.deleteRow(row)) {
            dialog.reject();
            return;
        }
        // After each delete or rename the lines are read again from the session, so row numbers
        // match its current list.
        dialog.setLines(list.lines());
    });
    dialog.setRenameHandler([&](int row) {
        list.renameRow(row);
        dialog.setLines(list.lines());
    });
    around([&] { return dialog.exec(); });
    // A negative choice means nothing was picked.
    if (dialog.choice() < 0) return std::nullopt;
    return dialog.choice();
}

QString WindowPrompts::sectionName(const NameQuestion& question) {
    const SectionNameTexts texts = SectionNameTexts::FromSection(m_section(QStringLiteral("Name")));
    SectionNameDialog dialog(texts, buttons(), m_parent);
    // The controller asks in the dialog's English words; the section's replace them.
    const SectionNameTexts english;
    // The prefix is the English section prompt up to "%1". A question starting with it has its
    // remainder put into the section's own prompt: for an English prompt "X %1", the question "X
    // 3" becomes the translated prompt filled with "3". If the prompt has no "%1", left(-1)
    // returns the whole string.
    const QString sectionPrefix =
        english.sectionPrompt.left(english.sectionPrompt.indexOf(QLatin1String("%1")));
    // The caption is translated only when it equals the English default; any other caption is
    // shown as given.
    dialog.setWindowTitle(question.caption == english.caption ? texts.caption : question.caption);
    if (question.prompt.startsWith(sectionPrefix))
        dialog.setPrompt(FillPlaceholder(texts.sectionPrompt, question.prompt.mid(sectionPrefix.size())));
    else if (question.prompt == english.prompt)
        dialog.setPrompt(texts.prompt);
    else
        dialog.setPrompt(question.prompt);
    dialog.setName(question.text);
    around([&] { return dialog.exec(); });
    // The name is returned however the dialog was closed; this method does not report a cancel
    // separately.
    return dialog.name();
}

void WindowPrompts::rearrangeSections(const RearrangeQuestion& question, const RebuildRequest& rebuild) {
    RearrangeDialog dialog(m_boxes, m_section(QStringLiteral("Rearrange")), buttons(), m_parent);
    dialog.setNameTexts(SectionNameTexts::FromSection(m_section(QStringLiteral("Name"))));
    RearrangeList& list = dialog.list();
    list.setMessageCaption(m_message(0));
    list.setColourPrefixes(question.c1, question.c2);
    // A zero value leaves the list's own Ogg setting untouched.
    if (question.oggSeconds) list.setOggSeconds(question.oggSeconds);
    // If the list cannot be filled, the dialog is never shown and the rebuild is not set.
    if (!dialog.fill(question.sections, question.compressed, question.bytesPerSecond)) return;
    dialog.setRebuild(rebuild);
    around([&] { return dialog.exec(); });
}

void WindowPrompts::audioEditor(AudioEditorHost& host) {
    AudioEditorWindow editor(host, m_settings, m_section(QStringLiteral("Audio Editor")),
                             m_section(QStringLiteral("Double Click")),
                             AudioEditorWindow::DefaultPicturePath(), m_parent);
    // A refused picture is reported before the editor opens; the editor still opens afterwards.
    if (editor.pictureRefused())
        m_boxes.show(
            {m_message(0), editor.texts().tgaRefused, MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
    around([&] { return editor.exec(); });
}

bool WindowPrompts::rearrangeLowDisk() {
    RearrangeSaveErrorDialog dialog(m_section(QStringLiteral("Rearrange Save")), m_parent);
    // The result is true only when the user picks a custom temporary folder; any other choice
    // gives false.
    return around([&] { return dialog.ask(); }) == RearrangeSaveErrorDialog::Choice::CustomTempFolder;
}

std::optional<QString> WindowPrompts::chooseFolder(const QString& caption, const QString& start) {
    // The custom temporary folder is asked for in the main window's words ("Temp").
    const MainWindowTexts english;
    // Only the English custom-folder caption is swapped for the translated one; other captions
    // pass through unchanged.
    const QString title =
        caption == english.customFolder ? MainWindowTexts::Read(m_section, false).customFolder : caption;
    const QString folder = around([&] { return QFileDialog::getExistingDirectory(m_parent, title, start); });
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

void WindowPrompts::setExchangeContext(SettingsStore* settings, std::function<QString()> currentFolder,
                                       std::function<QString(int)> message) {
    m_settings = settings;
    // An empty function leaves the previous one in place, so the settings store can be changed
    // alone.
    if (currentFolder) m_currentFolder = std::move(currentFolder);
    if (message) m_message = std::move(message);
}

std::optional<CompressAnswer> WindowPrompts::chooseCompression(const CompressQuestion& question) {
    // The caption message depends on whether the audio is already compressed.
    CompressDialog dialog(m_message(question.compressed ? 82 : 83), question.sampleRate, question.compressed,
                          question.defaultQuality, m_section(QStringLiteral("Compress")), buttons(),
                          m_parent);
    if (around([&] { return dialog.exec(); }) != QDialog::Accepted) return std::nullopt;
    return CompressAnswer{dialog.selectedRate(), dialog.quality()};
}

std::optional<ExportRequest> WindowPrompts::chooseExport(const ExportQuestion& question) {
    // No export is offered until setExchangeContext has supplied a settings store.
    if (!m_settings) return std::nullopt;
    ExportDialogSetup setup;
    setup.hasText = question.hasText;
    setup.hasAudio = question.hasAudio;
    setup.sectionCount = question.sections;
    setup.compressed = question.compressed;
    setup.sampleRate = question.sampleRate;
    setup.channels = question.channels;
    setup.bits = question.bits;
    setup.fileType = TypeCode(question.type);
    setup.oggQuality = question.oggQuality;
    setup.currentFolder = m_currentFolder();
    setup.languageSection = m_section(QStringLiteral("Export"));
    setup.buttons = buttons();
    ExportDialog dialog(setup, *m_settings, m_parent);
    // The whole sequence, including any follow-up file chooser, runs inside one around call, so
    // the hook brackets all of it.
    const bool accepted = around([&] {
        if (dialog.exec() != QDialog::Accepted) return false;
        // A target left empty is chosen now; cancelling that chooser ends the export.
        ExportChoice c = dialog.choice();
        // Each missing target that is wanted needs its chooser to succeed; a cancel in either ends
        // the export with no request.
        if (c.text && c.textFile.isEmpty() && !dialog.chooseTextFile()) return false;
        if (c.audio && c.audioFile.isEmpty() && !dialog.chooseAudioFile()) return false;
        return true;
    });
    if (!accepted) return std::nullopt;
    // The choice is read again because the file names picked by the choosers must be used.
    const ExportChoice c = dialog.choice();
    ExportRequest request;
    request.text = c.text;
    request.textFile = c.textFile;
    request.audio = c.audio;
    request.audioFile = c.audioFile;
    // Any type other than "MP3" or "OGG", including an empty one, becomes WAV.
    request.type = c.type == u"MP3"   ? AudioFileType::Mp3
                   : c.type == u"OGG" ? AudioFileType::Ogg
                                      : AudioFileType::Wav;
    // "ALL" maps to Separate, "CST" maps to AllInOne, and any other range maps to Section.
    request.range = c.range == u"ALL"   ? ExportRange::Separate
                    : c.range == u"CST" ? ExportRange::AllInOne
                                        : ExportRange::Section;
    request.sampleRate = c.rate;
    request.channels = c.channels;
    request.bits = c.bits;
    request.oggQuality = c.oggQuality;
    return request;
}

std::optional<Mp3Format> WindowPrompts::chooseMp3Format(const std::vector<Mp3Format>& choices,
                                                        int preselected) {
    QStringList texts;
    for (const Mp3Format& f : choices) texts << f.text();
    Mp3FormatDialog dialog(texts, preselected, buttons(), m_parent);
    if (around([&] { return dialog.exec(); }) != QDialog::Accepted) return std::nullopt;
    const int chosen = dialog.selectedIndex();
    // An accepted dialog with an index outside the list still yields no format.
    if (chosen < 0 || chosen >= int(choices.size())) return std::nullopt;
    return choices[std::size_t(chosen)];
}

std::optional<QString> WindowPrompts::importFileName(const QString& folder, bool compressed) {
    // The folder argument is used only while no import folder is remembered; after that, each
    // import starts where the last imported file was.
    if (m_importFolder.isEmpty()) m_importFolder = folder;
    const MainWindowTexts texts = MainWindowTexts::Read(m_section, false);
    const QString file = around([&] {
        return QFileDialog::getOpenFileName(m_parent, texts.importTitle, m_importFolder,
                                            QtFileFilter(texts.importFilter(compressed)));
    });
    if (file.isEmpty()) return std::nullopt;
    m_importFolder = QFileInfo(file).absolutePath();
    return file;
}

ProgressSink* WindowPrompts::progress() {
    const QStringList change = m_section(QStringLiteral("Change"));
    // One progress sink is created on first use and reused; each call passes the current "Change"
    // captions on to it.
    if (!m_progress)
        m_progress = std::make_unique<RepaintingProgress>(change, m_parent);
    else
        static_cast<RepaintingProgress*>(m_progress.get())->setChangeSection(change);
    return m_progress.get();
}

// ---------------------------------------------------------------------------
// Keys and global hot keys

// ---------------------------------------------------------------------------
// Volume and the settings dialog

namespace {

// The dialog's controls that act at once, passed on to the controller.
class SettingsSessionHost : public SettingsDialogHost {
public:
    // Every call is forwarded unchanged to the session, so the dialog's live controls act while it
    // is still open.
    explicit SettingsSessionHost(Prompts::SettingsSession& session) : m_session(session) {}
    bool volumeLibraryReady() const override { return m_session.volumeLibraryReady(); }
    int inputLevel() override { return m_session.inputLevel(); }
    void setInputLevel(int level) override { m_session.setInputLevel(level); }
    void setMasterTarget(bool master, const QString& increaseHint, const QString& decreaseHint) override {
        m_session.setMasterTarget(master, increaseHint, decreaseHint);
    }
    void setAutoRun(bool on) override { m_session.setAutoRun(on); }
    void setMouseWheelStep(int step) override { m_session.setMouseWheelStep(step); }
    void setLogo(const QString& logo) override { m_session.setLogo(logo); }
    QString outputDeviceName() override { return m_session.outputDeviceName(); }
    QString inputDeviceName() override { return m_session.inputDeviceName(); }
    void openVolumeControl(bool recording) override { m_session.openVolumeControl(recording); }

private:
    Prompts::SettingsSession& m_session;
};

// dialogValues and settingsChoice copy the same fields in opposite directions, packing the five
// font fields into v.font. A field added to one must be added to the other, or its edits are lost
// on the round trip.
SettingsValues dialogValues(const Prompts::SettingsChoice& c) {
    SettingsValues v;
    v.showOnStart = c.showOnStart;
    v.autoRun = c.autoRun;
    v.packCassette = c.packCassette;
    v.noTray = c.noTray;
    v.micSense = c.micSense;
    v.mouseWheelStep = c.mouseWheelStep;
    v.logo = c.logo;
    v.userURL = c.userURL;
    v.masterTarget = c.masterTarget;
    v.autoRewindOnStop = c.autoRewindOnStop;
    v.instantRewindInterval = c.instantRewindInterval;
    v.font = {c.fontName, c.fontSize, c.fontCharset, c.fontColor, c.fontStyle};
    v.tempFolderMode = c.tempFolderMode;
    v.customTempFolder = c.customTempFolder;
    v.priority = c.priority;
    return v;
}

Prompts::SettingsChoice settingsChoice(const SettingsValues& v) {
    Prompts::SettingsChoice c;
    c.showOnStart = v.showOnStart;
    c.autoRun = v.autoRun;
    c.packCassette = v.packCassette;
    c.noTray = v.noTray;
    c.micSense = v.micSense;
    c.mouseWheelStep = v.mouseWheelStep;
    c.logo = v.logo;
    c.userURL = v.userURL;
    c.masterTarget = v.masterTarget;
    c.autoRewindOnStop = v.autoRewindOnStop;
    c.instantRewindInterval = v.instantRewindInterval;
    c.fontName = v.font.name;
    c.fontSize = v.font.size;
    c.fontCharset = v.font.charset;
    c.fontColor = v.font.color;
    c.fontStyle = v.font.style;
    c.tempFolderMode = v.tempFolderMode;
    c.customTempFolder = v.customTempFolder;
    c.priority = v.priority;
    return c;
}

}  // namespace

std::optional<Prompts::SettingsChoice> WindowPrompts::editSettings(const SettingsChoice& current,
                                                                   SettingsSession& session) {
    SettingsDialogSetup setup;
    setup.settingsSection = languageSection(QStringLiteral("Settings"));
    setup.vistaSection = languageSection(QStringLiteral("Vista"));
    setup.buttons = buttons();
    // The product name is replaced only when the first message is not empty.
    if (const QString product = m_message(0); !product.isEmpty()) setup.productName = product;
    const QStringList temp = languageSection(QStringLiteral("Temp"));
    // Only the first line of the "Temp" section is used, as the caption for choosing a custom
    // folder.
    if (!temp.isEmpty()) setup.customFolderCaption = temp[0];
    setup.defaultUserURL = kDefaultUserURL;
    SettingsSessionHost host(session);
    SettingsDialog dialog(setup, dialogValues(current), host, m_parent);
    // A level another program sets moves the slider while the dialog is open.
    session.inputLevelChanged = [&dialog](int level) { dialog.showInputLevel(level); };
    const int result = around([&] { return dialog.exec(); });
    session.inputLevelChanged = nullptr;
    // Rejecting the dialog yields no choice; any changes the live controls made through the host
    // have already gone to the session.
    if (result != QDialog::Accepted) return std::nullopt;
    return settingsChoice(dialog.values());
}

// ---------------------------------------------------------------------------
// Positioner, transcription settings, about

std::optional<Prompts::TranscriptionValues> WindowPrompts::transcriptionSettings(
    TranscriptionSession& session) {
    TranscriptionSettingsDialog dialog(languageSection(QStringLiteral("Transcription")), buttons(), m_parent);
    const TranscriptionValues start = session.values();
    // The dialog starts from the session's current values.
    dialog.setValues(start.length, start.pause, start.rewind);
    dialog.setTestHandler([&session](int length, int pause, double rewind) {
        return session.test({length, pause, rewind});
    });
    dialog.setStopHandler([&session] { session.stop(); });
    // While the dialog runs, the session can stop the dialog's test; the callback is cleared after
    // exec because it refers to the local dialog.
    session.stopped = [&dialog] { dialog.stop(); };
    const int result = around([&] { return dialog.exec(); });
    session.stopped = nullptr;
    if (result != QDialog::Accepted) return std::nullopt;
    return TranscriptionValues{dialog.length(), dialog.pause(), dialog.rewind()};
}

// ---------------------------------------------------------------------------
// Print, e-mail, review

PrintDialog& WindowPrompts::printDialog() {
    // The print dialog is created once and kept, so the printer set-up chosen in it lasts between
    // calls; the language is applied again each time.
    if (!m_printDialog) {
        m_printDialog = new PrintDialog(m_parent);
        m_printDialog->setPrinterSetup([this] {
            // `Button1Click`: the printer set-up, which needs a printer.
            if (!PrinterInstalled()) {
                m_boxes.show({m_message(0), m_message(130), MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
                return;
            }
            // The set-up edits the print dialog's own printer, which printMinutes prints through
            // later.
            QPrintDialog setup(&m_printDialog->printer(), m_printDialog);
            setup.exec();
        });
    }
    m_printDialog->applyLanguage(m_section(QStringLiteral("Print")), buttons());
    return *m_printDialog;
}

std::optional<ReportParts> WindowPrompts::choosePrintParts(const QString& caption) {
    PrintDialog& dialog = printDialog();
    return around([&] { return dialog.choose(caption); });
}

bool WindowPrompts::printMinutes(const QString& meetingFile, const ReportParts& parts,
                                 const MessageTable& messages) {
    // With no printer installed, this returns false before the cursor is changed and before any
    // printing.
    if (!PrinterInstalled()) return false;
    // The wait cursor covers the whole synchronous report and is restored only after it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PrintMinutesReport(meetingFile, parts, messages, printDialog().printer());
    QApplication::restoreOverrideCursor();
    return true;
}

void WindowPrompts::reviewMinutes(const QString& meetingFile, const MessageTable& messages) {
    // The review window is created on first use and kept; its language is refreshed on every call.
    if (!m_review) m_review = new ReviewWindow(m_parent);
    m_review->applyLanguage(m_section(QStringLiteral("Review")));
    around([&] { m_review->review(meetingFile, messages); });
}

}  // namespace quillon
