// The print dialog, the minutes report printed on a PDF printer (read back
// with pdftotext) and the review window, offscreen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "document/minutes.h"
#include "document/section_table.h"
#include "platform/message_table.h"
#include "test_support.h"
#include "ui/print_dialog.h"
#include "ui/review_window.h"

namespace quillon::test {
namespace {

// A meeting file without audio whose minutes parts are plain text.
QString WriteMeetingFile(const QString& path) {
    // The header is two 32-bit words, a marker and a zero. Each part's offset is taken before the
    // part is appended, so the first offset equals the header size and each later one is where the
    // previous part ends.
    QByteArray bytes = Le32(0xFEFEFEFE) + Le32(0);
    // Parts in order: the encoded meeting name, 0 and place, then the present, agenda, action and
    // closure texts that the printed report labels "Present:", "Agenda:", "Action:" and
    // "Closure:".
    const QList<QByteArray> parts = {
        Minutes::EncodeStrings(QStringLiteral("Board"), 0, QStringLiteral("Room 4")), "Alice and Bob",
        "Budget planning", "Hire a clerk", "Adjourned at noon"};
    QList<quint32> offsets;
    for (const QByteArray& part : parts) {
        offsets << quint32(bytes.size());
        bytes += part;
    }
    // After the last part come a second marker and then one offset per part, in part order.
    bytes += Le32(0xFAFAFAFA);
    for (quint32 o : offsets) bytes += Le32(o);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot return from a function that
    // returns a value. The QFile closes when it leaves scope at the return, so the bytes are on
    // disk before the caller opens the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Runs pdftotext in layout mode with "-" as the output so the text comes back on stdout. The tool
// must be on PATH, and a run may take up to 30 seconds.
QString PdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A failed start or timeout only records a failure, so the text comes back empty and the
    // contains checks that follow fail as well.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // Lines and layout blanks count as one blank.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// parts selects what is printed; every string in shown must appear in the PDF text and none in
// hidden may.
struct PrintCase {
    ReportParts parts;
    QStringList shown, hidden;
};

// Each PrintCase from the instantiation below runs once through the test here.
class PrintedReport : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintedReport, HoldsTheChosenPartsOnly) {
    QTemporaryDir dir;
    const QString meeting = WriteMeetingFile(dir.filePath(QStringLiteral("board.qln")));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Prints to a PDF file in the temporary directory instead of a real device, so the output can
    // be read back as text.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    MessageTable messages;
    // The default-constructed message table supplies the job name, and the document name is
    // checked against its first entry.
    PrintMinutesReport(meeting, GetParam().parts, messages, printer);
    EXPECT_EQ(printer.docName(), messages[0]);
    // The report sets one-inch margins on every side of the printer's page layout.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Inch), QMarginsF(1, 1, 1, 1));

