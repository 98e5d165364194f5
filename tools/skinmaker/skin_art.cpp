/*
 * Paints the art for a skinned recorder window in base units of 640 by 460, multiplied by an
 * integer scale: one background image, one image per key in each state, and a logo. A SkinStyle
 * supplies every colour, and its flat flag turns off gradients, grain, glows and shadows.
 * DrawBackground paints the body, deck and notepad, then cutOutline writes the transparent colour
 * outside the window polygon and bevels the edge. DrawButton and DrawLogo copy the patch under
 * their rect from that finished background, so the background must already be drawn at the same
 * scale. The helpers in the anonymous namespace all take base-unit coordinates, and setup applies
 * the scale.
 */
#include "skin_art.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "ui/window_outline.h"

namespace skinmaker {

QColor Mix(const QColor& a, const QColor& b, qreal t) {
    // Interpolates each channel, alpha included, and rounds to the nearest integer, with t not
    // clamped. For example, 0x0F toward 0x7C at t = 0.38 gives 15 + 109 × 0.38 = 56.42, so 56.
    const auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()),
                  ch(a.alpha(), b.alpha()));
}

QFont ArtFont(qreal pixels, bool bold, bool mono) {
    QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    // The pixel size is rounded and kept at least 1: 7.5 gives 8, 6.5 gives 7, and 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

SkinStyle DefaultStyle() {
    // The dark style, with gradients in each top and bottom colour pair. transparent is the key
    // colour that cutOutline writes outside the outline.
    SkinStyle s;
    s.name = QStringLiteral("Default");
    s.transparent = QColor(0xFF, 0x00, 0xFF);
    s.bodyTop = QColor(0x2B, 0x2F, 0x36);
    s.bodyBottom = QColor(0x1F, 0x22, 0x28);
    s.bevelLight = QColor(0x4A, 0x50, 0x5A);
    s.bevelDark = QColor(0x0E, 0x10, 0x13);
    s.deckTop = QColor(0x33, 0x38, 0x40);
    s.deckBottom = QColor(0x26, 0x2A, 0x31);
    s.legend = QColor(0x8A, 0x93, 0x9E);
    s.lcdBack = QColor(0x0F, 0x1C, 0x18);
    s.lcdText = QColor(0x7C, 0xF2, 0xC2);
    s.tickerText[0] = QColor(0x7C, 0xF2, 0xC2);
    s.tickerText[1] = QColor(0xF2, 0xC9, 0x4C);
    s.tickerText[2] = QColor(0x9A, 0xA7, 0xB0);
    s.tickerText[3] = QColor(0xFF, 0xFF, 0xFF);
    s.paper = QColor(0xFB, 0xF8, 0xF1);
    s.rule = QColor(0xE6, 0xDF, 0xCF);
    s.caption = QColor(0x6B, 0x62, 0x55);
    s.keyFace = QColor(0x3A, 0x3F, 0x47);
    s.keyEdge = QColor(0x15, 0x17, 0x1B);
    s.keyGlyph = QColor(0xE8, 0xEA, 0xED);
    s.record = QColor(0xE5, 0x48, 0x4D);
    s.accent = QColor(0xF5, 0xA5, 0x24);
    s.tracePlay = QColor(0x7C, 0xF2, 0xC2);
    s.traceRecord = QColor(0xE5, 0x48, 0x4D);
    return s;
}

// A light, flat variant: the same layout, no gradients or glows.
SkinStyle SlateStyle() {
    // Each top and bottom pair is equal, so vertical() returns solid brushes. bevelLight equals
    // bevelDark, so the edge bevel from cutOutline is one colour.
    SkinStyle s;
    s.name = QStringLiteral("Slate");
    s.flat = true;
    s.transparent = QColor(0xFF, 0x00, 0xFF);
    s.bodyTop = s.bodyBottom = QColor(0xC9, 0xD1, 0xD9);
    s.bevelLight = s.bevelDark = QColor(0x7B, 0x88, 0x96);
    s.deckTop = s.deckBottom = QColor(0xB8, 0xC2, 0xCC);
    s.legend = QColor(0x4A, 0x57, 0x64);
    s.lcdBack = QColor(0x1B, 0x26, 0x31);
    s.lcdText = QColor(0x9F, 0xD4, 0xFF);
    s.tickerText[0] = QColor(0x9F, 0xD4, 0xFF);
    s.tickerText[1] = QColor(0xFF, 0xD3, 0x7A);
    s.tickerText[2] = QColor(0xB7, 0xC2, 0xCC);
    s.tickerText[3] = QColor(0xFF, 0xFF, 0xFF);
    s.paper = QColor(0xFF, 0xFF, 0xFF);
    s.rule = QColor(0xD5, 0xDD, 0xE5);
    s.caption = QColor(0x52, 0x60, 0x6D);
    s.keyFace = QColor(0xEC, 0xF0, 0xF3);
    s.keyEdge = QColor(0x7B, 0x88, 0x96);
    s.keyGlyph = QColor(0x26, 0x31, 0x3B);
    s.record = QColor(0xD6, 0x45, 0x45);
    s.accent = QColor(0x2F, 0x80, 0xED);
    s.tracePlay = QColor(0x9F, 0xD4, 0xFF);
    s.traceRecord = QColor(0xFF, 0x6B, 0x6B);
    return s;
}

const QList<Button>& Buttons() {
    // Built once on first call and returned by reference. Rects are in base units and DrawButton
    // scales them. Keys with an empty label draw their glyph instead, but Mode keys always print
    // their label.
    static const QList<Button> buttons = {
        // Top band: menus, save and print, the window keys.
        {"File", "File", {156, 16, 62, 28}, KeyKind::Menu, Glyph::None, "File"},
        {"Edit", "Edit", {222, 16, 62, 28}, KeyKind::Menu, Glyph::None, "Edit"},
        {"Options", "Options", {288, 16, 62, 28}, KeyKind::Menu, Glyph::None, "Options"},
        {"Help", "Help", {354, 16, 62, 28}, KeyKind::Menu, Glyph::None, "Help"},
        {"Send", "Send", {420, 16, 62, 28}, KeyKind::Menu, Glyph::None, "Send"},
        {"Save", "Save", {494, 16, 30, 28}, KeyKind::Menu, Glyph::Save, {}},
        {"Print", "Print", {528, 16, 30, 28}, KeyKind::Menu, Glyph::Print, {}},
        {"Off1", "Off1", {568, 17, 26, 26}, KeyKind::Round, Glyph::Minimize, {}},
        {"Off", "Off", {598, 17, 26, 26}, KeyKind::Round, Glyph::Power, {}},
        // The deck: two rows of transport keys, the mode switch and editing keys, the volume.
        {"Rec", "Record", {24, 242, 52, 40}, KeyKind::Transport, Glyph::Record, {}},
        {"Play", "Play", {80, 242, 52, 40}, KeyKind::Transport, Glyph::Play, {}},
        {"Pause", "Pause", {136, 242, 52, 40}, KeyKind::Transport, Glyph::Pause, {}},
        {"Stop", "Stop", {192, 242, 52, 40}, KeyKind::Transport, Glyph::Stop, {}},
        {"FastBackward", "FastRewind", {24, 288, 52, 40}, KeyKind::Transport, Glyph::PrevSection, {}},
        {"Backward", "Rewind", {80, 288, 52, 40}, KeyKind::Transport, Glyph::Rewind, {}},
        {"Forward", "Forward", {136, 288, 52, 40}, KeyKind::Transport, Glyph::Forward, {}},
        {"FastForward", "FastForward", {192, 288, 52, 40}, KeyKind::Transport, Glyph::NextSection, {}},
        {"nor", "Nor", {24, 346, 52, 28}, KeyKind::Mode, Glyph::None, "NORM"},
        {"vor", "Vor", {80, 346, 52, 28}, KeyKind::Mode, Glyph::None, "VOICE"},
        {"Del", "Del", {136, 346, 52, 28}, KeyKind::Transport, Glyph::Delete, {}},
        {"More", "Settings", {192, 346, 52, 28}, KeyKind::Transport, Glyph::Settings, {}},
        {"VolMinus", "VolMinusButton", {24, 386, 30, 24}, KeyKind::Transport, Glyph::Minus, {}},
        {"VolPlus", "VolPlusButton", {214, 386, 30, 24}, KeyKind::Transport, Glyph::Plus, {}},
        // The notepad's font toolbar.
        {"SBold", "Bold", {466, 130, 22, 22}, KeyKind::Transport, Glyph::Bold, {}},
        {"SItalic", "Italic", {490, 130, 22, 22}, KeyKind::Transport, Glyph::Italic, {}},
        {"SUnderline", "Underline", {514, 130, 22, 22}, KeyKind::Transport, Glyph::Underline, {}},
        {"JLeft", "Left", {542, 130, 22, 22}, KeyKind::Transport, Glyph::AlignLeft, {}},
        {"JCenter", "Center", {566, 130, 22, 22}, KeyKind::Transport, Glyph::AlignCenter, {}},
        {"JRight", "Right", {590, 130, 22, 22}, KeyKind::Transport, Glyph::AlignRight, {}},
        // The start-up dialog's OK, drawn on the plain body.
        {"InfoOK", {}, {540, 414, 84, 30}, KeyKind::Transport, Glyph::None, "OK"},
    };
    return buttons;
}

QPolygon WindowOutline() {
    QPolygon polygon;
    // Kept in base units, and cutOutline multiplies each point by the scale.
    for (const auto& pt : quillon::kWindowOutline) polygon << QPoint(pt[0], pt[1]);
    return polygon;
}

namespace {

// The base canvas that every layout rect, outline point and key rect is measured in.
constexpr int kWidth = 640;
constexpr int kHeight = 460;

void setup(QPainter& p, int scale) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scale is applied last, so all later drawing, including DrawButton's translate, is in
    // base units.
    p.scale(scale, scale);
}

QBrush vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    // Equal colours give a solid brush, which is how flat styles avoid gradients. The gradient
    // spans r, which callers may make larger than the filled shape.
    if (top == bottom) return QBrush(top);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return QBrush(g);
}

