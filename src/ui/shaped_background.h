// The skinned window's background: shows the skin's picture, sizes the window
// to it, cuts the window's outline (a window mask, the X shape extension on
// X11) and drags the window by it.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QVector>
#include <QWidget>

namespace quillon {

// The outline of the main window and the start-up dialog: 640 by 460 with
// cut corners, 53 points.
const QVector<QPoint>& MainWindowOutline();

class ShapedBackground : public QWidget {
    Q_OBJECT
public:
    // Lies at the top left of `window`, which loses its frame.
    explicit ShapedBackground(QWidget* window);

    // Every maximal run of pixels in a row whose colour differs from the
    // bottom-left pixel's (the transparent colour).
    static QRegion ColourKeyRegion(const QImage& image);
    // The polygon through the points, winding fill.
    static QRegion PolygonRegion(const QVector<QPoint>& points);

    // Shows the picture and gives the window its size (the picture's, in
    // device-independent pixels) and outline. `outline` is the image the
    // transparent colour is read from; by default the picture itself.
    void setPicture(const QPixmap& picture, const QImage& outline = QImage());
    QPixmap picture() const { return m_picture; }

    // CalculateRegion: the outline from the picture's transparent colour
    // (true, the default) or from the region points (false, with more than 2).
    bool calculateRegion() const { return m_calculateRegion; }
    void setCalculateRegion(bool calculate);
    // RegPoints.
    const QVector<QPoint>& regionPoints() const { return m_points; }
    void setRegionPoints(const QVector<QPoint>& points);
    // The outline in force; empty when there is none.
    QRegion region() const { return m_region; }

    // Moveable: a left-button drag on the background moves the window.
    bool isMoveable() const { return m_moveable; }
    void setMoveable(bool moveable) { m_moveable = moveable; }

signals:
    void hovered();  // the mouse moved over the background
    void doubleClicked();
    void pressed(Qt::MouseButton button, QPoint globalPos);
    void released(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateRegion();

    QPixmap m_picture;
    QImage m_outline;  // 1x, for the transparent colour
    bool m_calculateRegion = true;
    QVector<QPoint> m_points;
    QRegion m_region;
    bool m_moveable = true;
    bool m_dragging = false;
    bool m_systemMove = false;  // the window manager drags the window
    bool m_systemMoveTried = false;
    QPoint m_dragFrom;
};

}  // namespace quillon
