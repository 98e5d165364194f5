// Printing the minutes: the print dialog (`TPrintForm`), which parts of the
// report to include, and the report itself laid out by the rich-text layout
// on a printer page with one-inch margins.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "exchange/minutes_report.h"
#include "ui/dialog_support.h"

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;

namespace quillon {

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    // The "Print" section applies with at least this many lines.
    static constexpr int kLanguageLines = 7;

    explicit PrintDialog(QWidget* parent = nullptr);
    ~PrintDialog() override;

    // The printer the report goes to; "Print Setup" changes it for the
    // prints that follow.
    QPrinter& printer();

    // The "Print" section's lines and the common captions ("Close").
    void applyLanguage(const QStringList& section, const CommonCaptions& buttons);
    // The parts checked; they stay checked from one print to the next.
    ReportParts parts() const;
    // Runs the dialog under caption ("Printing <file>"): the parts after
    // Print, nothing after Close.
    std::optional<ReportParts> choose(const QString& caption);

    // "Print Setup" (`Button1Click`).
    void setPrinterSetup(std::function<void()> setup) { m_setup = std::move(setup); }
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    QLabel* label1() const { return m_label1; }
    QCheckBox* ckbPresent() const { return m_present; }
    QCheckBox* ckbAgenda() const { return m_agenda; }
    QCheckBox* ckbAction() const { return m_action; }
    QCheckBox* ckbClosure() const { return m_closure; }
    QPushButton* btnPrint() const { return m_print; }
    QPushButton* btnCancel() const { return m_cancel; }
    QPushButton* button1() const { return m_setupButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_label1;
    QCheckBox* m_present;
    QCheckBox* m_agenda;
    QCheckBox* m_action;
    QCheckBox* m_closure;
    QPushButton* m_print;
    QPushButton* m_cancel;
    QPushButton* m_setupButton;
    std::function<void()> m_setup;
    std::function<void()> m_openHelp;
    std::unique_ptr<QPrinter> m_printer;
};

// Whether a printer is installed (a default one, or any).
bool PrinterInstalled();

// Prints the minutes report of meetingFile with parts on printer: one-inch
// margins on every page, pages broken by the rich-text layout, the job
// titled message 0.
void PrintMinutesReport(const QString& meetingFile, const ReportParts& parts, const MessageTable& messages,
                        QPrinter& printer);

}  // namespace quillon
