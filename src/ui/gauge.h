// The bar gauge (the main window's volume indicator `CGauge1`): a value
// between two bounds shown as a bar with its percentage drawn inverted over it.
#pragma once

#include <QColor>
#include <QWidget>

namespace quillon {

class Gauge : public QWidget {
    Q_OBJECT
public:
    enum class Kind { gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle, gkText };
    enum class BorderStyle { None, Single };

    explicit Gauge(QWidget* parent = nullptr);

    // (progress - min) * 100 / (max - min), truncated; 0 when max == min.
    static int PercentDone(qint64 minValue, qint64 maxValue, qint64 progress);
    int percentDone() const { return PercentDone(m_min, m_max, m_progress); }

    qint64 minValue() const { return m_min; }
    qint64 maxValue() const { return m_max; }
    qint64 progress() const { return m_progress; }
    // A minimum above the maximum becomes maximum - 1, a maximum below the
    // minimum becomes minimum + 1; the progress is kept inside.
    void setMinValue(qint64 value);
    void setMaxValue(qint64 value);
    // Clamped into [min, max]; repaints only when the percentage changes
    // (the volume indicator is set often).
    void setProgress(qint64 value);
    void addProgress(qint64 n);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    bool showText() const { return m_showText; }
    void setShowText(bool show);
    BorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(BorderStyle style);
    QColor foreColor() const { return m_fore; }
    void setForeColor(const QColor& colour);
    QColor backColor() const { return m_back; }
    void setBackColor(const QColor& colour);

    // Where the gauge draws (inside the frame), and the filled part of a bar.
    QRect area() const;
    QRect barRect() const;

    QSize sizeHint() const override { return {100, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawKind(QPainter& p, const QRect& area) const;

    Kind m_kind = Kind::gkHorizontalBar;
    qint64 m_min = 0;
    qint64 m_max = 100;
    qint64 m_progress = 0;
    bool m_showText = true;
    BorderStyle m_border = BorderStyle::Single;
    QColor m_fore = Qt::black;
    QColor m_back = Qt::white;
};

}  // namespace quillon
