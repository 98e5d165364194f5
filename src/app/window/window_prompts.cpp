#include "app/window/window_prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "platform/settings_store.h"
#include "ui/audio_editor_window.h"
#include "ui/compress_dialog.h"
#include "ui/exchange_options.h"
#include "ui/export_dialog.h"
#include "ui/mp3_format_dialog.h"
#include "ui/progress_window.h"
#include "ui/rearrange_dialog.h"
#include "ui/section_dialogs.h"

namespace quillon {

namespace {

const QString kMeetingFilter = QStringLiteral("Quillon Meeting Files (*.qln)");

// The progress window of a job that runs on the main thread: while the job
// works, the windows repaint now and then (input waits; the program is Busy).
class RepaintingProgress : public ProgressSink {
public:
    // The window belongs to the main window, which may go first at exit.
    explicit RepaintingProgress(QWidget* parent) : m_window(new ProgressWindow(QStringList(), parent)) {}
    ~RepaintingProgress() override { delete m_window.data(); }
    RepaintingProgress(const RepaintingProgress&) = delete;
    RepaintingProgress& operator=(const RepaintingProgress&) = delete;

    void begin(int captionIndex, qint64 maximum, const QString& arg) override {
        if (!m_window) return;
        m_window->begin(captionIndex, maximum, arg);
        m_clock.start();
    }
    void advance(qint64 position) override {
        if (!m_window) return;
        m_window->advance(position);
        if (m_clock.elapsed() >= 40) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_clock.restart();
        }
    }
    void end() override {
        if (m_window) m_window->end();
    }

private:
    QPointer<ProgressWindow> m_window;
    QElapsedTimer m_clock;
};

}  // namespace

WindowPrompts::WindowPrompts() {
    m_boxes.setHooks([this] { m_around(true); }, [this] { m_around(false); });
}

void WindowPrompts::attach(QWidget* parent, std::function<void(bool before)> aroundDialog) {
    m_parent = parent;
    m_boxes.setParent(parent);
    m_around = aroundDialog ? std::move(aroundDialog) : [](bool) {};
}

MsgResult WindowPrompts::show(const MessageBoxRequest& request) {
    return m_boxes.show(request);
}