    const QString text = PdfText(pdf);
    // The meeting name and place come from the first part, so they show whatever parts are chosen,
    // even when none are.
    for (const QString& header : {QStringLiteral("Meeting: Board"), QStringLiteral("Place: Room 4")})
        EXPECT_TRUE(text.contains(header)) << text.toStdString();
    // No date was set: no date line.
    EXPECT_FALSE(text.contains(QStringLiteral("Date:")));
    for (const QString& s : GetParam().shown) EXPECT_TRUE(text.contains(s)) << s.toStdString();
    for (const QString& s : GetParam().hidden) EXPECT_FALSE(text.contains(s)) << s.toStdString();
}

// The second case shows the field order of ReportParts: {false, true, false, true} prints Agenda
// and Closure and drops Present and Action, so the order is present, agenda, action, closure.
INSTANTIATE_TEST_SUITE_P(Parts, PrintedReport,
                         testing::Values(PrintCase{{true, true, true, true},
                                                   {"Present: Alice and Bob", "Agenda: Budget planning",
                                                    "Action: Hire a clerk", "Closure: Adjourned at noon"},
                                                   {}},
                                         PrintCase{{false, true, false, true},
                                                   {"Agenda: Budget planning", "Closure: Adjourned at noon"},
                                                   {"Present", "Alice", "Action", "Hire"}},
                                         PrintCase{{false, false, false, false},
                                                   {},
                                                   {"Present", "Alice", "Agenda", "Budget", "Action", "Hire",
                                                    "Closure", "Adjourned"}}));

TEST(PrintDialogTest, AShortPrintSectionKeepsTheEnglishTextsAndTheBoxesStayChecked) {
    PrintDialog dialog;
    CommonCaptions buttons;
    buttons.close = QStringLiteral("Schliessen");
    // A two-entry section is too short to replace any dialog text. The separate common captions
    // still apply, so only Cancel changes.
    dialog.applyLanguage({QStringLiteral("Drucken"), QStringLiteral("Inhalt:")}, buttons);
    EXPECT_EQ(dialog.btnPrint()->text(), QStringLiteral("Print"));
    EXPECT_EQ(dialog.label1()->text(), QStringLiteral("Include in Report:"));
    EXPECT_EQ(dialog.button1()->text(), QStringLiteral("Print Setup"));
    EXPECT_EQ(dialog.btnCancel()->text(), QStringLiteral("Schliessen"));

    // The click is queued with a zero timer so it runs inside the modal loop that choose() starts.
    // choose() returns the box states on Print.
    dialog.ckbAgenda()->setChecked(false);
    QTimer::singleShot(0, &dialog, [&] { dialog.btnPrint()->click(); });
    const std::optional<ReportParts> chosen = dialog.choose(QStringLiteral("Printing board.qln"));
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(chosen->agenda);
    EXPECT_TRUE(chosen->present && chosen->action && chosen->closure);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Printing board.qln"));

    // Cancel makes choose() return no value, but the boxes keep their state: agenda stays
    // unchecked.
    QTimer::singleShot(0, &dialog, [&] { dialog.btnCancel()->click(); });
    EXPECT_FALSE(dialog.choose(QStringLiteral("Printing board.qln")));
    EXPECT_FALSE(dialog.parts().agenda);

    // Seven entries fill the caption, the label, the four boxes and the setup button in that
    // order, as the three checks below show for the first, sixth and seventh.
    const QStringList full = {"Drucken",  "Inhalt:", "Anwesend", "Tagesordnung",
                              "Aufgaben", "Schluss", "Drucker"};
    dialog.applyLanguage(full, buttons);
    EXPECT_EQ(dialog.btnPrint()->text(), QStringLiteral("Drucken"));
    EXPECT_EQ(dialog.ckbClosure()->text(), QStringLiteral("Schluss"));
    EXPECT_EQ(dialog.button1()->text(), QStringLiteral("Drucker"));
}

TEST(ReviewWindowTest, ShowsTheReportReadOnlyAndIsEmptyAfterClosing) {
    QTemporaryDir dir;
    const QString meeting = WriteMeetingFile(dir.filePath(QStringLiteral("board.qln")));
    ReviewWindow window;
    window.applyLanguage({QStringLiteral("Rueckblick")});
    EXPECT_EQ(window.size(), ReviewWindow::kSize);
    QString shown, caption;
    bool readOnly = false;
    // The lambda runs once review() has shown the window and entered its loop. It records what is
    // visible, then closes the window so review() can return.
    QTimer::singleShot(0, &window, [&] {
        shown = window.reReview()->toPlainText().simplified();
        caption = window.windowTitle();
        readOnly = window.reReview()->isReadOnly();
        window.close();
    });
    // Once review() returns, the window has dropped the text, left read-only mode and put back the
    // caption from applyLanguage.
    window.review(meeting, MessageTable());
    EXPECT_TRUE(shown.contains(QStringLiteral("Meeting: Board")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Closure: Adjourned at noon")));
    EXPECT_EQ(caption, QStringLiteral("board.qln"));
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(window.reReview()->toPlainText().isEmpty());
    EXPECT_FALSE(window.reReview()->isReadOnly());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rueckblick"));
}

}  // namespace
}  // namespace quillon::test