void fillRounded(QPainter& p, const QRectF& r, qreal radius, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    // fillPath uses no pen, so whatever pen the painter holds has no effect here.
    p.fillPath(path, brush);
}

QColor withAlpha(QColor c, int alpha) {
    // c is taken by value, so the caller's colour keeps its alpha.
    c.setAlpha(alpha);
    return c;
}

void drawText(QPainter& p, const QRectF& r, int flags, const QString& text, const QFont& font,
              const QColor& colour) {
    // Leaves the font and pen set on the painter, so later pen-based drawing must set its own pen.
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

// Printed small capitals, letter-spaced.
QFont legendFont(qreal pixels, bool bold = true) {
    // The size is rounded by ArtFont, but the spacing uses the unrounded value: 7.5 gives an
    // 8-pixel font with 0.9 of extra spacing per letter.
    QFont f = ArtFont(pixels, bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixels * 0.12);
    return f;
}

void drawBody(QPainter& p, const SkinStyle& st) {
    const QRectF all(0, 0, kWidth, kHeight);
    // Covers the whole canvas even when DrawButton calls it for a small key image. The translation
    // and the image bounds limit what lands.
    p.fillRect(all, vertical(all, st.bodyTop, st.bodyBottom));
    if (!st.flat) {
        // A faint sheen across the top band, as on brushed metal.
        QLinearGradient sheen(0, 0, 0, 56);
        // The sheen fades over the top 56 units, ending just below the groove drawn at rows 54 and
        // 55.
        sheen.setColorAt(0, QColor(255, 255, 255, 14));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(0, 0, kWidth, 56), sheen);
    }
}

// A window set into the panel: a dark rim, a lit lower edge, the glass flush
// with r so that the widget laid over it covers it exactly.
void drawRecess(QPainter& p, const SkinStyle& st, const QRectF& r, const QColor& glass) {
    // Flat styles get a single 2-unit rim. The raised style stacks three fills largest first. The
    // light ring is 3 units out, then the dark edge covers it except for a 1-unit strip at the
    // bottom, which leaves a lit lower edge. Then a near-black 2-unit rim.
    if (st.flat) {
        fillRounded(p, r.adjusted(-2, -2, 2, 2), 3, st.keyEdge);
    } else {
        fillRounded(p, r.adjusted(-3, -3, 3, 3), 4, withAlpha(st.bevelLight, 150));
        fillRounded(p, r.adjusted(-3, -3, 3, 2), 4, st.keyEdge);
        fillRounded(p, r.adjusted(-2, -2, 2, 2), 3, QColor(0x08, 0x0A, 0x0C));
    }
    // The glass fills exactly r, matching the widget laid over it.
    p.fillRect(r, glass);
    if (!st.flat) {
        // A 4-unit shadow under the top rim, fading from alpha 110 to 0.
        QLinearGradient shade(r.topLeft(), r.topLeft() + QPointF(0, 4));
        shade.setColorAt(0, QColor(0, 0, 0, 110));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 4), shade);
    }
}

