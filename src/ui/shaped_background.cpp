/*
 * Gives a frameless window a non-rectangular shape and lets it be dragged by its background.
 * setPicture stores the picture and an outline image, sizes the widget and its window, and calls
 * updateRegion. updateRegion builds a region either from the outline's colour key or from a
 * polygon of points, then sets it as the window's mask. The mouse handlers emit signals and move
 * the window, first asking the window manager for a system move and otherwise moving it by the
 * mouse's offset.
 */
#include "ui/shaped_background.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <vector>

#include "ui/window_outline.h"

namespace quillon {

// Built once, on the first call, from the kWindowOutline pairs.
const QVector<QPoint>& MainWindowOutline() {
    static const QVector<QPoint> points = [] {
        QVector<QPoint> out;
        for (const auto& pt : kWindowOutline) out << QPoint(pt[0], pt[1]);
        return out;
    }();
    return points;
}

ShapedBackground::ShapedBackground(QWidget* window) : QWidget(window) {
    // The outline replaces the frame.
    if (window && window->isWindow()) window->setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    move(0, 0);
}

QRegion ShapedBackground::ColourKeyRegion(const QImage& source) {
    if (source.isNull()) return {};
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // The bottom-left pixel is the key: every pixel with exactly that ARGB value falls outside the
    // region.
    const QRgb key = image.pixel(0, h - 1);

    // Rows with the same runs are joined into one band, as a region keeps them.
    std::vector<QRect> rects;
    // Example: rows 0 to 2 each hold one run [3, 10) and row 3 holds [2, 11). The band flushes as
    // rect (3, 0, 7, 3), and row 3 starts a new band.
    std::vector<std::pair<int, int>> band;  // runs [from, to) of the current band
    std::vector<std::pair<int, int>> runs;
    int bandTop = 0;
    auto flush = [&](int bottom) {
        for (const auto& [from, to] : band) rects.emplace_back(from, bandTop, to - from, bottom - bandTop);
    };
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        runs.clear();
        for (int x = 0; x < w;) {
            if (line[x] == key) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < w && line[x] != key) ++x;
            runs.emplace_back(from, x);
        }
        // A row that differs from the band closes the band at this row and opens a new one here.
        if (y == 0 || runs != band) {
            if (y > 0) flush(y);
            band = runs;
            bandTop = y;
        }
    }
    // Closes the last band at the image's bottom. An image made only of key pixels gives no rects
    // and so an empty region.
    flush(h);
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

QRegion ShapedBackground::PolygonRegion(const QVector<QPoint>& points) {
    return QRegion(QPolygon(points), Qt::WindingFill);
}

void ShapedBackground::setPicture(const QPixmap& picture, const QImage& outline) {
    m_picture = picture;
    const QSize size = picture.deviceIndependentSize().toSize();
    if (!outline.isNull()) {
        m_outline = outline;
    } else {
        m_outline = picture.toImage();
        if (picture.devicePixelRatio() != 1.0 && !m_outline.isNull())
            m_outline = m_outline.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    resize(size);
    // As a child widget, it fixes its window's size to the picture.
    if (!isWindow() && !size.isEmpty()) window()->setFixedSize(size);
    updateRegion();
    update();
}

void ShapedBackground::setCalculateRegion(bool calculate) {
    if (calculate == m_calculateRegion) return;
    m_calculateRegion = calculate;
    updateRegion();
}

void ShapedBackground::setRegionPoints(const QVector<QPoint>& points) {
    m_points = points;
    // A polygon needs at least three points. While region calculation is on, the points are only
    // kept until setCalculateRegion(false).
    if (!m_calculateRegion && m_points.size() > 2) updateRegion();
}

void ShapedBackground::updateRegion() {
    m_region = QRegion();
    if (!m_picture.isNull()) {
        if (m_calculateRegion)
            m_region = ColourKeyRegion(m_outline);
        else if (m_points.size() > 2)
            m_region = PolygonRegion(m_points);
    }
    QWidget* w = window();
    // The mask is in the window's coordinates. An empty region clears it, so the whole rectangle
    // shows.
    const QRegion mask = m_region.translated(w == this ? QPoint() : mapTo(w, QPoint(0, 0)));
    if (mask.isEmpty())
        w->clearMask();
    else
        w->setMask(mask);
}

void ShapedBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_picture.isNull())
        p.fillRect(rect(), palette().window());
    else
        p.drawPixmap(0, 0, m_picture);
}

void ShapedBackground::mousePressEvent(QMouseEvent* event) {
    // Only the left button pressed alone starts a drag.
    if (event->buttons() == Qt::LeftButton) {
        m_dragging = true;
        m_systemMove = false;
        m_systemMoveTried = false;
        m_dragFrom = event->globalPosition().toPoint();
    }
    emit pressed(event->button(), event->globalPosition().toPoint());
}

void ShapedBackground::mouseMoveEvent(QMouseEvent* event) {
    emit hovered();
    // Once the window manager has taken over the move, later events move nothing until release.
    if (!(event->buttons() & Qt::LeftButton) || !m_moveable || m_systemMove) return;
    const QPoint at = event->globalPosition().toPoint();
    if (!m_dragging) {
        m_dragging = true;
        m_systemMoveTried = false;
        m_dragFrom = at;
        return;
    }
    // The window manager moves the window where it can (and must, on Wayland).
    if (!m_systemMoveTried) {
        m_systemMoveTried = true;
        QWindow* handle = window()->windowHandle();
        if (handle && handle->startSystemMove()) {
            m_systemMove = true;
            return;
        }
    }
    // Moves by the offset since the last event, not since the press.
    window()->move(window()->pos() + (at - m_dragFrom));
    m_dragFrom = at;
}

void ShapedBackground::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_systemMove = false;
    }
    emit released(event->button());
}

void ShapedBackground::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

}  // namespace quillon
