/*
 * Builds the report print dialog and prints the minutes report. The dialog gathers four include
 * flags from check boxes, all checked at construction; choose sets the caption, runs the dialog
 * modally and returns the flags only when Print accepts it. The printer is created on first
 * request and kept by the dialog, so settings changed through the Print Setup callback carry over
 * to later prints. PrintMinutesReport works on any given printer: it sets margins and a job name,
 * builds the report into a text document laid out against that printer, and prints it.
 */
#include "ui/print_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include "ui/skin_widgets.h"

namespace quillon {

PrintDialog::PrintDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("PrintForm"));
    m_label1 = new QLabel(QStringLiteral("Include in Report:"), this);
    m_present = new QCheckBox(QStringLiteral("Present"), this);
    m_agenda = new QCheckBox(QStringLiteral("Agenda"), this);
    m_action = new QCheckBox(QStringLiteral("Action"), this);
    m_closure = new QCheckBox(QStringLiteral("Closure"), this);
    for (QCheckBox* box : {m_present, m_agenda, m_action, m_closure}) box->setChecked(true);
    m_print = new QPushButton(QStringLiteral("Print"), this);
    m_print->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Close"), this);
    m_setupButton = new QPushButton(QStringLiteral("Print Setup"), this);
    // Only Print is the default button; auto-default is off on the others so that focus does not
    // make Enter press them.
    m_setupButton->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* boxes = new QVBoxLayout;
    boxes->addWidget(m_label1);
    for (QCheckBox* box : {m_present, m_agenda, m_action, m_closure}) boxes->addWidget(box);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_print);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_setupButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    // The dialog is held at its layout's size hint, so longer captions from applyLanguage grow it
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Print Setup leaves the dialog open and does nothing until setPrinterSetup supplies a
    // callback.
    connect(m_setupButton, &QPushButton::clicked, this, [this] {
        if (m_setup) m_setup();
    });
    m_openHelp = [] { OpenHelpPage(); };
}

PrintDialog::~PrintDialog() = default;

QPrinter& PrintDialog::printer() {
    // Created on first use at high resolution, so a dialog that never prints never builds a
    // printer.
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void PrintDialog::applyLanguage(const QStringList& section, const CommonCaptions& buttons) {
    // Close is renamed even when the section is too short; all other texts then keep their
    // defaults.
    m_cancel->setText(buttons.close);
    if (section.size() < kLanguageLines) return;
    // Line 0 is both the caption before a print and the print button.
    setWindowTitle(section[0]);
    m_print->setText(section[0]);
    m_label1->setText(section[1]);
    m_present->setText(section[2]);
    m_agenda->setText(section[3]);
    m_action->setText(section[4]);
    m_closure->setText(section[5]);
    m_setupButton->setText(section[6]);
}

ReportParts PrintDialog::parts() const {
    return {m_present->isChecked(), m_agenda->isChecked(), m_action->isChecked(), m_closure->isChecked()};
}

std::optional<ReportParts> PrintDialog::choose(const QString& caption) {
    setWindowTitle(caption);
    if (exec() != QDialog::Accepted) return std::nullopt;
    return parts();
}

void PrintDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool PrinterInstalled() {
    return !QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty();
}

void PrintMinutesReport(const QString& meetingFile, const ReportParts& parts, const MessageTable& messages,
                        QPrinter& printer) {
    // The job is named after message 0 of the table.
    printer.setDocName(messages[0]);
    // With full page off, the page origin and margins are taken from the printable area rather
    // than the paper edge.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);

    QTextDocument report;
    // Laid out at the printer's resolution on pages of its printable area,
    // so that the layout itself breaks the pages and nothing is added.
    report.documentLayout()->setPaintDevice(&printer);
    QTextFrameFormat frame = report.rootFrame()->frameFormat();
    // The root frame's own margin is removed so the one-inch printer margins alone separate the
    // text from the page edge.
    frame.setMargin(0);
    report.rootFrame()->setFrameFormat(frame);
    BuildMinutesReport(meetingFile, &report, parts, messages);
    // The page size, set after the content is built, equals the paint rectangle in device pixels
    // at the printer's resolution, so each layout page maps onto one printed page.
    report.setPageSize(printer.pageLayout().paintRectPixels(printer.resolution()).size());
    report.print(&printer);
}

}  // namespace quillon