// Fine horizontal grain, as on brushed aluminium: one faint line a pixel row,
// its strength from a fixed pseudo-random sequence.
void drawGrain(QPainter& p, const QRectF& area, qreal radius) {
    // Clipped to the rounded area, with save and restore so the clip does not outlast the call.
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    p.save();
    p.setClipPath(clip);
    // A fixed seed gives the same grain on every render. Each step is one base unit, so the
    // pattern is identical at any scale.
    quint32 seed = 0x2545F491u;
    for (qreal y = area.top(); y < area.bottom(); y += 1) {
        seed = seed * 1664525u + 1013904223u;
        const int strength = int(seed >> 28);  // 0..15
        // The top four bits give 0 to 15. Values 0 to 7 give white at alpha 2 to 9, and values 8
        // to 15 give black at alpha 3 to 10.
        const QColor c = strength < 8 ? QColor(255, 255, 255, strength + 2) : QColor(0, 0, 0, strength - 5);
        p.fillRect(QRectF(area.left(), y, area.width(), 1), c);
    }
    p.restore();
}

void drawDeck(QPainter& p, const SkinStyle& st) {
    const QRectF deck = layout::kDeck;
    // The shadow is 1 unit wider on each side and 2 units lower than the deck.
    if (!st.flat) fillRounded(p, deck.adjusted(-1, -1, 1, 2), 7, QColor(0, 0, 0, 90));
    fillRounded(p, deck, 6, st.flat ? QBrush(st.keyEdge) : QBrush(st.bevelLight));
    // The face is inset 1 unit so the 6-radius fill beneath shows as a rim. The gradient spans the
    // whole deck rect.
    fillRounded(p, deck.adjusted(1, 1, -1, -1), 5, vertical(deck, st.deckTop, st.deckBottom));
    if (!st.flat) drawGrain(p, deck.adjusted(1, 1, -1, -1), 5);

    // The key bed the two rows of transport keys stand in, like piano keys.
    const QRectF bed(21, 239, 226, 92);
    // The bed spans x 21 to 247 and y 239 to 331. That leaves a 3-unit margin around the transport
    // keys, which run from 24 to 244 and from 242 to 328.
    if (st.flat) {
        fillRounded(p, bed, 5, st.keyEdge);
    } else {
        fillRounded(p, bed.adjusted(0, 0, 0, 1), 6, withAlpha(st.bevelLight, 140));
        fillRounded(p, bed, 6, QColor(0x0B, 0x0C, 0x0F));
    }

    // The display: ticker, counters, transcription mark; a printed legend.
    const QRectF lcd = layout::kLcd;
    drawRecess(p, st, lcd, st.lcdBack);
    // The legend colour sits 38% of the way from the display background to its text colour, so it
    // reads dimmer than live text.
    const QColor dim = Mix(st.lcdBack, st.lcdText, 0.38);
    drawText(p, QRectF(150, 140, 90, 22), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("SECTION"),
             legendFont(8), dim);
    // A 1-unit rule at only 16% toward the text colour.
    p.fillRect(QRectF(30, 137, 208, 1), Mix(st.lcdBack, st.lcdText, 0.16));

    // The level trace.
    drawRecess(p, st, layout::kTrace, st.lcdBack);

    // Legends over the mode switch, the delete and settings keys and the volume.
    const QFont legend = legendFont(7.5);
    // Centres text in r and draws a 1-unit rule from each side of r to 6 units short of the text.
    // For example, with r 108 wide and a 50-unit advance, half is 31 and each rule is 54 − 31 = 23
    // wide.
    const auto bracketed = [&](const QRectF& r, const QString& text) {
        drawText(p, r, Qt::AlignCenter, text, legend, st.legend);
        const qreal half = QFontMetricsF(legend).horizontalAdvance(text) / 2 + 6;
        p.fillRect(QRectF(r.left(), r.center().y(), r.width() / 2 - half, 1), withAlpha(st.legend, 110));
        p.fillRect(QRectF(r.center().x() + half, r.center().y(), r.width() / 2 - half, 1),
                   withAlpha(st.legend, 110));
    };
    // Spans x 24 to 132, over both mode keys. VOLUME spans the gap between the volume minus key
    // (ending at 54) and the volume plus key (starting at 214).
    bracketed(QRectF(24, 335, 108, 9), QStringLiteral("REC MODE"));
    drawText(p, QRectF(136, 335, 52, 9), Qt::AlignCenter, QStringLiteral("DELETE"), legend, st.legend);
    drawText(p, QRectF(192, 335, 52, 9), Qt::AlignCenter, QStringLiteral("SETUP"), legend, st.legend);
    bracketed(QRectF(62, 377, 146, 9), QStringLiteral("VOLUME"));

    // The volume gauge's groove.
    drawRecess(p, st, layout::kVolumeGauge, st.lcdBack);

    // The speaker grille and the model plate.
    for (int i = 0; i < 4; ++i) {
        // Four 3-unit slots at y 417, 423, 429 and 435. The raised style adds a light copy 1 unit
        // lower as a lit lower lip.
        const QRectF slot(132, 417 + i * 6, 112, 3);
        if (!st.flat) fillRounded(p, slot.translated(0, 1), 1.5, withAlpha(st.bevelLight, 120));
        fillRounded(p, slot, 1.5, QColor(0x0A, 0x0B, 0x0E, st.flat ? 170 : 255));
    }
    drawText(p, QRectF(24, 415, 104, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QL-45"),
             legendFont(10), Mix(st.legend, st.keyGlyph, 0.35));
    drawText(p, QRectF(24, 428, 104, 10), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("MEETING RECORDER"), legendFont(6.5, false), st.legend);
}

void drawBox(QPainter& p, const SkinStyle& st, const QRectF& r) {
    // A 1-unit frame in the rule colour shaded toward the caption colour, around a fill 60% of the
    // way from paper to white.
    p.fillRect(r.adjusted(-1, -1, 1, 1), Mix(st.rule, st.caption, 0.35));
    p.fillRect(r, Mix(st.paper, Qt::white, 0.6));
}

void drawNotepad(QPainter& p, const SkinStyle& st) {
    const QRectF pad = layout::kNotepad;
    if (!st.flat) {
        // Two shadow layers: a soft one spreading 3 units below, and a darker one 1 unit below.
        fillRounded(p, pad.adjusted(-1, 0, 1, 3), 5, QColor(0, 0, 0, 70));
        fillRounded(p, pad.adjusted(0, 0, 0, 1), 4, QColor(0, 0, 0, 110));
    }
    // Flat styles get plain paper, and the raised style shades 35% toward the rule colour at the
    // bottom.
    fillRounded(p, pad, 4, vertical(pad, st.paper, st.flat ? st.paper : Mix(st.paper, st.rule, 0.35)));

    const QFont caption = legendFont(9);
    const auto captionAt = [&](const QRectF& r, const QString& text) {
        drawText(p, r, Qt::AlignLeft | Qt::AlignVCenter, text, caption, st.caption);
    };
    captionAt(QRectF(276, 70, 60, 22), QStringLiteral("MEETING"));
    captionAt(QRectF(276, 98, 60, 22), QStringLiteral("DATE"));
    captionAt(QRectF(458, 98, 44, 22), QStringLiteral("PLACE"));
    drawBox(p, st, layout::kMeetingEdit);
    drawBox(p, st, layout::kDateEdit);
    drawBox(p, st, layout::kPlaceEdit);

    // The font toolbar sits on a band of its own.
    p.fillRect(QRectF(265, 125, 358, 32), Mix(st.paper, st.rule, 0.55));
    // The band runs from x 265 to 623 and y 125 to 157, with a rule on its top and bottom rows.
    // The 22-unit font keys at y 130 fit inside it.
    p.fillRect(QRectF(265, 125, 358, 1), st.rule);
    p.fillRect(QRectF(265, 156, 358, 1), st.rule);
    drawBox(p, st, layout::kFontName);
    drawBox(p, st, layout::kFontSize);
    for (const QRect& r : {layout::kFontName, layout::kFontSize}) {
        // The drop-down arrow, in case the combo box draws no frame of its own.
        const QPointF c(r.right() - 7, r.center().y() + 1);
        // QRect::right() is inclusive. The arrow centres 7 units in from it and 1 below the
        // middle: a downward triangle 7 wide and 4 tall.
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-3.5, -2));
        arrow.lineTo(c + QPointF(3.5, -2));
        arrow.lineTo(c + QPointF(0, 2));
        arrow.closeSubpath();
        p.fillPath(arrow, st.caption);
    }
    // A divider between the Underline key, which ends at 536, and the Left key, which starts at
    // 542.
    p.fillRect(QRectF(537.5, 131, 1, 20), st.rule);

    // The four rich-text fields, each with its caption printed above it and
    // the paper's ruling running on from the caption.
    const QFont heading = legendFont(9);
    // Measures the caption's advance so the ruling can start just after it.
    const QFontMetricsF metrics(heading);
    const struct {
        QRect field;
        const char* title;
    } fields[] = {{layout::kPresent, "PRESENT"},
                  {layout::kAgenda, "AGENDA"},
                  {layout::kAction, "ACTION"},
                  {layout::kClosure, "CLOSURE"}};
    for (const auto& f : fields) {
        // The caption band sits 16 units above the field and is 14 tall, so it ends 2 units above
        // the field.
        const QRectF title(f.field.left(), f.field.top() - 16, f.field.width(), 14);
        drawText(p, title, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(f.title), heading,
                 st.caption);
        const qreal x = title.left() + metrics.horizontalAdvance(QString::fromLatin1(f.title)) + 8;
        // The rule runs from 8 units past the caption to right() + 1, the outer edge of the
        // inclusive QRect.
        p.fillRect(QRectF(x, title.center().y(), f.field.right() + 1 - x, 1), st.rule);
        drawBox(p, st, f.field);
        // Rulings fall every 17 units below the top while above the inclusive bottom. A field at
        // top 200, height 60 (bottom 259) gets lines at 217, 234 and 251, each inset 4 units at
        // both ends.
        for (int y = f.field.top() + 17; y < f.field.bottom(); y += 17)
            p.fillRect(QRectF(f.field.left() + 4, y, f.field.width() - 8, 1), Mix(st.paper, st.rule, 0.6));
    }
}