std::optional<QString> WindowPrompts::openFileName(const QString& folder) {
    const QString file =
        around([&] { return QFileDialog::getOpenFileName(m_parent, QString(), folder, kMeetingFilter); });
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<QString> WindowPrompts::saveFileName(const QString& suggested) {
    // The controller asks before replacing a file itself.
    const QString file = around([&] {
        return QFileDialog::getSaveFileName(m_parent, QString(), suggested, kMeetingFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    });
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<NewMeetingFormat> WindowPrompts::newMeetingFormat(const NewMeetingFormat& current) {
    // The format dialog comes with the dialogs; until then a new meeting
    // keeps the format of the one before.
    return current;
}

bool WindowPrompts::saveError(const QString& text) {
    return m_boxes.show({QString(), text, MsgIcon::Error, MsgButtons::YesNo, MsgResult::No}) ==
           MsgResult::Yes;
}

std::optional<int> WindowPrompts::chooseSection(SectionListSession& list, int selectedRow) {
    SectionListDialog dialog({}, m_parent);
    dialog.setLines(list.lines());
    dialog.setCurrentRow(selectedRow);
    dialog.setDeleteHandler([&](int row) {
        if (!list.deleteRow(row)) {
            dialog.reject();
            return;
        }
        dialog.setLines(list.lines());
    });
    dialog.setRenameHandler([&](int row) {
        list.renameRow(row);
        dialog.setLines(list.lines());
    });
    around([&] { return dialog.exec(); });
    if (dialog.choice() < 0) return std::nullopt;
    return dialog.choice();
}

QString WindowPrompts::sectionName(const NameQuestion& question) {
    SectionNameDialog dialog({}, {}, m_parent);
    dialog.setWindowTitle(question.caption);
    dialog.setPrompt(question.prompt);
    dialog.setName(question.text);
    around([&] { return dialog.exec(); });
    return dialog.name();
}

void WindowPrompts::rearrangeSections(const RearrangeQuestion& question, const RebuildRequest& rebuild) {
    RearrangeDialog dialog(m_boxes, {}, {}, m_parent);
    RearrangeList& list = dialog.list();
    list.setMessageCaption(m_message(0));
    list.setColourPrefixes(question.c1, question.c2);
    if (question.oggSeconds) list.setOggSeconds(question.oggSeconds);
    if (!dialog.fill(question.sections, question.compressed, question.bytesPerSecond)) return;
    dialog.setRebuild(rebuild);
    around([&] { return dialog.exec(); });
}

void WindowPrompts::audioEditor(AudioEditorHost& host) {
    AudioEditorWindow editor(host, m_settings, {}, {}, AudioEditorWindow::DefaultPicturePath(), m_parent);
    if (editor.pictureRefused())
        m_boxes.show({QString(), editor.texts().tgaRefused, MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
    around([&] { return editor.exec(); });
}

bool WindowPrompts::rearrangeLowDisk() {
    RearrangeSaveErrorDialog dialog({}, m_parent);
    return around([&] { return dialog.ask(); }) == RearrangeSaveErrorDialog::Choice::CustomTempFolder;
}

std::optional<QString> WindowPrompts::chooseFolder(const QString& caption, const QString& start) {
    const QString folder =
        around([&] { return QFileDialog::getExistingDirectory(m_parent, caption, start); });
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

void WindowPrompts::setExchangeContext(SettingsStore* settings, std::function<QString()> currentFolder,
                                       std::function<QString(int)> message) {
    m_settings = settings;
    if (currentFolder) m_currentFolder = std::move(currentFolder);
    if (message) m_message = std::move(message);
}

std::optional<CompressAnswer> WindowPrompts::chooseCompression(const CompressQuestion& question) {
    CompressDialog dialog(m_message(question.compressed ? 82 : 83), question.sampleRate, question.compressed,
                          question.defaultQuality, QStringList(), CommonCaptions(), m_parent);
    if (around([&] { return dialog.exec(); }) != QDialog::Accepted) return std::nullopt;
    return CompressAnswer{dialog.selectedRate(), dialog.quality()};
}

std::optional<ExportRequest> WindowPrompts::chooseExport(const ExportQuestion& question) {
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
    ExportDialog dialog(setup, *m_settings, m_parent);
    const bool accepted = around([&] {
        if (dialog.exec() != QDialog::Accepted) return false;
        // A target left empty is chosen now; cancelling that chooser ends the export.
        ExportChoice c = dialog.choice();
        if (c.text && c.textFile.isEmpty() && !dialog.chooseTextFile()) return false;
        if (c.audio && c.audioFile.isEmpty() && !dialog.chooseAudioFile()) return false;
        return true;
    });
    if (!accepted) return std::nullopt;
    const ExportChoice c = dialog.choice();
    ExportRequest request;
    request.text = c.text;
    request.textFile = c.textFile;
    request.audio = c.audio;
    request.audioFile = c.audioFile;
    request.type = c.type == u"MP3"   ? AudioFileType::Mp3
                   : c.type == u"OGG" ? AudioFileType::Ogg
                                      : AudioFileType::Wav;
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
    Mp3FormatDialog dialog(texts, preselected, CommonCaptions(), m_parent);
    if (around([&] { return dialog.exec(); }) != QDialog::Accepted) return std::nullopt;
    const int chosen = dialog.selectedIndex();
    if (chosen < 0 || chosen >= int(choices.size())) return std::nullopt;
    return choices[std::size_t(chosen)];
}

std::optional<QString> WindowPrompts::importFileName(const QString& folder, bool compressed) {
    if (m_importFolder.isEmpty()) m_importFolder = folder;
    const QString file = around([&] {
        return QFileDialog::getOpenFileName(m_parent, kImportDialogTitle, m_importFolder,
                                            QtFileFilter(ImportFilter(compressed)));
    });
    if (file.isEmpty()) return std::nullopt;
    m_importFolder = QFileInfo(file).absolutePath();
    return file;
}

ProgressSink* WindowPrompts::progress() {
    if (!m_progress) m_progress = std::make_unique<RepaintingProgress>(m_parent);
    return m_progress.get();
}

}  // namespace quillon
