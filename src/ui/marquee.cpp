/*
 * Shows a list of coloured text items in a frame that either scrolls them or shows a few of them
 * standing still. ParseItems turns the "|" and "%" syntax into items. measure() takes each item's
 * width and the joined width from the font, renderItems() draws each item once into a pixmap, and
 * paintEvent() draws the positions placements() computes from m_offset using those pixmaps. A
 * QBasicTimer drives tick(), which advances m_offset by kStep and wraps it, at the interval the
 * speed gives. A built-in context menu sets speed and direction, and free functions convert
 * setting strings and apply skin colour prefixes to ticker text.
 */
#include "ui/marquee.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

namespace quillon {

namespace {

// Wider item texts are drawn directly rather than kept as pictures.
constexpr int kMaxCachedItemWidth = 4096;

std::optional<QColor> ColourOfNumber(const QString& number) {
    // At most nine digits, so toUInt cannot overflow quint32 (999999999 is the largest).
    if (number.isEmpty() || number.size() > 9) return std::nullopt;
    for (QChar c : number)
        if (c < u'0' || c > u'9') return std::nullopt;
    // 1, 2 and 3 are fixed colours; any other number is split into bytes.
    const quint32 v = number.toUInt();
    switch (v) {
        case 1:
            return QColor(0, 255, 0);
        case 2:
            return QColor(255, 255, 0);
        case 3:
            return QColor(255, 0, 0);
        default:
            if (v > 0xFFFFFF) return std::nullopt;
            // The low byte is red, the next green, the third blue: 255 gives red, 65280 green,
            // 16711680 blue, and 0 black. Numbers above 0xFFFFFF are rejected.
            return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    }
}

// Drops a leading colour prefix (a decimal number and "%"); a text that does
// not start with one keeps all of it, so that a "%" in a name is shown.
QString DropColourPrefix(const QString& s) {
    qsizetype digits = 0;
    while (digits < s.size() && s[digits] >= u'0' && s[digits] <= u'9') ++digits;
    // "12%abc" gives "abc". "%abc" (no digits) and "12" (nothing after the digits) are both
    // returned whole.
    return digits > 0 && digits < s.size() && s[digits] == u'%' ? s.mid(digits + 1) : s;
}

}  // namespace

int Marquee::Interval(Speed speed) {
    switch (speed) {
        case Speed::tsSlow:
            return 250;
        case Speed::tsMedium:
            return 60;
        case Speed::tsFast:
            return 30;
    }
    // Reached only for a value outside the enum; it falls back to the slow interval.
    return 250;
}

Marquee::Marquee(QWidget* parent) : QFrame(parent) {
    // Every pixel is painted here: nothing beneath needs repainting, and
    // scrolling can move the painted text instead of drawing it again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets mouseMoveEvent emit hovered() even while no button is held.
    setMouseTracking(true);

    m_menu = new QMenu(this);
    QMenu* speedMenu = m_menu->addMenu(QStringLiteral("S&peed"));
    auto* speedGroup = new QActionGroup(this);
    // The array order matches Speed's values, because updateMenuChecks indexes m_speedActions by
    // the enum value.
    const std::array<std::pair<const char*, Speed>, 3> speeds{
        {{"&Slow", Speed::tsSlow}, {"&Medium", Speed::tsMedium}, {"&Fast", Speed::tsFast}}};
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        QAction* a = speedMenu->addAction(QString::fromLatin1(speeds[i].first));
        a->setCheckable(true);
        speedGroup->addAction(a);
        const Speed s = speeds[i].second;
        connect(a, &QAction::triggered, this, [this, s] { setSpeed(s); });
        m_speedActions[i] = a;
    }
    QMenu* directionMenu = m_menu->addMenu(QStringLiteral("&Direction"));
    auto* directionGroup = new QActionGroup(this);
    // Both direction entries may be unchecked, which is how tdNone shows in the menu.
    directionGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::array<std::pair<const char*, Direction>, 2> directions{
        {{"&Left", Direction::tdLeft}, {"&Right", Direction::tdRight}}};
    for (std::size_t i = 0; i < directions.size(); ++i) {
        QAction* a = directionMenu->addAction(QString::fromLatin1(directions[i].first));
        a->setCheckable(true);
        directionGroup->addAction(a);
        const Direction d = directions[i].second;
        connect(a, &QAction::triggered, this, [this, d] { setDirection(d); });
        m_directionActions[i] = a;
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("E&xit")), &QAction::triggered, this, &Marquee::exitRequested);
    // The menu's checks and the measurements start out matching the defaults.
    updateMenuChecks();
    measure();
}

