/*
 * A small always-on-top tool window that shows and drives an ExactTimePositioner through a gauge
 * filled to the positioner's progress, with a centred label over it. Mouse, key and wheel input is
 * forwarded to the positioner as x positions, arrow steps or wheel notches. The positioner emits
 * changed, which repaints through refresh, and closeRequested, which accepts the dialog. The
 * positioner is reset both when the window is built and when it is destroyed.
 */
#include "ui/etp_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include "audio/positioner.h"
#include "ui/gauge.h"

namespace quillon {

EtpWindow::EtpWindow(ExactTimePositioner& positioner, const QStringList& section, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_positioner(positioner) {
    // The title comes from the section's first line only when the section has at least
    // kMinimumLines lines.
    setWindowTitle(section.size() >= kMinimumLines ? section[0] : QStringLiteral("Exact Time Positioner"));
    setFixedSize(kSize);
    m_gauge = new Gauge(this);
    m_gauge->setObjectName(QStringLiteral("ETP"));
    m_gauge->setGeometry(QRect(QPoint(0, 0), kSize));
    m_gauge->setShowText(false);
    m_gauge->setForeColor(QColor(0x00, 0x80, 0xFF));
    m_label = new QLabel(QStringLiteral("0% (00:00)"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setGeometry(m_gauge->geometry());
    // The window itself takes the mouse: the gauge under it maps x.
    m_gauge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);

    m_positioner.reset();
    connect(&m_positioner, &ExactTimePositioner::changed, this, &EtpWindow::refresh);
    connect(&m_positioner, &ExactTimePositioner::closeRequested, this, &QDialog::accept);
    // Shows the state after reset before any changed signal arrives.
    refresh();
}

EtpWindow::~EtpWindow() {
    m_positioner.reset();
}

QPoint EtpWindow::PlaceAt(QPoint cursor, int counterHeight, QSize size, const QRect& screen) {
    // Placed 5 pixels below the cursor plus the counter's height.
    QPoint at(cursor.x(), cursor.y() + 5 + counterHeight);
    // Pushed left to fit: with screen right 1919, width 300 and x 1800, x becomes 1620.
    if (at.x() + size.width() > screen.right() + 1) at.setX(screen.right() + 1 - size.width());
    if (at.y() + size.height() > screen.bottom() + 1)
        at.setY(screen.top() + screen.height() - 2 * size.height());
    return at;
}

void EtpWindow::refresh() {
    m_gauge->setMinValue(0);
    // The maximum is at least 1 so an empty positioner never gives the gauge a zero range.
    m_gauge->setMaxValue(std::max<qint64>(m_positioner.maximum(), 1));
    m_gauge->setProgress(m_positioner.progress());
    m_gauge->update();
    m_label->setText(m_positioner.label());
}

void EtpWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The gauge width goes along so the positioner can map x onto its range.
    m_positioner.mousePressed(event->position().toPoint().x(), m_gauge->width());
}

void EtpWindow::mouseMoveEvent(QMouseEvent* event) {
    m_positioner.mouseMoved(event->position().toPoint().x(), m_gauge->width());
}

void EtpWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_positioner.mouseReleased();
}

void EtpWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Without Ctrl, arrows are swallowed; with Ctrl, the direction and whether Shift or
            // Alt is held go to the positioner.
            if (mods.testFlag(Qt::ControlModifier))
                m_positioner.arrowPressed(event->key() == Qt::Key_Right,
                                          mods.testFlag(Qt::ShiftModifier) || mods.testFlag(Qt::AltModifier));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Enter and Escape both accept, ending any arrow stepping first, but only when neither
            // Ctrl nor Alt is held.
            if (!mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier)) {
                m_positioner.arrowReleased();
                accept();
            }
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void EtpWindow::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are ignored so stepping stops only on the real key release.
    if (event->isAutoRepeat()) return;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            m_positioner.arrowReleased();
            return;
        // Releasing Ctrl is reported on its own, apart from the arrows.
        case Qt::Key_Control:
            m_positioner.controlReleased();
            return;
        default:
            QDialog::keyReleaseEvent(event);
    }
}

void EtpWindow::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units: -240 gives -2, and smaller high-resolution deltas give 0.
    const int notches = event->angleDelta().y() / 120;
    const Qt::KeyboardModifiers mods = event->modifiers();
    m_positioner.wheel(notches, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier));
    // Accepted so the wheel event does not propagate to the parent.
    event->accept();
}

}  // namespace quillon