// Everything inside the outline; the cut comes afterwards.
void drawScene(QPainter& p, const SkinStyle& st) {
    // Order matters: each later layer paints over the earlier ones, ending with the notepad.
    drawBody(p, st);
    // The groove under the top band.
    p.fillRect(QRectF(16, 54, 608, 1), st.bevelDark);
    p.fillRect(QRectF(16, 55, 608, 1), withAlpha(st.bevelLight, st.flat ? 255 : 110));
    // Grain over the top band, inset 1 unit and stopping at y 53 above the groove.
    if (!st.flat) drawGrain(p, QRectF(1, 1, kWidth - 2, 52), 8);
    drawDeck(p, st);
    drawNotepad(p, st);
}

// Cuts the picture along the outline: a pixel belongs to the window when its
// centre lies inside the polygon (the rule of a polygon region), everything
// else gets the transparent colour. The inside edge gets a bevel one window
// pixel wide, lit from the top left.
void cutOutline(QImage& img, const SkinStyle& st, int scale) {
    // The outline is scaled to image pixels and tested at pixel centres (x + 0.5), so the cut
    // follows the window shape at any scale.
    QPolygonF outline;
    for (const QPoint& pt : WindowOutline()) outline << QPointF(pt) * scale;
    const int w = img.width();
    const int h = img.height();
    // One flag per pixel, stored row by row. This is w × h containment tests, each walking the
    // whole polygon.
    std::vector<char> inside(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            inside[size_t(y) * w + x] = outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::WindingFill);
    const auto in = [&](int x, int y) {
        // Coordinates off the image count as outside, so pixels on the image border also get a
        // bevel.
        return x >= 0 && y >= 0 && x < w && y < h && inside[size_t(y) * w + x];
    };
    const QRgb key = st.transparent.rgb();
    const QRgb light = st.bevelLight.rgb();
    const QRgb dark = st.bevelDark.rgb();
    for (int y = 0; y < h; ++y) {
        // Writing 32-bit QRgb values per scanline relies on the image being Format_RGB32, as
        // DrawBackground makes it.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (!in(x, y)) {
                line[x] = key;
                continue;
            }
            // Looks outward in steps up to scale pixels, so the bevel is one base unit wide. At
            // each distance, an outside pixel to the right or below wins dark before left or above
            // is checked for light. The nearer edge decides, and ties go dark. Pixels farther in
            // keep their painted colour.
            for (int k = 1; k <= scale; ++k) {
                if (!in(x + k, y) || !in(x, y + k)) {
                    line[x] = dark;
                    break;
                }
                if (!in(x - k, y) || !in(x, y - k)) {
                    line[x] = light;
                    break;
                }
            }
        }
    }
}