Marquee::~Marquee() = default;

QVector<MarqueeItem> Marquee::ParseItems(const QString& text) {
    QVector<MarqueeItem> items;
    if (text.isEmpty()) return items;
    QStringList pieces;
    if (text.contains(u'|')) {
        for (const QString& piece : text.split(u'|')) {
            // An empty piece ends the list: "a|b||c" yields only "a" and "b", and a trailing "|"
            // adds nothing.
            if (piece.isEmpty()) break;
            pieces << piece;
        }
    } else {
        pieces << text;
    }
    for (const QString& piece : pieces) {
        QStringList parts = piece.split(u'%');
        // A final "%" closes the text rather than starting another part.
        if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
        // Default: the whole piece, green. It is replaced only when there are exactly two parts
        // and the first is a valid colour number, so "x%y" or "1%a%b" show as typed.
        MarqueeItem item{piece, QColor(0, 255, 0)};
        if (parts.size() == 2) {
            if (const auto colour = ColourOfNumber(parts[0])) item = {parts[1], *colour};
        }
        items << item;
    }
    return items;
}

void Marquee::setText(const QString& text) {
    // The timer is stopped while the items and widths change and restarted only if it was running.
    // m_offset is left alone.
    const bool running = m_timer.isActive();
    m_timer.stop();
    m_text = text;
    m_items = ParseItems(text);
    measure();
    update();
    if (running) startTimer();
}

void Marquee::setActive(bool active) {
    // m_active only records the request; isActive() reports it, not the timer's state.
    m_active = active;
    if (active)
        startTimer();
    else
        m_timer.stop();
}

void Marquee::setDirection(Direction direction) {
    if (direction == m_direction) return;
    m_direction = direction;
    updateMenuChecks();
    update();
}

void Marquee::setSpeed(Speed speed) {
    m_speed = speed;
    updateMenuChecks();
    // QBasicTimer::start restarts a running timer, so the new interval takes effect at once; a
    // stopped timer stays stopped.
    if (m_timer.isActive()) startTimer();
}

void Marquee::setStillItemsNumber(int n) {
    // Negative counts become 0. Only still mode shows these values, so only then does a repaint
    // happen.
    m_stillItemsNumber = std::max(0, n);
    if (m_direction == Direction::tdNone) update();
}

void Marquee::setStillItemsOrder(Order order) {
    m_stillItemsOrder = order;
    if (m_direction == Direction::tdNone) update();
}

void Marquee::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    // The cached pixmaps are filled with the background colour, so they must be drawn again.
    m_pixmapsValid = false;
    update();
}

QRect Marquee::innerRect() const {
    return contentsRect().adjusted(4, 4, -4, -4);
}

QVector<Marquee::Placement> Marquee::placements() const {
    QVector<Placement> out;
    const int count = static_cast<int>(m_items.size());
    if (m_direction == Direction::tdNone) {
        // Still mode shows at most m_stillItemsNumber items from the start of the list, placed
        // from x = 0 and spaced by each text plus a blank.
        const int n = std::min(m_stillItemsNumber, count);
        int x = 0;
        for (int k = 0; k < n; ++k) {
            // toDescend reverses the chosen items: with 2 shown, item 1 comes first and item 0
            // second.
            const int i = m_stillItemsOrder == Order::toDescend ? n - 1 - k : k;
            out.push_back({i, x});
            x += m_stillWidths[i];
        }
        return out;
    }
    // Leftward scrolling starts the strip at the right edge and moves it left as m_offset grows.
    // Rightward scrolling places it at m_offset + 3.
    int x = m_direction == Direction::tdLeft ? width() - m_offset : m_offset + 3;
    for (int i = 0; i < count; ++i) {
        out.push_back({i, x});
        // Scrolling items are spaced by their own width plus kItemGap.
        x += m_widths[i] + kItemGap;
    }
    return out;
}

