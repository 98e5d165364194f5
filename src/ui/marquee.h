// The scrolling ticker (the main window's `mname`): coloured items that
// scroll left or right by 5 pixels a tick, or stand still.
//
// Text syntax: items separated by "|" (an empty piece ends the list); an item
// is "colour%text" or plain text. Colour 1 is green, 2 yellow, 3 red, any
// other number the colour value $00BBGGRR in decimal; plain items are green.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

class QAction;
class QMenu;

namespace quillon {

struct MarqueeItem {
    QString text;
    QColor colour;
    bool operator==(const MarqueeItem&) const = default;
};

class Marquee : public QFrame {
    Q_OBJECT
public:
    enum class Direction { tdLeft, tdRight, tdNone };
    enum class Speed { tsSlow, tsMedium, tsFast };
    enum class Order { toAscend, toDescend };

    static constexpr int kStep = 5;     // pixels a tick
    static constexpr int kItemGap = 5;  // between scrolling items
    static int Interval(Speed speed);   // 250, 60, 30 ms

    // An item's place in the frame shown next.
    struct Placement {
        int item;
        int x;
        bool operator==(const Placement&) const = default;
    };

    explicit Marquee(QWidget* parent = nullptr);
    ~Marquee() override;

    static QVector<MarqueeItem> ParseItems(const QString& text);

    QString text() const { return m_text; }
    // Parses and shows a new text; the scroll position stays.
    void setText(const QString& text);
    const QVector<MarqueeItem>& items() const { return m_items; }

    bool isActive() const { return m_active; }
    void setActive(bool active);  // runs or stops the timer, nothing else
    Direction direction() const { return m_direction; }
    void setDirection(Direction direction);
    Speed speed() const { return m_speed; }
    void setSpeed(Speed speed);
    int stillItemsNumber() const { return m_stillItemsNumber; }
    void setStillItemsNumber(int n);
    Order stillItemsOrder() const { return m_stillItemsOrder; }
    void setStillItemsOrder(Order order);
    QColor color() const { return m_color; }  // the background
    void setColor(const QColor& color);

    // The frame shown next: which items stand where, in drawing order.
    QVector<Placement> placements() const;
    int offset() const { return m_offset; }
    int joinedWidth() const { return m_joinedWidth; }  // every item's text and a blank
    int itemWidth(int item) const { return m_widths.value(item); }
    // The contents rectangle shrunk by 4 pixels on every side.
    QRect innerRect() const;

    // One timer step: moves the text and repaints what moved.
    void tick();

    // "S&peed", "&Direction", "E&xit": shown on a context-menu request (a
    // window with a menu of its own sets Qt::PreventContextMenu).
    QMenu* builtInMenu() const { return m_menu; }

signals:
    void exitRequested();  // the built-in menu's "E&xit"
    void pressed(Qt::MouseButton button, QPoint globalPos);
    void clicked();
    void doubleClicked();
    void hovered();  // the mouse moved over the ticker

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void measure();
    void renderItems();
    void startTimer();
    void updateMenuChecks();

    QString m_text;
    QVector<MarqueeItem> m_items;
    QVector<int> m_widths;       // each item's text
    QVector<int> m_stillWidths;  // each item's text and a blank
    int m_joinedWidth = 0;
    int m_lineHeight = 0;
    int m_ascent = 0;
    int m_offset = 0;
    bool m_active = false;
    Direction m_direction = Direction::tdLeft;
    Speed m_speed = Speed::tsSlow;
    int m_stillItemsNumber = 2;
    Order m_stillItemsOrder = Order::toDescend;
    QColor m_color = Qt::black;
    QBasicTimer m_timer;

    // Each item's text drawn once; empty where an item is too wide to keep.
    QVector<QPixmap> m_pixmaps;
    bool m_pixmapsValid = false;
    qreal m_pixmapRatio = 0;

    QMenu* m_menu = nullptr;
    std::array<QAction*, 3> m_speedActions{};
    std::array<QAction*, 2> m_directionActions{};
};

// The text work of showing a ticker text in the skin's colours: the colour
// prefixes the text carries are dropped and each "|" segment gets the prefix
// of its place (1, 2, 3, 4, then 1 again for the fifth, which holds the rest).
struct TickerText {
    QString text;  // for Marquee::setText
    QString hint;  // the five segments without prefixes, separated by blanks
};
TickerText ColourTickerText(const QString& text, const std::array<QString, 4>& prefixes);

// The settings "MDirection" ("Left" or empty, "Right", "None"; anything else,
// even "left", leaves the direction as it is) and "MSpeed" ("Slow" or
// anything unknown, "Medium", "Fast").
std::optional<Marquee::Direction> TickerDirectionFromSetting(const QString& value);
QString TickerDirectionSetting(Marquee::Direction direction);
Marquee::Speed TickerSpeedFromSetting(const QString& value);
QString TickerSpeedSetting(Marquee::Speed speed);

}  // namespace quillon
