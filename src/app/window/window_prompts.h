// The controller's questions as dialogs over the main window. Every box and
// dialog first takes an always-on-top window out of the topmost band, so that
// the dialog is not hidden behind it, and swallows the next key of the main
// window (the key that closed the dialog).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "app/prompts.h"
#include "ui/dialog_message_service.h"
#include "ui/dialog_support.h"

class QWidget;

namespace quillon {

class ProgressWindow;
class SettingsStore;

class WindowPrompts : public Prompts {
public:
    WindowPrompts();
    // The window the dialogs belong to; aroundDialog(true) runs before a
    // dialog, aroundDialog(false) after it.
    void attach(QWidget* parent, std::function<void(bool before)> aroundDialog);

    MsgResult show(const MessageBoxRequest& request) override;
    std::optional<QString> openFileName(const QString& folder) override;
    std::optional<QString> saveFileName(const QString& suggested) override;
    std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat& current) override;
    bool saveError(const QString& text) override;
    std::optional<int> chooseSection(SectionListSession& list, int selectedRow) override;
    QString sectionName(const NameQuestion& question) override;
    void rearrangeSections(const RearrangeQuestion& question, const RebuildRequest& rebuild) override;
    bool rearrangeLowDisk() override;
    void audioEditor(AudioEditorHost& host) override;
    std::optional<QString> chooseFolder(const QString& caption, const QString& start) override;
    std::optional<CompressAnswer> chooseCompression(const CompressQuestion& question) override;
    std::optional<ExportRequest> chooseExport(const ExportQuestion& question) override;
    std::optional<Mp3Format> chooseMp3Format(const std::vector<Mp3Format>& choices, int preselected) override;
    std::optional<QString> importFileName(const QString& folder, bool compressed) override;
    ProgressSink* progress() override;

    // The settings the export dialog keeps its folder in, the folder choosers
    // start in without one, and the words of the compress dialog's captions.
    void setExchangeContext(SettingsStore* settings, std::function<QString()> currentFolder,
                            std::function<QString(int)> message);

    // Where the dialogs take their texts: a section of the language file by
    // name (each dialog checks its own minimum), and the common captions.
    void setLanguage(std::function<QStringList(const QString&)> section) { m_section = std::move(section); }
    QStringList languageSection(const QString& name) const { return m_section(name); }
    CommonCaptions buttons() const {
        return CommonCaptions::FromSection(m_section(QStringLiteral("Buttons")));
    }

    // --- keys and global hot keys

    // --- volume and the settings dialog
    std::optional<SettingsChoice> editSettings(const SettingsChoice& current,
                                               SettingsSession& session) override;

    // --- positioner, transcription settings, about
    std::optional<TranscriptionValues> transcriptionSettings(TranscriptionSession& session) override;

    // --- print, e-mail, review
    // The print dialog (kept, with its check boxes and printer set-up,
    // while the program runs), the printing and the review window.
    std::optional<ReportParts> choosePrintParts(const QString& caption) override;
    bool printMinutes(const QString& meetingFile, const ReportParts& parts,
                      const MessageTable& messages) override;
    void reviewMinutes(const QString& meetingFile, const MessageTable& messages) override;

    // Runs a dialog of the window's own between the same steps.
    template <typename F>
    auto around(F&& dialog) {
        const Guard guard(*this);
        return dialog();
    }

private:
    struct Guard {
        explicit Guard(WindowPrompts& p) : prompts(p) { prompts.m_around(true); }
        ~Guard() { prompts.m_around(false); }
        WindowPrompts& prompts;
    };

    QWidget* m_parent = nullptr;
    std::function<void(bool)> m_around = [](bool) {};
    DialogMessageService m_boxes;
    SettingsStore* m_settings = nullptr;
    std::function<QString()> m_currentFolder = [] { return QString(); };
    std::function<QString(int)> m_message = [](int) { return QString(); };
    std::unique_ptr<ProgressSink> m_progress;
    QString m_importFolder;
    std::function<QStringList(const QString&)> m_section = [](const QString&) { return QStringList(); };

    // --- keys and global hot keys

    // --- volume and the settings dialog

    // --- positioner, transcription settings, about

    // --- print, e-mail, review
    // Made at first use, children of the main window.
    class PrintDialog& printDialog();
    QPointer<class PrintDialog> m_printDialog;
    QPointer<class ReviewWindow> m_review;
};

}  // namespace quillon
