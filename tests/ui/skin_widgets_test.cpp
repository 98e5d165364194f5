/*
 * Exercises the skin widgets through their public calls and rendered pixels, with no event loop
 * running. Events go in synchronously through QApplication::sendEvent, and pictures come out
 * through grab(). Marquee is checked for how it parses coloured items, where it places them as its
 * offset advances or stands still, its context menu and its painting. The TickerText helpers are
 * checked for recolouring segments and for mapping setting names. Gauge is checked for its
 * percentage arithmetic, bound clamping and inverted label. ImageButton, ShapedBackground and
 * LevelTrace are driven with skin pictures, synthetic mouse events and small hand-built images,
 * and judged by the picture shown, the window mask or position, and pixel colours.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "test_support.h"
#include "ui/gauge.h"
#include "ui/marquee.h"
#include "ui/shaped_background.h"
#include "ui/skin_widgets.h"
#include "ui_test_support.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// These are the colours the marquee gives to item numbers 1, 2 and 3; green is also the colour of
// plain text.
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

// Builds an event carrying both the local point and its global mapping and delivers it
// synchronously, so the widget reacts before the call returns. buttons is the button state after
// the event, which is why a release passes Qt::NoButton.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Searches depth first through submenus and returns the first action whose text matches exactly,
// mnemonic ampersand included, or nullptr when none does.
QAction* FindAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* found = FindAction(a->menu(), text)) return found;
    }
    return nullptr;
}

}  // namespace

TEST(Marquee, ParsesItemsAndTheirColours) {
    using Items = QVector<MarqueeItem>;
    auto s = [](const char* t) { return QString::fromUtf8(t); };
    // A piece "n%text" is coloured when n is a whole number from 0 to 16777215. The numbers 1, 2
    // and 3 pick green, yellow and red; other numbers hold red in the low byte and blue in the
    // high byte, so 255 gives red and 16711680 gives blue. Any other piece is kept whole as plain
    // green text.
    const std::pair<const char*, Items> cases[] = {
        {"65280%abc|255%def", {{s("abc"), kGreen}, {s("def"), kRed}}},
        {"plain text", {{s("plain text"), kGreen}}},
        {"1%a|2%b|3%c|16711680%d|0%e",
         {{s("a"), kGreen},
          {s("b"), kYellow},
          {s("c"), kRed},
          {s("d"), QColor(0, 0, 255)},
          {s("e"), QColor(0, 0, 0)}}},
        {"1%a|2%b||3%c", {{s("a"), kGreen}, {s("b"), kYellow}}},  // an empty piece ends the list
        {"|1%a", {}},
        {"1%a|", {{s("a"), kGreen}}},
        {"255%", {{s("255%"), kGreen}}},    // a number and "%" alone is plain
        {"255%def%", {{s("def"), kRed}}},   // a final "%" closes the text
        {"1%a%b", {{s("1%a%b"), kGreen}}},  // three parts: plain
        {"x%abc", {{s("x%abc"), kGreen}}},  // no number: plain
        {"-5%abc", {{s("-5%abc"), kGreen}}},
        {"16777216%abc", {{s("16777216%abc"), kGreen}}},  // beyond $FFFFFF
        {"", {}},
    };
    // SCOPED_TRACE attaches the input text to any failure in the loop, so the failing case is
    // named.
    for (const auto& [text, items] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Marquee::ParseItems(QString::fromUtf8(text)), items);
    }
}

TEST(Marquee, LeftTickerMovesFivePixelsATickAndStartsOver) {
    Marquee m;
    // A left ticker's first item starts at the right edge, x = 89, and the next item follows after
    // the first's width plus a 5-pixel gap.
    m.resize(89, 20);
    m.show();
    m.setText(QStringLiteral("1%abc|3%defgh"));
    const QFontMetrics fm(m.font());
    const int w0 = fm.horizontalAdvance(QStringLiteral("abc"));
    // joinedWidth measures the items joined by blanks, with a trailing blank.
    EXPECT_EQ(m.joinedWidth(), fm.horizontalAdvance(QStringLiteral("abc defgh ")));
    EXPECT_EQ(m.placements(), (QVector<Marquee::Placement>{{0, 89}, {1, 89 + w0 + 5}}));
    // Each tick adds 5 to the offset and moves every item left by the same amount, so two ticks
    // put item 0 at 89 - 10 = 79.
    m.tick();
    m.tick();
    EXPECT_EQ(m.offset(), 10);
    EXPECT_EQ(m.placements(), (QVector<Marquee::Placement>{{0, 79}, {1, 79 + w0 + 5}}));
    // Starts over once the whole text has left: offset >= text width + control width.
    const int ticks = (m.joinedWidth() + 89 + 4) / 5;
    // ticks is the ceiling of (joinedWidth + 89) / 5, the tick on which the offset first reaches
    // the reset threshold; the loop starts at 2 because two ticks have already run, and it stops
    // one short. With a joinedWidth of 60, ticks = 153 / 5 = 30: after 29 ticks the offset is 145,
    // still below 149, and the 30th tick resets it to 0.
    for (int i = 2; i < ticks - 1; ++i) m.tick();
    EXPECT_EQ(m.offset(), 5 * (ticks - 1));
    m.tick();
    EXPECT_EQ(m.offset(), 0);
    // A resize starts over too.
    m.tick();
    // The tick just before makes the offset nonzero, so a 0 afterwards can only come from the
    // resize.
    m.resize(120, 20);
    EXPECT_EQ(m.offset(), 0);
}

TEST(Marquee, RightTickerEntersAgainFromTheLeft) {
    Marquee m;
    m.resize(60, 20);
    m.setDirection(Marquee::Direction::tdRight);
    m.setText(QStringLiteral("1%abc|2%de"));
    const QFontMetrics fm(m.font());
    const int w0 = fm.horizontalAdvance(QStringLiteral("abc"));
    // A right ticker places its first item at x = 3 plus the offset: 3 at offset 0 here, and 7 -
    // joinedWidth after the wrap below.
    EXPECT_EQ(m.placements(), (QVector<Marquee::Placement>{{0, 3}, {1, 3 + w0 + 5}}));
    // The inner rectangle ends at 60 - 4 = 56: the offset passes it at 60.
    for (int i = 0; i < 11; ++i) m.tick();
    EXPECT_EQ(m.offset(), 55);
    // The 12th tick would take the offset to 60, so the offset restarts at 4 - joinedWidth and the
    // text enters again from the left.
    m.tick();
    EXPECT_EQ(m.offset(), 4 - m.joinedWidth());
    EXPECT_EQ(m.placements().first(), (Marquee::Placement{0, 7 - m.joinedWidth()}));
}

TEST(Marquee, StandingTickerShowsTheFirstItemsInItsOrder) {
    Marquee m;
    m.resize(200, 20);
    m.setDirection(Marquee::Direction::tdNone);
    m.setText(QStringLiteral("1%one|2%two|3%three"));
    const QFontMetrics fm(m.font());
    const int one = fm.horizontalAdvance(QStringLiteral("one "));
    const int two = fm.horizontalAdvance(QStringLiteral("two "));
    // With three items and no setting, two items stand, the second before the first: item 1 at x =
    // 0, and item 0 after the width of "two " with its blank.
    EXPECT_EQ(m.placements(), (QVector<Marquee::Placement>{{1, 0}, {0, two}}));
    // A standing ticker ignores ticks.
    m.tick();
    EXPECT_EQ(m.offset(), 0);
    m.setStillItemsOrder(Marquee::Order::toAscend);
    EXPECT_EQ(m.placements(), (QVector<Marquee::Placement>{{0, 0}, {1, one}}));
    // The count is capped by the items parsed, so asking for 5 shows all 3, and 0 shows none.
    m.setStillItemsNumber(5);
    EXPECT_EQ(m.placements().size(), 3);
    m.setStillItemsNumber(0);
    EXPECT_TRUE(m.placements().isEmpty());
}

TEST(Marquee, MenuSetsSpeedAndDirectionAndAsksToExit) {
    Marquee m;
    EXPECT_EQ(Marquee::Interval(Marquee::Speed::tsSlow), 250);
    EXPECT_EQ(Marquee::Interval(Marquee::Speed::tsMedium), 60);
    EXPECT_EQ(Marquee::Interval(Marquee::Speed::tsFast), 30);
    // Actions are found by their menu text, ampersand included; the ASSERT stops the test before a
    // null action could be triggered.
    QAction* slow = FindAction(m.builtInMenu(), QStringLiteral("&Slow"));
    QAction* fast = FindAction(m.builtInMenu(), QStringLiteral("&Fast"));
    QAction* right = FindAction(m.builtInMenu(), QStringLiteral("&Right"));
    QAction* exit = FindAction(m.builtInMenu(), QStringLiteral("E&xit"));
    ASSERT_TRUE(slow && fast && right && exit);
    // Slow starts checked, and the speed actions exclude one another: triggering Fast unchecks
    // Slow.
    EXPECT_TRUE(slow->isChecked());
    fast->trigger();
    EXPECT_EQ(m.speed(), Marquee::Speed::tsFast);
    EXPECT_FALSE(slow->isChecked());
    right->trigger();
    EXPECT_EQ(m.direction(), Marquee::Direction::tdRight);
    int exits = 0;
    // The connection is made after the other triggers, so only the Exit trigger can be counted.
    QObject::connect(&m, &Marquee::exitRequested, [&] { ++exits; });
    exit->trigger();
    EXPECT_EQ(exits, 1);
}

TEST(Marquee, PaintsItemsInTheirColoursOnTheBackground) {
    Marquee m;
    m.resize(300, 30);
    m.setColor(Qt::black);
    QFont f = m.font();
    // A 20-pixel bold font gives strokes solid enough that pure-coloured pixels remain beyond the
    // antialiased edges.
    f.setPixelSize(20);
    f.setBold(true);
    m.setFont(f);
    m.setDirection(Marquee::Direction::tdNone);
    // Ascending order keeps item 0 (255, red) left of item 1 (16711680, blue), so split, item 1's
    // x, divides the picture between the two colours.
    m.setStillItemsOrder(Marquee::Order::toAscend);
    m.setText(QStringLiteral("255%MMM|16711680%MMM"));
    const QImage shot = m.grab().toImage();
    const int split = m.placements()[1].x;
    auto count = [&](const QColor& c, int from, int to) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = from; x < to; ++x) n += shot.pixelColor(x, y) == c;
        return n;
    };
    EXPECT_GT(count(kRed, 0, split), 20);
    EXPECT_EQ(count(QColor(0, 0, 255), 0, split), 0);
    EXPECT_GT(count(QColor(0, 0, 255), split, shot.width()), 20);
    // The top-right pixel lies past both items and shows the background colour given to setColor.
    EXPECT_EQ(shot.pixelColor(299, 0), QColor(Qt::black));
}

TEST(TickerText, SegmentsTakeTheColourOfTheirPlace) {
    const std::array<QString, 4> c{QStringLiteral("11%"), QStringLiteral("22%"), QStringLiteral("33%"),
                                   QStringLiteral("44%")};
    // Each segment's colour number is replaced by the entry of c for its place, whatever number it
    // carried: the first segment gets c[0], the second c[1].
    const TickerText two = ColourTickerText(QStringLiteral("5%26.01.2024|6%10:00:00"), c);
    EXPECT_EQ(two.text, QStringLiteral("11%26.01.2024|22%10:00:00"));
    // The fifth segment wraps round to c[0]. hint joins the segments' texts with blanks and leaves
    // out their colour numbers.
    const TickerText five =
        ColourTickerText(QStringLiteral("44%meeting|33%(Section: 2)|11%01.02.2024|22%09:30:00|11%Budget"), c);
    EXPECT_EQ(five.text, QStringLiteral("11%meeting|22%(Section: 2)|33%01.02.2024|44%09:30:00|11%Budget"));
    EXPECT_EQ(five.hint, QStringLiteral("meeting (Section: 2) 01.02.2024 09:30:00 Budget"));
    // Texts the program does not build are still shown: the sixth segment stays with the fifth.
    const TickerText six = ColourTickerText(QStringLiteral("a|b|c|d|e|f%%|"), c);
    // Segments without a colour number get one too. Only five segments are recoloured and the rest
    // is kept as written, yet ParseItems still counts six items.
    EXPECT_EQ(six.text, QStringLiteral("11%a|22%b|33%c|44%d|11%e|f%%|"));
    EXPECT_EQ(Marquee::ParseItems(six.text).size(), 6);
}

TEST(TickerText, SettingsNameDirectionAndSpeed) {
    // Names must match exactly. An empty setting gives the default (left, slow), a wrongly cased
    // name gives nullopt, and the two Setting functions map values back to names.
    EXPECT_EQ(TickerDirectionFromSetting(QString()), Marquee::Direction::tdLeft);
    EXPECT_EQ(TickerDirectionFromSetting(QStringLiteral("Right")), Marquee::Direction::tdRight);
    EXPECT_EQ(TickerDirectionFromSetting(QStringLiteral("None")), Marquee::Direction::tdNone);
    EXPECT_EQ(TickerDirectionFromSetting(QStringLiteral("left")), std::nullopt);
    EXPECT_EQ(TickerSpeedFromSetting(QStringLiteral("Fast")), Marquee::Speed::tsFast);
    EXPECT_EQ(TickerSpeedFromSetting(QString()), Marquee::Speed::tsSlow);
    EXPECT_EQ(TickerSpeedSetting(Marquee::Speed::tsMedium), QStringLiteral("Medium"));
    EXPECT_EQ(TickerDirectionSetting(Marquee::Direction::tdNone), QStringLiteral("None"));
}

TEST(Gauge, PercentDoneIsTruncatedAndZeroForAnEmptyRange) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // {min, max, progress, percent}
    const std::array<std::array<qint64, 4>, 10> cases{{
        {0, 100, 50, 50},
        {0, 3, 2, 66},
        {-10, 10, 0, 50},
        {5, 5, 5, 0},
        {0, 100, 150, 100},
        {0, 100, -1, 0},
        {kMin, kMax, kMax, 100},
        {kMin, kMax, 0, 50},
        {kMin, kMax, -1, 49},
        {0, 65535, 32768, 50},
    }};
    // The percentage is truncated, not rounded: 2 of 0..3 is 66.67% and gives 66, and 32768 of
    // 0..65535 is 50.0008% and gives 50. Progress outside the range clamps to 0 or 100, and an
    // empty range gives 0. The full qint64 range is handled too: -1 gives 49 and 0 gives 50.
    for (const auto& [min, max, progress, percent] : cases) {
        SCOPED_TRACE(std::to_string(min) + ".." + std::to_string(max) + " at " + std::to_string(progress));
        EXPECT_EQ(Gauge::PercentDone(min, max, progress), percent);
    }
    Gauge g;
    // A maximum equal to the minimum is kept as it is (7) and not pushed to minimum + 1.
    g.setMinValue(7);
    g.setMaxValue(7);
    EXPECT_EQ(g.maxValue(), 7);
    EXPECT_EQ(g.percentDone(), 0);
}

TEST(Gauge, BoundsStayOrderedAndTheBarFillsItsShare) {
    Gauge g;
    g.setBorderStyle(Gauge::BorderStyle::None);
    // With no border the bar starts at the widget's corner and is as tall as the widget.
    g.resize(58, 10);
    g.setProgress(50);
    EXPECT_EQ(g.barRect(), QRect(0, 0, 29, 10));  // trunc(50 * 59 * 0.01)
    // Progress clamps to the maximum, here the default of 100, and a full bar covers exactly the
    // area.
    g.setProgress(150);
    EXPECT_EQ(g.progress(), 100);
    EXPECT_EQ(g.barRect(), g.area());
    g.setProgress(0);
    EXPECT_TRUE(g.barRect().isEmpty());
    // A single border takes one pixel from each side, so 58 by 10 becomes 56 by 8 at (1, 1).
    g.setBorderStyle(Gauge::BorderStyle::Single);
    EXPECT_EQ(g.area(), QRect(1, 1, 56, 8));

    // Progress 80 is set first so that lowering the maximum must pull it down: with the minimum at
    // 0, a maximum of -5 becomes 1 and progress becomes 1.
    g.setProgress(80);
    g.setMaxValue(-5);  // below the minimum: minimum + 1
    EXPECT_EQ(g.maxValue(), 1);
    EXPECT_EQ(g.progress(), 1);
    g.setMinValue(10);  // above the maximum: maximum - 1
    EXPECT_EQ(g.minValue(), 0);
    // addProgress clamps like setProgress: 1 - 5 gives 0, and 0 plus the largest qint64 stops at
    // the maximum, 1.
    g.addProgress(-5);
    EXPECT_EQ(g.progress(), 0);
    g.addProgress(std::numeric_limits<qint64>::max());
    EXPECT_EQ(g.progress(), 1);
}

TEST(Gauge, PercentageShowsInvertedOverTheBar) {
    Gauge g;
    g.resize(100, 24);
    g.setForeColor(Qt::black);
    g.setBackColor(Qt::white);
    QFont f = g.font();
    f.setPixelSize(18);
    f.setBold(true);
    g.setFont(f);
    // With the one-pixel frame, columns 1 to 49 are counted below as bar and columns 51 to 98 as
    // background.
    g.setProgress(50);
    const QImage shot = g.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black));  // the frame
    EXPECT_EQ(shot.pixelColor(5, 2), QColor(Qt::black));  // the bar
    EXPECT_EQ(shot.pixelColor(95, 2), QColor(Qt::white));
    // The label "50%" must show in the background colour over the bar and in the foreground colour
    // over the background, so it is drawn inverted on each side of the bar's end.
    int whiteOnBar = 0, blackOnBack = 0;
    for (int y = 1; y < 23; ++y) {
        for (int x = 1; x < 50; ++x) whiteOnBar += shot.pixelColor(x, y) == QColor(Qt::white);
        for (int x = 51; x < 99; ++x) blackOnBack += shot.pixelColor(x, y) == QColor(Qt::black);
    }
    EXPECT_GT(whiteOnBar, 10);  // "50%" crosses the bar's end
    EXPECT_GT(blackOnBack, 10);
}

TEST(ImageButton, ShowsItsActivePictureAsTheProgramOrTheMouseSays) {
    QTemporaryDir root;
    // WriteSkin writes a test skin set named Test into the temporary folder, and SkinSet::Load
    // reads it back at the default density.
    WriteSkin(root.path(), QStringLiteral("Test"));
    const auto skin = SkinSet::Load(root.path(), QStringLiteral("Test"), SkinDensity{});
    ASSERT_TRUE(skin);
    QWidget window;
    auto* b = new ImageButton(&window);
    b->setSkinPictures(*skin, QStringLiteral("Play"));
    // The top-left pixel tells the normal picture from the active one.
    auto shown = [&] { return b->currentPicture().toImage().pixelColor(0, 0); };
    // The button takes its picture's size.
    EXPECT_EQ(b->size(), QSize(4, 4));
    EXPECT_EQ(shown(), kNormalColour);
    b->setActive(true);
    EXPECT_EQ(shown(), kActiveColour);
    // showPictureFile matches the button's own file names regardless of case and shows the
    // matching picture even while the button is active. A file of another button returns false and
    // leaves the picture as it was.
    EXPECT_TRUE(b->showPictureFile(QStringLiteral("PLAYM.BMP")));
    EXPECT_EQ(shown(), kNormalColour);
    EXPECT_TRUE(b->showPictureFile(QStringLiteral("playA.bmp")));
    EXPECT_EQ(shown(), kActiveColour);
    EXPECT_FALSE(b->showPictureFile(QStringLiteral("PauseM.bmp")));
    EXPECT_EQ(shown(), kActiveColour);
    b->setActive(false);

    // Buttons that light up by themselves: under the mouse, or while held.
    int clicks = 0;
    QObject::connect(b, &ImageButton::clicked, [&] { ++clicks; });
    // With Hover, the enter and leave events alone switch the picture.
    b->setActiveOn(ImageButton::ActiveOn::Hover);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(b, &enter);
    EXPECT_EQ(shown(), kActiveColour);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(shown(), kNormalColour);
    // With Press, the active picture shows only while the button is held. A release inside the
    // 4-by-4 button emits clicked; a release outside it, at (9, 1), does not.
    b->setActiveOn(ImageButton::ActiveOn::Press);
    SendMouse(b, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(shown(), kActiveColour);
    SendMouse(b, QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(shown(), kNormalColour);
    EXPECT_EQ(clicks, 1);
    SendMouse(b, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(b, QEvent::MouseButtonRelease, {9, 1}, Qt::LeftButton, Qt::NoButton);  // released outside
    EXPECT_EQ(clicks, 1);
}

TEST(ShapedBackground, OutlineFromTheTransparentColour) {
    // The bottom-left pixel's colour is transparent wherever it is.
    QImage image(9, 5, QImage::Format_RGB32);
    // The fill makes the key the bottom-left pixel's colour. Rows 1 and 2 are black except for a
    // key-coloured hole at x = 4, and the red pixel sits in the bottom-right corner.
    const QColor key(255, 0, 255);
    image.fill(key);
    for (int x = 2; x < 6; ++x) image.setPixelColor(x, 0, Qt::white);
    for (int y = 1; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            if (x != 4) image.setPixelColor(x, y, Qt::black);
    image.setPixelColor(8, 4, Qt::red);
    // The region must hold exactly the pixels that differ from the key, with the hole left out and
    // nothing beyond the image; a null image gives an empty region.
    const QRegion region = ShapedBackground::ColourKeyRegion(image);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(region.contains(QPoint(x, y)), image.pixelColor(x, y) != key) << x << "," << y;
    EXPECT_FALSE(region.contains(QPoint(9, 1)));
    EXPECT_TRUE(ShapedBackground::ColourKeyRegion(QImage()).isEmpty());
}

TEST(ShapedBackground, WindowTakesThePicturesSizeAndOutline) {
    QWidget window;
    auto* background = new ShapedBackground(&window);
    // Constructing the background on a window makes that window frameless.
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);

    // The polygon of the main window.
    background->setCalculateRegion(false);
    // With region calculation off, the mask follows the given points. The outline cuts the
    // corners, so (0, 0) and (1, 1) fall outside while (1, 230) and (10, 1) fall inside.
    background->setRegionPoints(MainWindowOutline());
    QPixmap big(640, 460);
    big.fill(Qt::darkGray);
    // Setting the picture resizes the window to the picture.
    background->setPicture(big);
    EXPECT_EQ(window.size(), QSize(640, 460));
    for (const QPoint p : {QPoint(5, 5), QPoint(320, 230), QPoint(1, 230), QPoint(10, 1), QPoint(630, 458)})
        EXPECT_TRUE(window.mask().contains(p)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(639, 0), QPoint(639, 459), QPoint(0, 459),
                           QPoint(641, 230), QPoint(320, 461)})
        EXPECT_FALSE(window.mask().contains(p)) << p.x() << "," << p.y();

    // A smaller picture makes a smaller window; its transparent colour cuts the outline.
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::cyan);
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 35; ++x) small.setPixelColor(x, y, Qt::black);
    // With calculation on, the key is the bottom-left pixel, cyan here, so only the black 30-by-20
    // rectangle at (5, 5) remains in the mask.
    background->setCalculateRegion(true);
    background->setPicture(QPixmap::fromImage(small));
    EXPECT_EQ(window.size(), QSize(40, 30));
    EXPECT_EQ(window.mask(), QRegion(5, 5, 30, 20));

    // A 2x picture lays out at its half size and keeps the same outline.
    QPixmap twice = QPixmap::fromImage(small.scaled(80, 60));
    // A device pixel ratio of 2 lays the 80-by-60 picture out as 40 by 30, and the mask is in
    // those layout units.
    twice.setDevicePixelRatio(2);
    background->setPicture(twice);
    EXPECT_EQ(window.size(), QSize(40, 30));
    EXPECT_EQ(window.mask(), QRegion(5, 5, 30, 20));
}

TEST(ShapedBackground, LeftDragMovesTheWindow) {
    QWidget window;
    auto* background = new ShapedBackground(&window);
    QPixmap picture(50, 40);
    picture.fill(Qt::gray);
    background->setPicture(picture);
    window.move(100, 100);
    const QPoint start = window.pos();
    // A left press at (10, 10) and a move to (30, 25) with the button held move the window by the
    // difference, (20, 15); after the release, moves change nothing.
    SendMouse(background, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(background, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(20, 15));
    SendMouse(background, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    SendMouse(background, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(20, 15));

    // With moving switched off, the same drag leaves the window where the first drag put it.
    background->setMoveable(false);
    SendMouse(background, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(background, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(20, 15));
}

TEST(LevelTrace, DrawsThePointsOrACentreLineInTheirColour) {
    LevelTrace trace;
    trace.resize(20, 10);
    // The arguments are the background, playing and recording colours, as the pixels below show.
    trace.setColours(Qt::black, Qt::green, Qt::red);
    // A Record trace draws its points, here a line along y = 2, in the recording colour and leaves
    // the rest as background.
    trace.setTrace({QPoint(0, 2), QPoint(19, 2)}, TraceColour::Record);
    QImage shot = trace.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 2), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(Qt::black));
    // An empty Play trace replaces the earlier one with a centre line, at y = 5 in a widget 10
    // high, drawn in the playing colour.
    trace.setTrace({}, TraceColour::Play);
    shot = trace.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(10, 2), QColor(Qt::black));
}