// A key's body; returns the face, where the glyph goes.
QRectF drawKeyBody(QPainter& p, const SkinStyle& st, const QRectF& r, KeyKind kind, bool active) {
    // Round keys get a radius of half the height, making a pill or circle. Others get a quarter of
    // the height capped at 5, so 16 tall gives 4 and 28 tall gives 5.
    const qreal radius = kind == KeyKind::Round ? r.height() / 2 : std::min(5.0, r.height() / 4);
    // Menu keys and every flat key get a 1-unit edge and a flat face. Pressed, the returned face
    // moves 1 unit down so the glyph shifts as if pushed in.
    if (kind == KeyKind::Menu || st.flat) {
        fillRounded(p, r, radius, st.keyEdge);
        const QRectF face = r.adjusted(1, 1, -1, -1);
        // Raised menu keys blend 45% into the body colour. Pressed, they are tinted 8% toward the
        // accent colour, or 16% in flat styles.
        QColor fill = kind == KeyKind::Menu && !st.flat ? Mix(st.keyFace, st.bodyTop, 0.45) : st.keyFace;
        if (active) fill = Mix(fill, st.accent, st.flat ? 0.16 : 0.08);
        fillRounded(p, face, radius - 1, fill);
        return active ? face.translated(0, 1) : face;
    }
    fillRounded(p, r, radius, st.keyEdge);
    // A raised key leaves 3 units of edge below the face to show its depth. Pressed, the face runs
    // from 2 below the top to 2 above the bottom, so it drops 1 unit and loses 1 unit of height.
    const QRectF face = active ? r.adjusted(1, 2, -1, -2) : r.adjusted(1, 1, -1, -3);
    const QColor top = active ? st.keyFace.darker(104) : st.keyFace.lighter(118);
    const QColor bottom = active ? st.keyFace.darker(112) : st.keyFace;
    fillRounded(p, face, radius - 1, vertical(face, top, bottom));
    if (!active) {
        // The lit upper edge of a raised key.
        QPainterPath rim;
        // Subtracting the face shifted down by 1 from the face itself leaves a 1-unit band along
        // its top curve.
        rim.addRoundedRect(face, radius - 1, radius - 1);
        QPainterPath inner;
        inner.addRoundedRect(face.adjusted(0, 1, 0, 0), radius - 1, radius - 1);
        p.fillPath(rim.subtracted(inner), QColor(255, 255, 255, 40));
    }
    return face;
}

void drawGlow(QPainter& p, const QRectF& face, qreal radius, const QColor& colour, int alpha) {
    // The radius is 62% of the longer side: a 50 × 37 face gives 31. fillRounded keeps the glow
    // within the face's rounded outline.
    QRadialGradient glow(face.center(), std::max(face.width(), face.height()) * 0.62);
    glow.setColorAt(0, withAlpha(colour, alpha));
    glow.setColorAt(1, withAlpha(colour, 0));
    fillRounded(p, face, radius, glow);
}

