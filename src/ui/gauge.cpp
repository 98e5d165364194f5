/*
 * Draws a value between two bounds as a horizontal or vertical bar, a pie, a needle dial or plain
 * text, with the percentage optionally shown over it. The setters keep the minimum below the
 * maximum where the qint64 range allows, keep the progress between them, and call update() when
 * something changed. paintEvent builds the whole picture off screen before copying it to the
 * widget: a black fill that also serves as the frame, then the chosen kind clipped to area(), then
 * the percentage text combined by exclusive-or.
 */
#include "ui/gauge.h"

#include <QImage>
#include <QPainter>
#include <QtMath>
#include <limits>

namespace quillon {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel with its image, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
}

int Gauge::PercentDone(qint64 minValue, qint64 maxValue, qint64 progress) {
    // An empty range gives 0; setMinValue can leave min equal to max when max is the lowest
    // qint64.
    if (maxValue <= minValue) return 0;
    progress = std::clamp(progress, minValue, maxValue);
    // The differences fit unsigned 64 bits whatever the bounds are.
    const quint64 range = static_cast<quint64>(maxValue) - static_cast<quint64>(minValue);
    const quint64 done = static_cast<quint64>(progress) - static_cast<quint64>(minValue);
    // With done = range = 2^64 - 1, done * 100 exceeds 64 bits; the 128-bit product divided by
    // range yields 100. Because done <= range, the result is always 0..100.
    __extension__ using Wide = unsigned __int128;  // done * 100 may not fit 64 bits
    return static_cast<int>(Wide(done) * 100 / range);
}

void Gauge::setMinValue(qint64 value) {
    // Example: max 100 and value 150 gives min 99. max - 1 would overflow at the lowest qint64, so
    // there min becomes equal to max.
    if (value > m_max) value = m_max == std::numeric_limits<qint64>::min() ? m_max : m_max - 1;
    if (value == m_min) return;
    m_min = value;
    if (m_progress < m_min) m_progress = m_min;
    update();
}

void Gauge::setMaxValue(qint64 value) {
    // The mirror of setMinValue: max 10 and value 3 gives 11, and at the highest qint64 max
    // becomes equal to min.
    if (value < m_min) value = m_min == std::numeric_limits<qint64>::max() ? m_min : m_min + 1;
    if (value == m_max) return;
    m_max = value;
    if (m_progress > m_max) m_progress = m_max;
    update();
}

void Gauge::setProgress(qint64 value) {
    // Percentages are compared rather than raw values: with range 0..1000, moving from 0 to 9
    // stays at 0% and causes no repaint.
    const int before = percentDone();
    m_progress = std::clamp(value, m_min, m_max);
    if (percentDone() != before) update();
}

void Gauge::addProgress(qint64 n) {
    // Saturate instead of wrapping; the bounds clamp the result anyway.
    qint64 sum = 0;
    // Example: progress = highest qint64 - 1 and n = 5 overflows, so sum becomes the highest
    // qint64 and setProgress clamps it to the maximum.
    if (__builtin_add_overflow(m_progress, n, &sum))
        sum = n > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    setProgress(sum);
    update();
}

void Gauge::setKind(Kind kind) {
    if (kind == m_kind) return;
    m_kind = kind;
    update();
}

void Gauge::setShowText(bool show) {
    if (show == m_showText) return;
    m_showText = show;
    update();
}

void Gauge::setBorderStyle(BorderStyle style) {
    if (style == m_border) return;
    m_border = style;
    update();
}

void Gauge::setForeColor(const QColor& colour) {
    if (colour == m_fore) return;
    m_fore = colour;
    update();
}

void Gauge::setBackColor(const QColor& colour) {
    if (colour == m_back) return;
    m_back = colour;
    update();
}

QRect Gauge::area() const {
    // A Single border leaves a one-pixel ring outside the area, which the black fill in paintEvent
    // shows as the frame.
    return m_border == BorderStyle::Single ? rect().adjusted(1, 1, -1, -1) : rect();
}

