/*
 * Shows the minutes report of another meeting file in a tool window that stays above other
 * windows, for one modal run. review builds the report into the text edit's document, keeps it
 * read-only while exec runs, then empties the edit and restores the caption that was set before.
 */
#include "ui/review_window.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include "exchange/minutes_report.h"

namespace quillon {

ReviewWindow::ReviewWindow(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ReviewForm"));
    setWindowTitle(QStringLiteral("Review"));
    m_report = new QTextEdit(this);
    m_report->setObjectName(QStringLiteral("reReview"));
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_report);
    resize(kSize);
}

void ReviewWindow::applyLanguage(const QStringList& section) {
    if (!section.isEmpty()) setWindowTitle(section[0]);
}

void ReviewWindow::review(const QString& meetingFile, const MessageTable& messages) {
    const QString caption = windowTitle();
    m_report->clear();
    BuildMinutesReport(meetingFile, m_report->document(), ReportParts{}, messages);
    setWindowTitle(QFileInfo(meetingFile).fileName());
    m_report->setReadOnly(true);
    // Centres the window on the parent's screen, or on the primary screen when there is no parent;
    // with no screen the window is not moved.
    if (const QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    exec();
    // Once exec returns, the edit is writable and empty again.
    m_report->setReadOnly(false);
    m_report->clear();
    setWindowTitle(caption);
}

}  // namespace quillon
