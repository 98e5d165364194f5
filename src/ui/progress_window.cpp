/*
 * Shows a small stay-on-top tool window with one gauge whose title is the running operation's
 * caption. Captions come from a language list or, when that list is empty, a built-in list of 20
 * texts, some with a %1 slot filled per call. A caller drives it through begin, which sets the
 * range, resets the gauge, sets the caption and shows the window; then advance with each position;
 * then end, which fills the gauge and hides the window.
 */
#include "ui/progress_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "ui/gauge.h"

namespace quillon {

const QStringList& ProgressWindow::BuiltInCaptions() {
    // Built on the first call and shared by every window afterwards.
    static const QStringList captions = {
        QStringLiteral("Loading..."),
        QStringLiteral("Preparing..."),
        QStringLiteral("Cutting..."),
        QStringLiteral("Undo last cut..."),
        QStringLiteral("Generating file..."),
        QStringLiteral("Copying..."),
        QStringLiteral("Inserting..."),
        QStringLiteral("Packing..."),
        QStringLiteral("Opening..."),
        QStringLiteral("Saving..."),
        QStringLiteral("Compressing file..."),
        QStringLiteral("Exporting..."),
        QStringLiteral("Merging Sections..."),
        QStringLiteral("Converting..."),
        QStringLiteral("Creating..."),
        QStringLiteral("Importing..."),
        QStringLiteral("Decompressing Section #%1"),
        QStringLiteral("Splitting Section #%1"),
        QStringLiteral("Exporting %1"),
        QStringLiteral("Exporting Section #%1"),
    };
    return captions;
}

ProgressWindow::ProgressWindow(const QStringList& changeSection, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_captions(changeSection.isEmpty() ? BuiltInCaptions() : changeSection) {
    // The title always starts as the first built-in text, even when language captions were given;
    // begin replaces it.
    setWindowTitle(BuiltInCaptions().front());
    // The work goes on in the window that started it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Fixed pixel sizes: the 221 by 18 gauge leaves a 4-pixel border at each side and 3 at top and
    // bottom.
    setFixedSize(229, 24);

    m_gauge = new Gauge(this);
    m_gauge->setObjectName(QStringLiteral("Gauge"));
    m_gauge->setGeometry(4, 3, 221, 18);
    m_gauge->setKind(Gauge::Kind::gkHorizontalBar);
    m_gauge->setShowText(true);
    m_gauge->setForeColor(kDefaultGaugeColour);
    m_gauge->setBackColor(Qt::white);
    m_gauge->setMinValue(0);
    m_gauge->setProgress(0);
}

void ProgressWindow::begin(int captionIndex, qint64 maximum, const QString& arg) {
    setRange(0, maximum);
    m_gauge->setProgress(0);
    setCaption(captionIndex, arg);
    showNow();
}

void ProgressWindow::advance(qint64 position) {
    setProgress(position);
}

void ProgressWindow::end() {
    m_gauge->setProgress(m_gauge->maxValue());
    hide();
}

void ProgressWindow::setRange(qint64 minimum, qint64 maximum) {
    // A reversed range collapses to one value, so (10, 5) becomes 10..10.
    if (maximum < minimum) maximum = minimum;
    // Widen first so that neither bound is pushed by the other's old value.
    m_gauge->setMinValue(std::min(minimum, m_gauge->minValue()));
    m_gauge->setMaxValue(maximum);
    m_gauge->setMinValue(minimum);
    m_gauge->update();
}

void ProgressWindow::setProgress(qint64 position) {
    m_gauge->setProgress(position);
}

void ProgressWindow::setGaugeColour(const QColor& colour) {
    m_gauge->setForeColor(colour);
}

bool ProgressWindow::setCaption(int index, const QString& value) {
    // With a 12-line language list, index 16 fails here even though the built-in list has that
    // text.
    if (index < 0 || index >= m_captions.size()) return false;
    QString text = m_captions[index];
    const qsizetype at = text.indexOf(QStringLiteral("%1"));
    // Only the first %1 is replaced, and an empty value leaves it in the title as written;
    // "Exporting Section #%1" with "3" gives "Exporting Section #3".
    if (!value.isEmpty() && at >= 0) text.replace(at, 2, value);
    setWindowTitle(text);
    return true;
}

void ProgressWindow::showNow() {
    if (!isVisible()) {
        // Centres over the parent's top-level window when that is visible, else over the primary
        // screen's available area; with neither, the window system places it.
        const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        QRect area;
        if (over && over->isVisible()) {
            area = over->frameGeometry();
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        // rect() is in local coordinates, so the area's centre minus the local centre gives the
        // top-left position.
        if (area.isValid()) move(area.center() - rect().center());
        show();
    } else {
        raise();  // another window may have come up since
    }
    // Paint at once where the window system already lets it; otherwise the
    // first paint follows its exposure, without waiting for a later update.
    repaint();
}

}  // namespace quillon