void Marquee::tick() {
    if (m_direction == Direction::tdNone) return;
    const int before = m_offset;
    m_offset += kStep;
    if (m_direction == Direction::tdLeft) {
        // Wraps once the whole strip has passed the left edge: width() to bring its start to the
        // edge plus m_joinedWidth for it to leave.
        if (m_offset >= m_joinedWidth + width()) m_offset = 0;
    } else {
        const QRect inner = innerRect();
        // Wraps once the strip's start passes the inner right edge, then restarts with the strip
        // just off the left side.
        if (m_offset >= inner.x() + inner.width()) m_offset = inner.x() - m_joinedWidth;
    }
    // The whole strip is drawn again from the item pictures: on X11 that costs
    // less than moving the painted strip with QWidget::scroll(), which waits
    // for the server.
    if (m_offset != before && isVisible()) update(contentsRect());
}

void Marquee::measure() {
    const QFontMetrics fm(font());
    m_widths.clear();
    m_stillWidths.clear();
    QString joined;
    for (const MarqueeItem& item : m_items) {
        m_widths << fm.horizontalAdvance(item.text);
        // Still placements include a trailing blank so neighbouring items stay apart.
        m_stillWidths << fm.horizontalAdvance(item.text + u' ');
        joined += item.text + u' ';
    }
    // Measured as one string rather than summed, so it includes the blanks and any kerning between
    // items.
    m_joinedWidth = fm.horizontalAdvance(joined);
    m_lineHeight = fm.height();
    m_ascent = fm.ascent();
    // Widths or font may have changed, so the next paint draws the pixmaps again.
    m_pixmapsValid = false;
}

void Marquee::renderItems() {
    const qreal ratio = devicePixelRatioF();
    m_pixmaps.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        const int w = m_widths[i];
        // Empty texts and those wider than kMaxCachedItemWidth get a null pixmap, and paintEvent
        // draws their text directly.
        if (w <= 0 || w > kMaxCachedItemWidth) {
            m_pixmaps << QPixmap();
            continue;
        }
        // The size is in device pixels, and the stored ratio makes the painter work in logical
        // pixels.
        QPixmap pm(QSize(w, m_lineHeight) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(m_color);
        QPainter p(&pm);
        p.setFont(font());
        p.setPen(m_items[i].colour);
        p.drawText(0, m_ascent, m_items[i].text);
        p.end();
        m_pixmaps << pm;
    }
    m_pixmapsValid = true;
    // paintEvent compares this with the current ratio, so a move to a screen with a different
    // density redraws the cache.
    m_pixmapRatio = ratio;
}

void Marquee::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The whole exposed rectangle is filled first, as WA_OpaquePaintEvent requires, before the
    // frame and text.
    p.fillRect(event->rect(), m_color);
    if (frameShape() != QFrame::NoFrame) drawFrame(&p);
    const QRect area = contentsRect();
    const QRect clip = area & event->rect();
    if (clip.isEmpty() || m_items.isEmpty()) return;
    // The cache is rebuilt lazily here, after colour, font, size or ratio changes.
    if (!m_pixmapsValid || m_pixmapRatio != devicePixelRatioF()) renderItems();
    p.setClipRect(clip);
    // The text line is centred vertically in the contents rectangle.
    const int y = area.y() + (area.height() - m_lineHeight) / 2;
    for (const Placement& place : placements()) {
        const int w = m_widths[place.item];
        // Items wholly left or right of the clip are skipped, so long lists cost little per tick.
        if (place.x + w <= clip.left() || place.x > clip.right()) continue;
        const QPixmap& pm = m_pixmaps[place.item];
        if (!pm.isNull()) {
            p.drawPixmap(place.x, y, pm);
        } else {
            p.setFont(font());
            p.setPen(m_items[place.item].colour);
            p.drawText(place.x, y + m_ascent, m_items[place.item].text);
        }
    }
}