void drawKey(QPainter& p, const SkinStyle& st, const Button& b, bool active) {
    const QRectF r = b.rect;
    const QRectF face = drawKeyBody(p, st, r, b.kind, active);
    // The face's radius, as used for the glow. Round keys use half the face height. Other keys use
    // 3, which fits inside drawKeyBody's face radius.
    const qreal radius = b.kind == KeyKind::Round ? face.height() / 2 : 3;
    const bool isRecord = b.glyph == Glyph::Record;
    const bool danger = isRecord || b.glyph == Glyph::Power;
    const QColor accent = danger ? st.record : st.accent;
    // Pressed keys use the accent colour, or the record colour for the Record and Power keys. At
    // rest, the Record key keeps the record colour and every other key uses the glyph colour.
    QColor ink = active ? accent : (isRecord ? st.record : st.keyGlyph);
    if (active && isRecord && !st.flat) ink = st.record.lighter(125);
    // The glow is only drawn on pressed raised keys: alpha 40 for menus and 70 otherwise.
    if (active && !st.flat) drawGlow(p, face, radius, accent, b.kind == KeyKind::Menu ? 40 : 70);

    if (b.kind == KeyKind::Mode) {
        // A lamp left of the label; lit while the mode is selected.
        const QPointF lamp(face.left() + 7.5, face.center().y());
        // The lamp sits 7.5 units in from the face's left edge. A halo of radius 7 is added only
        // when pressed in the raised style.
        if (active && !st.flat) {
            QRadialGradient halo(lamp, 7);
            halo.setColorAt(0, withAlpha(st.accent, 160));
            halo.setColorAt(1, withAlpha(st.accent, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(lamp, 7, 7);
        }
        // A dark ring of radius 3.2 under a 2.3 lens, lit in the accent colour when pressed. The
        // pen is cleared so the ellipses have no outline.
        p.setPen(Qt::NoPen);
        p.setBrush(st.keyEdge);
        p.drawEllipse(lamp, 3.2, 3.2);
        p.setBrush(active ? st.accent.lighter(115) : Mix(st.keyFace, st.keyEdge, 0.5));
        p.drawEllipse(lamp, 2.3, 2.3);
        QFont font = legendFont(8);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        // The label area starts 13 units in so the centred text clears the lamp. Mode keys return
        // here and never draw a glyph.
        drawText(p, face.adjusted(13, 0, -1, 0), Qt::AlignCenter, b.label, font, ink);
        return;
    }
    if (b.kind == KeyKind::Menu && !b.label.isEmpty()) {
        // Menu labels are 12-pixel bold, lifted 1 unit. Pressed, they get a 2-unit accent bar 3
        // units above the bottom, inset 10 units each side.
        drawText(p, face.adjusted(0, -1, 0, -1), Qt::AlignCenter, b.label, ArtFont(12, true), ink);
        if (active) p.fillRect(QRectF(face.left() + 10, face.bottom() - 3, face.width() - 20, 2), accent);
        return;
    }
    if (!b.label.isEmpty()) {
        // Other labelled keys print in 13-pixel bold and skip the glyph.
        drawText(p, face, Qt::AlignCenter, b.label, ArtFont(13, true), ink);
        return;
    }
    QRectF box = face;
    // Menu and Round keys shrink the glyph box by 2 units a side.
    if (b.kind == KeyKind::Menu || b.kind == KeyKind::Round) box = face.adjusted(2, 2, -2, -2);
    if (isRecord && active && !st.flat) {
        // The halo radius is 42% of the box height, and the halo stays strong out to 45% of that
        // radius before fading.
        QRadialGradient halo(box.center(), box.height() * 0.42);
        halo.setColorAt(0.45, withAlpha(st.record, 150));
        halo.setColorAt(1, withAlpha(st.record, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(box.center(), box.height() * 0.42, box.height() * 0.42);
    }
    DrawGlyph(p, b.glyph, box, ink);
}

}  // namespace

QImage DrawBackground(const SkinStyle& style, int scale) {
    QImage img(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
    // Pre-filled with the body colour before the painter draws over it.
    img.fill(style.bodyBottom);
    {
        QPainter p(&img);
        setup(p, scale);
        drawScene(p, style);
    }
    // The painter's scope has closed by this point, so cutOutline writes pixels directly with no
    // painter active on the image.
    cutOutline(img, style, scale);
    return img;
}

QImage DrawButton(const SkinStyle& style, const QImage& background, const Button& button, bool active,
                  int scale) {
    const QRect r = button.rect;
    // The image is the key rect times the scale, so a 52 × 40 key at scale 2 gives a 104 × 80
    // image.
    QImage img(r.width() * scale, r.height() * scale, QImage::Format_RGB32);
    QPainter p(&img);
    // Keys with an empty setKey are painted over a plain body. All others start from the patch of
    // the finished background under their rect.
    if (button.setKey.isEmpty()) {
        setup(p, scale);
        p.translate(-r.topLeft());
        drawBody(p, style);
    } else {
        // Copied in image pixels before setup applies the scale, so the source position is the
        // rect origin times scale.
        p.drawImage(0, 0, background, r.x() * scale, r.y() * scale, img.width(), img.height());
        setup(p, scale);
        // After scaling, this maps the key's base-unit top-left to the image origin.
        p.translate(-r.topLeft());
    }
    drawKey(p, style, button, active);
    return img;
}

QImage DrawLogo(const SkinStyle& style, const QImage& background, int scale) {
    const QRect r = layout::kLogo;
    QImage img(r.width() * scale, r.height() * scale, QImage::Format_RGB32);
    QPainter p(&img);
    // Same patch copy as DrawButton. With no translate afterwards, the drawing below is measured
    // from the logo rect's own corner.
    p.drawImage(0, 0, background, r.x() * scale, r.y() * scale, img.width(), img.height());
    setup(p, scale);
    // A small cassette, the name, and what it is.
    DrawCassette(p, QRectF(2, 6, 30, 20), style.keyGlyph, style.flat ? style.keyFace : style.bodyBottom,
                 style.flat ? style.keyGlyph : style.accent);
    // Flat styles draw the cassette window in the key face colour with glyph-coloured reels. The
    // raised style uses the body colour with accent reels.
    QFont name = ArtFont(15, true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    drawText(p, QRectF(38, 2, 86, 19), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUILLON"), name,
             style.keyGlyph);
    drawText(p, QRectF(39, 20, 86, 10), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("meeting recorder"),
             legendFont(7.5, false), style.legend);
    return img;
}

void DrawCassette(QPainter& p, const QRectF& box, const QColor& shell, const QColor& window,
                  const QColor& reels) {
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    p.setPen(Qt::NoPen);
    // Every size is a fraction of box. The pen is set to none and left that way for the caller.
    fillRounded(p, box, h * 0.12, shell);
    // The label window with its two reels.
    const QRectF win(x + w * 0.16, y + h * 0.2, w * 0.68, h * 0.4);
    // For a 30 × 20 box, the window is 20.4 × 8 at (4.8, 4) from the box corner. The reels have
    // radius 2.88 and sit at 27% and 73% of its width.
    fillRounded(p, win, h * 0.08, window);
    const qreal rr = win.height() * 0.36;
    for (const qreal cx : {win.left() + win.width() * 0.27, win.left() + win.width() * 0.73}) {
        p.setBrush(reels);
        p.drawEllipse(QPointF(cx, win.center().y()), rr, rr);
        p.setBrush(window);
        // The hub is a window-coloured disc 42% of the reel radius.
        p.drawEllipse(QPointF(cx, win.center().y()), rr * 0.42, rr * 0.42);
    }
    // The head opening along the bottom edge.
    QPainterPath notch;
    // A trapezoid from the bottom edge up to 76% of the height: 24% to 76% of the width at the
    // bottom, narrowing to 30% to 70% at the top.
    notch.moveTo(x + w * 0.24, y + h);
    notch.lineTo(x + w * 0.3, y + h * 0.76);
    notch.lineTo(x + w * 0.7, y + h * 0.76);
    notch.lineTo(x + w * 0.76, y + h);
    notch.closeSubpath();
    p.fillPath(notch, window);
}

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour) {
    // Every glyph scales with the shorter side. A 50 × 37 box gives g = 37 and a stroke of
    // max(1.5, 3.145) = 3.145.
    const qreal g = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const qreal sw = std::max(1.5, g * 0.085);
    QPen pen(colour, sw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // save and restore keep the pen and brush changes below from reaching the caller's painter.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The base edge is at left or left + width, and the tip sits on the centre line at the other
    // end.
    const auto triangle = [&](qreal left, qreal width, qreal height, bool pointRight) {
        QPainterPath t;
        const qreal tip = pointRight ? left + width : left;
        const qreal base = pointRight ? left : left + width;
        t.moveTo(base, c.y() - height / 2);
        t.lineTo(tip, c.y());
        t.lineTo(base, c.y() + height / 2);
        t.closeSubpath();
        p.fillPath(t, colour);
    };
    const auto bar = [&](qreal left, qreal width, qreal height) {
        fillRounded(p, QRectF(left, c.y() - height / 2, width, height), width * 0.25, colour);
    };
    // Strokes with the round-capped pen, then clears the pen so later ellipses and fills have no
    // outline.
    const auto line = [&](QPointF a, QPointF b) {
        p.setPen(pen);
        p.drawLine(a, b);
        p.setPen(Qt::NoPen);
    };
    switch (glyph) {
        case Glyph::None:
            break;
        case Glyph::Record:
            // Filled by the brush set above; the pen is none.
            p.drawEllipse(c, g * 0.22, g * 0.22);
            break;
        case Glyph::Play:
            // Starts 0.17g left of centre and is 0.4g wide, so the tip ends 0.23g right of centre.
            triangle(c.x() - g * 0.17, g * 0.4, g * 0.44, true);
            break;
        case Glyph::Pause:
            // Two bars 0.12g wide with a 0.1g gap between them, from −0.05g to +0.05g.
            bar(c.x() - g * 0.17, g * 0.12, g * 0.42);
            bar(c.x() + g * 0.05, g * 0.12, g * 0.42);
            break;
        case Glyph::Stop:
            fillRounded(p, QRectF(c.x() - g * 0.18, c.y() - g * 0.18, g * 0.36, g * 0.36), g * 0.04, colour);
            break;
        case Glyph::Rewind:
            // Two 0.3g triangles meeting at the centre; Forward mirrors them.
            triangle(c.x() - g * 0.3, g * 0.3, g * 0.36, false);
            triangle(c.x(), g * 0.3, g * 0.36, false);
            break;
        case Glyph::Forward:
            triangle(c.x() - g * 0.3, g * 0.3, g * 0.36, true);
            triangle(c.x(), g * 0.3, g * 0.36, true);
            break;
        case Glyph::PrevSection:
            // The bar spans −0.36g to −0.28g, then triangles follow from −0.26g and +0.02g.
            // NextSection mirrors this layout.
            bar(c.x() - g * 0.36, g * 0.08, g * 0.36);
            triangle(c.x() - g * 0.26, g * 0.28, g * 0.36, false);
            triangle(c.x() + g * 0.02, g * 0.28, g * 0.36, false);
            break;
        case Glyph::NextSection:
            triangle(c.x() - g * 0.3, g * 0.28, g * 0.36, true);
            triangle(c.x() - g * 0.02, g * 0.28, g * 0.36, true);
            bar(c.x() + g * 0.28, g * 0.08, g * 0.36);
            break;
        case Glyph::Settings: {
            // Three faders at different settings.
            const qreal half = g * 0.3;
            // Rows sit at −0.22g, 0 and +0.22g. Each knob sits at its fraction × 0.48g from
            // centre, so 0.35 gives 0.168g, with radius 1.6 strokes.
            const qreal knobs[] = {0.35, -0.4, 0.1};
            for (int i = 0; i < 3; ++i) {
                const qreal y = c.y() + (i - 1) * g * 0.22;
                line(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
                const QPointF k(c.x() + knobs[i] * half * 1.6, y);
                p.setBrush(colour);
                p.drawEllipse(k, sw * 1.6, sw * 1.6);
            }
            break;
        }
        case Glyph::Delete: {
            // A bin: lid, handle, tapering body with two slits.
            const qreal w = g * 0.38;
            // Only the lid and handle are full strokes. The tapering body is a stroked outline,
            // and its two slits lean slightly inward toward the bottom.
            const qreal top = c.y() - g * 0.2;
            line(QPointF(c.x() - w * 0.62, top), QPointF(c.x() + w * 0.62, top));
            line(QPointF(c.x() - w * 0.18, top - g * 0.08), QPointF(c.x() + w * 0.18, top - g * 0.08));
            QPainterPath body;
            body.moveTo(c.x() - w / 2, top + sw);
            body.lineTo(c.x() + w / 2, top + sw);
            body.lineTo(c.x() + w * 0.38, c.y() + g * 0.28);
            body.lineTo(c.x() - w * 0.38, c.y() + g * 0.28);
            body.closeSubpath();
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(body);
            p.setPen(Qt::NoPen);
            line(QPointF(c.x() - w * 0.14, top + g * 0.12), QPointF(c.x() - w * 0.12, c.y() + g * 0.18));
            line(QPointF(c.x() + w * 0.14, top + g * 0.12), QPointF(c.x() + w * 0.12, c.y() + g * 0.18));
            break;
        }
        case Glyph::Minimize:
            line(QPointF(c.x() - g * 0.22, c.y() + g * 0.12), QPointF(c.x() + g * 0.22, c.y() + g * 0.12));
            break;
        case Glyph::Power: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const qreal r = g * 0.26;
            // Angles are in sixteenths of a degree. Starting at 122° and sweeping 296° ends at
            // 58°, leaving a 64° gap centred on the top for the vertical stroke.
            p.drawArc(QRectF(c.x() - r, c.y() - r + g * 0.04, 2 * r, 2 * r), 122 * 16, 296 * 16);
            p.setPen(Qt::NoPen);
            line(QPointF(c.x(), c.y() - g * 0.3), QPointF(c.x(), c.y() - g * 0.02));
            break;
        }
        case Glyph::Plus:
            line(QPointF(c.x() - g * 0.22, c.y()), QPointF(c.x() + g * 0.22, c.y()));
            line(QPointF(c.x(), c.y() - g * 0.22), QPointF(c.x(), c.y() + g * 0.22));
            break;
        case Glyph::Minus:
            line(QPointF(c.x() - g * 0.22, c.y()), QPointF(c.x() + g * 0.22, c.y()));
            break;
        case Glyph::Save: {
            // A floppy disk: notched body, shutter, label.
            const qreal s = g * 0.62;
            // A 0.62g square with its top-right corner cut at 20%. The shutter and label holes are
            // subtracted, and the label hole stops sw above the bottom, leaving a strip.
            const QRectF d(c.x() - s / 2, c.y() - s / 2, s, s);
            QPainterPath disk;
            disk.moveTo(d.topLeft());
            disk.lineTo(d.right() - s * 0.2, d.top());
            disk.lineTo(d.right(), d.top() + s * 0.2);
            disk.lineTo(d.bottomRight());
            disk.lineTo(d.bottomLeft());
            disk.closeSubpath();
            QPainterPath holes;
            holes.addRect(QRectF(d.left() + s * 0.24, d.top(), s * 0.46, s * 0.3));
            holes.addRoundedRect(QRectF(d.left() + s * 0.16, d.top() + s * 0.52, s * 0.68, s * 0.48 - sw),
                                 s * 0.04, s * 0.04);
            p.fillPath(disk.subtracted(holes), colour);
            // A small solid block inside the shutter hole.
            p.fillRect(QRectF(d.left() + s * 0.5, d.top() + s * 0.05, s * 0.12, s * 0.2), colour);
            break;
        }
        case Glyph::Print: {
            const qreal s = g * 0.66;
            // The printer body is 0.42s tall with a slot cut from its lower edge. A stroked sheet
            // sits above it and another hangs below.
            const QRectF body(c.x() - s / 2, c.y() - s * 0.14, s, s * 0.42);
            QPainterPath printer;
            printer.addRoundedRect(body, s * 0.08, s * 0.08);
            QPainterPath slot;
            slot.addRect(QRectF(c.x() - s * 0.3, body.bottom() - s * 0.16, s * 0.6, s * 0.16));
            p.fillPath(printer.subtracted(slot), colour);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(c.x() - s * 0.28, c.y() - s * 0.44, s * 0.56, s * 0.3));
            p.drawRect(QRectF(c.x() - s * 0.28, body.bottom() - s * 0.12, s * 0.56, s * 0.28));
            break;
        }
        case Glyph::Bold:
        case Glyph::Italic:
        case Glyph::Underline: {
            // Letters are sized at 0.68g. Bold uses the bold sans family, while Italic and
            // Underline use the serif family.
            QFont f = ArtFont(g * 0.68, glyph == Glyph::Bold);
            f.setItalic(glyph == Glyph::Italic);
            f.setFamily(glyph == Glyph::Bold ? QStringLiteral("DejaVu Sans")
                                             : QStringLiteral("DejaVu Serif"));
            const QString letter = glyph == Glyph::Bold ? "B" : glyph == Glyph::Italic ? "I" : "U";
            // The U is lifted 0.06g so its underline bar, 0.27g below centre, stays within the
            // box.
            const QRectF r = box.translated(0, glyph == Glyph::Underline ? -g * 0.06 : 0);
            drawText(p, r, Qt::AlignCenter, letter, f, colour);
            if (glyph == Glyph::Underline)
                p.fillRect(QRectF(c.x() - g * 0.22, c.y() + g * 0.27, g * 0.44, std::max(1.0, g * 0.06)),
                           colour);
            break;
        }
        case Glyph::AlignLeft:
        case Glyph::AlignCenter:
        case Glyph::AlignRight: {
            const qreal full = g * 0.56;
            const qreal widths[] = {full, full * 0.6, full, full * 0.6};
            const qreal h = std::max(1.0, g * 0.07);
            for (int i = 0; i < 4; ++i) {
                // Four lines at −0.21g, −0.07g, +0.07g and +0.21g, alternating between full width
                // and 60%, aligned left, centre or right.
                const qreal y = c.y() - g * 0.21 + i * g * 0.14;
                qreal x = c.x() - full / 2;
                if (glyph == Glyph::AlignCenter) x = c.x() - widths[i] / 2;
                if (glyph == Glyph::AlignRight) x = c.x() + full / 2 - widths[i];
                p.fillRect(QRectF(x, y - h / 2, widths[i], h), colour);
            }
            break;
        }
        case Glyph::Cut: {
            // Scissors: two rings and crossing blades.
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const qreal r = g * 0.1;
            const QPointF a(c.x() - g * 0.14, c.y() + g * 0.2);
            const QPointF b(c.x() + g * 0.14, c.y() + g * 0.2);
            p.drawEllipse(a, r, r);
            p.drawEllipse(b, r, r);
            p.drawLine(a + QPointF(r * 0.6, -r * 0.8), QPointF(c.x() + g * 0.16, c.y() - g * 0.3));
            p.drawLine(b + QPointF(-r * 0.6, -r * 0.8), QPointF(c.x() - g * 0.16, c.y() - g * 0.3));
            break;
        }
        case Glyph::Undo: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const qreal r = g * 0.22;
            // A negative span sweeps clockwise, 250° from 160°, and the filled arrowhead is placed
            // near the arc's starting end.
            p.drawArc(QRectF(c.x() - r, c.y() - r * 0.8, 2 * r, 2 * r), 160 * 16, -250 * 16);
            const QPointF tip(c.x() - r * 0.94, c.y() - r * 0.45);
            QPainterPath head;
            head.moveTo(tip + QPointF(-g * 0.12, -g * 0.02));
            head.lineTo(tip + QPointF(g * 0.06, -g * 0.12));
            head.lineTo(tip + QPointF(g * 0.05, g * 0.08));
            head.closeSubpath();
            p.setPen(Qt::NoPen);
            p.fillPath(head, colour);
            break;
        }
        case Glyph::MarkIn:
        case Glyph::MarkOut: {
            // A bracket with a flag: where the marked part begins or ends.
            const qreal dir = glyph == Glyph::MarkIn ? 1 : -1;
            // dir flips the drawing: MarkIn puts the bracket left of centre, opening right, with a
            // right-pointing triangle beyond it. MarkOut mirrors this.
            const qreal x = c.x() - dir * g * 0.14;
            line(QPointF(x, c.y() - g * 0.26), QPointF(x, c.y() + g * 0.26));
            line(QPointF(x, c.y() - g * 0.26), QPointF(x + dir * g * 0.12, c.y() - g * 0.26));
            line(QPointF(x, c.y() + g * 0.26), QPointF(x + dir * g * 0.12, c.y() + g * 0.26));
            triangle(dir > 0 ? x + g * 0.08 : x - g * 0.08 - g * 0.2, g * 0.2, g * 0.24, dir > 0);
            break;
        }
        case Glyph::Close:
            // Two crossing strokes, 0.36g on each side.
            line(c + QPointF(-g * 0.18, -g * 0.18), c + QPointF(g * 0.18, g * 0.18));
            line(c + QPointF(-g * 0.18, g * 0.18), c + QPointF(g * 0.18, -g * 0.18));
            break;
    }
    p.restore();
}

}  // namespace skinmaker