QRect Gauge::barRect() const {
    const QRect a = area();
    const int percent = percentDone();
    if (m_kind == Kind::gkVerticalBar) {
        const int h = a.height() + 1;
        // The bar grows up from the bottom. With an area height of 98, h is 99: 50% gives 49
        // pixels, and 100% gives 99, capped to 98.
        const int f = std::min(percent * h / 100, a.height());
        return f < 1 ? QRect() : QRect(a.x(), a.y() + a.height() - f, a.width(), f);
    }
    // Pie, needle and text kinds have no bar, so the result is an empty rectangle.
    if (m_kind != Kind::gkHorizontalBar) return {};
    // One pixel more than the area is wide, as the bar was always measured.
    const int w = a.width() + 1;
    // With an area width of 98, 100% gives 99, and the intersection with the area trims it to 98.
    // 0% gives f = 0 and an empty rectangle.
    const int f = std::min(percent * w / 100, w);
    return f < 1 ? QRect() : QRect(a.x(), a.y(), f, a.height()) & a;
}

void Gauge::drawKind(QPainter& p, const QRect& a) const {
    const int percent = percentDone();
    switch (m_kind) {
        case Kind::gkHorizontalBar:
        case Kind::gkVerticalBar:
        case Kind::gkText:
            p.fillRect(a, m_back);
            if (m_kind != Kind::gkText) p.fillRect(barRect(), m_fore);
            break;
        case Kind::gkPie: {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(m_fore);
            p.setBrush(m_back);
            // The half-pixel inset keeps the antialiased one-pixel outline inside the clip
            // rectangle.
            const QRectF r = QRectF(a).adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawEllipse(r);
            if (percent > 0) {
                p.setBrush(m_fore);
                // Qt angles are in sixteenths of a degree. The pie starts at 12 o'clock, and a
                // negative span runs clockwise: 25% gives -1440, a quarter turn.
                p.drawPie(r, 90 * 16, -percent * 360 * 16 / 100);
            }
            break;
        }
        case Kind::gkNeedle: {
            p.fillRect(a, m_back);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(m_fore);
            // The dial rectangle is twice the area's height, so the top half of its ellipse, drawn
            // from 0 to 180 degrees, fills the area.
            const QRectF dial(a.x(), a.y(), a.width(), 2.0 * a.height());
            p.drawArc(dial.adjusted(0.5, 0.5, -0.5, -0.5), 0, 180 * 16);
            const QPointF centre(a.x() + a.width() / 2.0, a.y() + a.height());
            // 0% points left (180°), 50% straight up (90°) and 100% right (0°).
            const qreal angle = qDegreesToRadians(180.0 - percent * 1.8);
            p.drawLine(centre,
                       centre + QPointF(std::cos(angle) * a.width() / 2.0, -std::sin(angle) * a.height()));
            break;
        }
    }
}

void Gauge::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels so the gauge stays sharp on high-density screens.
    QImage picture(size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::black);  // also the frame
    const QRect a = area();
    {
        QPainter p(&picture);
        // The clip keeps every kind inside the area, so the frame ring stays black.
        p.setClipRect(a);
        drawKind(p, a);
    }
    if (m_showText) {
        // White text combined by exclusive-or shows inverted over bar and background.
        QImage text(picture.size(), QImage::Format_RGB32);
        text.setDevicePixelRatio(ratio);
        text.fill(Qt::black);
        {
            QPainter p(&text);
            QFont f = font();
            // Without antialiasing the text has only pure white pixels. XOR with black leaves the
            // picture unchanged, and XOR with white inverts it, with no edge colours in between.
            f.setStyleStrategy(QFont::NoAntialias);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(a, Qt::AlignCenter, QString::number(percentDone()) + u'%');
        }
        QPainter p(&picture);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.drawImage(0, 0, text);
    }
    // One copy to the widget, so the gauge never shows a half-drawn state.
    QPainter(this).drawImage(0, 0, picture);
}

}  // namespace quillon