void Marquee::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The scroll restarts from its initial position at the new width.
    m_offset = 0;
    m_pixmapsValid = false;
}

void Marquee::changeEvent(QEvent* event) {
    // A new font changes every width and the line height.
    if (event->type() == QEvent::FontChange) {
        measure();
        update();
    }
    QFrame::changeEvent(event);
}

void Marquee::timerEvent(QTimerEvent* event) {
    // Only this widget's marquee timer drives tick(); other timers go to QFrame.
    if (event->timerId() == m_timer.timerId())
        tick();
    else
        QFrame::timerEvent(event);
}

void Marquee::mousePressEvent(QMouseEvent* event) {
    emit pressed(event->button(), event->globalPosition().toPoint());
}

void Marquee::mouseReleaseEvent(QMouseEvent* event) {
    // clicked() fires only for a left-button release that ends inside the widget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void Marquee::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

void Marquee::mouseMoveEvent(QMouseEvent*) {
    emit hovered();
}

void Marquee::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->popup(event->globalPos());
}

void Marquee::startTimer() {
    m_timer.start(Interval(m_speed), this);
}

void Marquee::updateMenuChecks() {
    // The speed action's index is the enum value, in the order built in the constructor: slow,
    // medium, fast.
    m_speedActions[static_cast<int>(m_speed)]->setChecked(true);
    m_directionActions[0]->setChecked(m_direction == Direction::tdLeft);
    m_directionActions[1]->setChecked(m_direction == Direction::tdRight);
}

TickerText ColourTickerText(const QString& text, const std::array<QString, 4>& prefixes) {
    // The whole text's leading prefix is dropped, and the loop drops the prefix after each "|" it
    // splits off.
    QString rest = DropColourPrefix(text);
    QStringList segments;
    // At most four segments are split off; everything after the fourth "|", further bars included,
    // stays in rest as the fifth.
    while (segments.size() < 4) {
        const qsizetype bar = rest.indexOf(u'|');
        if (bar < 0) break;
        segments << rest.left(bar);
        rest = DropColourPrefix(rest.mid(bar + 1));
    }
    TickerText out;
    QStringList hint = segments;
    while (hint.size() < 4) hint << QString();
    hint << rest;
    out.hint = hint.join(u' ');
    segments << rest;
    QStringList shown;
    // Segment i takes prefix i mod 4, so "a|b" becomes prefix 1 + "a" | prefix 2 + "b", and a
    // fifth segment takes prefix 1 again.
    for (int i = 0; i < segments.size(); ++i) shown << prefixes[i % 4] + segments[i];
    out.text = shown.join(u'|');
    return out;
}

std::optional<Marquee::Direction> TickerDirectionFromSetting(const QString& value) {
    // An empty setting counts as Left. Case matters, and unknown values give nullopt.
    if (value.isEmpty() || value == u"Left") return Marquee::Direction::tdLeft;
    if (value == u"Right") return Marquee::Direction::tdRight;
    if (value == u"None") return Marquee::Direction::tdNone;
    return std::nullopt;
}

QString TickerDirectionSetting(Marquee::Direction direction) {
    switch (direction) {
        case Marquee::Direction::tdLeft:
            return QStringLiteral("Left");
        case Marquee::Direction::tdRight:
            return QStringLiteral("Right");
        case Marquee::Direction::tdNone:
            return QStringLiteral("None");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("Left");
}

Marquee::Speed TickerSpeedFromSetting(const QString& value) {
    if (value == u"Medium") return Marquee::Speed::tsMedium;
    if (value == u"Fast") return Marquee::Speed::tsFast;
    // Any value other than "Medium" or "Fast", empty included, gives slow.
    return Marquee::Speed::tsSlow;
}

QString TickerSpeedSetting(Marquee::Speed speed) {
    switch (speed) {
        case Marquee::Speed::tsSlow:
            return QStringLiteral("Slow");
        case Marquee::Speed::tsMedium:
            return QStringLiteral("Medium");
        case Marquee::Speed::tsFast:
            return QStringLiteral("Fast");
    }
    return QStringLiteral("Slow");
}

}  // namespace quillon
