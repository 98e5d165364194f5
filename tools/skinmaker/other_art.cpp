// The pictures outside the skin sets: the audio editor's window, the tray
// icons, the program's and the document's icons and the transcription mark.

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>

#include "skin_art.h"
#include "ui/editor_layout.h"

namespace skinmaker {

namespace {

// The drawings below use unscaled units; scale multiplies them, so the 2x picture keeps the same
// layout at twice the pixels.
void setup(QPainter& p, qreal scale) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
}

// Fills without stroking, so the painter's current pen adds no outline.
void fillRounded(QPainter& p, const QRectF& r, qreal radius, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, brush);
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// A small raised key of the editor, in the default skin's colours.
void editorKey(QPainter& p, const SkinStyle& st, const QRectF& r) {
    // Three layers: the edge colour over the whole rectangle, then the face inset 1 px at the top
    // and sides and 3 px at the bottom so the edge shows as a deeper lip below, then a 1-px light
    // line left by subtracting the face shifted down one pixel from the face.
    fillRounded(p, r, 4, st.keyEdge);
    const QRectF face = r.adjusted(1, 1, -1, -3);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, st.keyFace.lighter(118));
    g.setColorAt(1, st.keyFace);
    fillRounded(p, face, 3, g);
    QPainterPath rim;
    rim.addRoundedRect(face, 3, 3);
    QPainterPath inner;
    inner.addRoundedRect(face.adjusted(0, 1, 0, 0), 3, 3);
    p.fillPath(rim.subtracted(inner), QColor(255, 255, 255, 40));
}

// The same inset as editorKey's face, so glyphs and labels centre on the face rather than on the
// whole key.
QRectF keyFace(const QRect& r) {
    return QRectF(r).adjusted(1, 1, -1, -3);
}

void label(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& colour,
           int flags = Qt::AlignCenter) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

// Letter spacing of 12 % of the size: 8 px text gets 0.96 px between letters.
QFont spaced(qreal pixels, bool bold) {
    QFont f = ArtFont(pixels, bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixels * 0.12);
    return f;
}

// 60 % of the way to the pixel's own grey: the tray's inactive look.
QImage desaturated(QImage img) {
    // Straight alpha, so the blend below works on the real colour values rather than on
    // premultiplied ones.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            const int grey = qGray(px);
            // Each channel moves 60 % of the way to grey: red 200 with grey 100 becomes 200 + (100
            // - 200) * 0.6 = 140.
            const auto ch = [grey](int v) { return int(std::lround(v + (grey - v) * 0.6)); };
            line[x] = qRgba(ch(qRed(px)), ch(qGreen(px)), ch(qBlue(px)), qAlpha(px));
        }
    }
    return img;
}

}  // namespace

namespace {

// What each of the editor's keys shows: a glyph, or a label when it has none.
struct KeyArt {
    Glyph glyph;
    QString label;
};

KeyArt ArtOf(quillon::editor_layout::Key key) {
    using quillon::editor_layout::Key;
    switch (key) {
        case Key::Minus5s:
            return {Glyph::None, QStringLiteral("\u22125s")};
        case Key::Rewind:
            return {Glyph::Rewind, {}};
        case Key::Play:
            return {Glyph::Play, {}};
        case Key::Stop:
            return {Glyph::Stop, {}};
        case Key::Forward:
            return {Glyph::Forward, {}};
        case Key::Plus5s:
            return {Glyph::None, QStringLiteral("+5s")};
        case Key::MarkIn:
            return {Glyph::MarkIn, {}};
        case Key::MarkOut:
            return {Glyph::MarkOut, {}};
        case Key::Cut:
            return {Glyph::Cut, {}};
        case Key::UndoCut:
            return {Glyph::Undo, {}};
        case Key::Ok:
            return {Glyph::None, QStringLiteral("OK")};
    }
    // Reached only for a key value that no case names; it gives a blank key.
    return {Glyph::None, {}};
}

}  // namespace

// Takes no style: the picture is always drawn in DefaultStyle's colours, kSize times scale in
// pixels.
QImage DrawEditor(int scale) {
    using namespace quillon::editor_layout;
    const SkinStyle st = DefaultStyle();
    QImage img(kSize.width() * scale, kSize.height() * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    setup(p, scale);

    // The panel: rounded, with a rim; outside it the window is see-through.
    const QRectF panel = QRectF(QPointF(0, 0), QSizeF(kSize)).adjusted(0.5, 0.5, -0.5, -0.5);
    // The dark rounded rectangle is then covered by inner, which is one pixel smaller, leaving a
    // 1-px dark rim.
    fillRounded(p, panel, 12, st.bevelDark);
    const QRectF inner = panel.adjusted(1, 1, -1, -1);
    QLinearGradient body(inner.topLeft(), inner.bottomLeft());
    body.setColorAt(0, st.bodyTop.lighter(108));
    body.setColorAt(1, st.bodyBottom);
    fillRounded(p, inner, 11, body);
    QPainterPath rim;
    rim.addRoundedRect(inner, 11, 11);
    QPainterPath rimInner;
    rimInner.addRoundedRect(inner.adjusted(0, 1, 0, 0), 11, 11);
    // The rim minus itself shifted down one pixel leaves a thin light arc along the panel's top.
    p.fillPath(rim.subtracted(rimInner), withAlpha(st.bevelLight, 200));

    // Title and close key.
    p.setPen(Qt::NoPen);
    p.setBrush(st.record);
    p.drawEllipse(QPointF(18, 15), 3, 3);
    label(p, QRectF(26, 6, 200, 18), QStringLiteral("Audio Edit"), ArtFont(12, true), st.keyGlyph,
          Qt::AlignLeft | Qt::AlignVCenter);
    // Close key: edge colour, face 1 px inside and glyph 2 px inside kExit.
    fillRounded(p, QRectF(kExit), 9, st.keyEdge);
    fillRounded(p, QRectF(kExit).adjusted(1, 1, -1, -1), 8, st.keyFace);
    DrawGlyph(p, Glyph::Close, QRectF(kExit).adjusted(2, 2, -2, -2), st.keyGlyph);

    // The time line's window: the ruler on top, the tape, the marker rail.
    const QRectF well = QRectF(kRuler.left() - 3, kRuler.top() - 3, kRuler.width() + 6,
                               kMarkerRail.bottom() + 1 - kRuler.top() + 6);
    // well reaches 3 px beyond the ruler and marker rail on every side: top 31, height 98 + 1 - 34
    // + 6 = 71. The lighter copy is 1 px taller and lies underneath, so it shows as a light line
    // along the bottom.
    fillRounded(p, well.adjusted(0, 0, 0, 1), 5, withAlpha(st.bevelLight, 150));
    fillRounded(p, well, 5, QColor(0x08, 0x0A, 0x0C));
    p.fillRect(QRectF(kRuler), QColor(0xFF, 0xFF, 0xCD));
    const QRectF tape = kTimeLine;
    p.fillRect(tape, st.lcdBack);
    // A faint centre line across the tape, 30 % of the way to the text colour.
    p.fillRect(QRectF(tape.left(), tape.center().y(), tape.width(), 1), Mix(st.lcdBack, st.lcdText, 0.3));
    // Eleven lines split the tape into twelve equal parts; with width 228 they fall every 19 px,
    // the first at x = 43.
    for (int i = 1; i < 12; ++i) {
        const qreal x = tape.left() + tape.width() * i / 12.0;
        p.fillRect(QRectF(x, tape.top() + 2, 1, tape.height() - 4), Mix(st.lcdBack, st.lcdText, 0.08));
    }
    p.fillRect(QRectF(kMarkerRail), Mix(st.bodyBottom, QColor(0, 0, 0), 0.3));

    // The position display.
    const QRectF display = QRectF(kPositionDisplay);
    // The same sunken look as the time line: a light copy 1 px lower under a dark frame, both 3 px
    // outside the display.
    fillRounded(p, display.adjusted(-3, -3, 3, 4), 5, withAlpha(st.bevelLight, 150));
    fillRounded(p, display.adjusted(-3, -3, 3, 3), 5, QColor(0x08, 0x0A, 0x0C));
    p.fillRect(display, st.lcdBack);
    // The legend fills the space right of the edit: from kPositionEdit.right() + 4 = 389 to 6 px
    // short of the display's right edge at 461.
    label(p,
          QRectF(kPositionEdit.right() + 4, display.top(), display.right() - kPositionEdit.right() - 10,
                 display.height()),
          QStringLiteral("POSITION"), spaced(7.5, true), Mix(st.lcdBack, st.lcdText, 0.45),
          Qt::AlignRight | Qt::AlignVCenter);

    // The keys.
    for (const KeyPlace& k : kKeys) {
        const KeyArt art = ArtOf(k.key);
        editorKey(p, st, k.rect);
        // Labels longer than two characters, such as +5s, get 11-px text, while OK gets 13 px; of
        // the glyphs, only Cut is drawn in the accent colour.
        if (art.glyph == Glyph::None)
            label(p, keyFace(k.rect), art.label, ArtFont(art.label.size() > 2 ? 11 : 13, true), st.keyGlyph);
        else
            DrawGlyph(p, art.glyph, keyFace(k.rect), art.glyph == Glyph::Cut ? st.accent : st.keyGlyph);
    }
    label(p, QRectF(16, 152, 300, 20), QStringLiteral("QUILLON  AUDIO EDITOR"), spaced(8, true), st.legend,
          Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

// All four shapes share one grid, so the 16, 22 and 32 px icons are the same picture scaled: at 22
// px one unit is 22 / 32 = 0.6875 px.
QImage DrawTrayIcon(TrayState state, int size, bool active) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter lives in this block so that it has finished with img before the conversion
        // at the end reads it.
        QPainter p(&img);
        setup(p, size / 32.0);  // drawn on a 32-unit grid
        const QColor outline(0x15, 0x17, 0x1B);
        switch (state) {
            case TrayState::Idle:
                // The cassette is drawn twice, first entirely in the outline colour and then 1.5
                // units smaller in its own colours, leaving a dark border.
                DrawCassette(p, QRectF(2, 6, 28, 20), outline, outline, outline);
                DrawCassette(p, QRectF(3.5, 7.5, 25, 17), QColor(0x9A, 0xA3, 0xAD), QColor(0x2B, 0x2F, 0x36),
                             QColor(0x7C, 0xF2, 0xC2));
                break;
            case TrayState::Recording: {
                p.setPen(Qt::NoPen);
                p.setBrush(outline);
                // A 13-unit dark disc under an 11.5-unit gradient disc leaves a 1.5-unit outline;
                // the gradient's centre sits up and left of the middle.
                p.drawEllipse(QPointF(16, 16), 13, 13);
                QRadialGradient dot(QPointF(13, 12), 14);
                dot.setColorAt(0, QColor(0xFF, 0x7A, 0x7E));
                dot.setColorAt(1, QColor(0xD0, 0x32, 0x38));
                p.setBrush(dot);
                p.drawEllipse(QPointF(16, 16), 11.5, 11.5);
                break;
            }
            case TrayState::Playing: {
                QPainterPath t;
                t.moveTo(7, 3);
                t.lineTo(29, 16);
                t.lineTo(7, 29);
                t.closeSubpath();
                // The triangle is stroked with a 2.5-unit round-jointed pen in the outline colour
                // and filled with the green gradient in one drawPath.
                p.setPen(QPen(outline, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                QLinearGradient g(0, 3, 0, 29);
                g.setColorAt(0, QColor(0x5E, 0xE0, 0x9A));
                g.setColorAt(1, QColor(0x22, 0xA8, 0x5E));
                p.setBrush(g);
                p.drawPath(t);
                break;
            }
            case TrayState::Paused: {
                QLinearGradient g(0, 4, 0, 28);
                g.setColorAt(0, QColor(0xFF, 0xC1, 0x4D));
                g.setColorAt(1, QColor(0xE0, 0x8E, 0x0B));
                // Two bars at x 5 and 18, each an outline shape with a gradient core 1.5 units
                // inside it.
                for (const qreal x : {5.0, 18.0}) {
                    fillRounded(p, QRectF(x, 3, 9, 26), 2.5, outline);
                    fillRounded(p, QRectF(x + 1.5, 4.5, 6, 23), 1.5, g);
                }
                break;
            }
        }
    }
    // Active icons keep their colours and only change to straight alpha; inactive ones go through
    // desaturated, which converts them as well.
    return active ? img.convertToFormat(QImage::Format_ARGB32) : desaturated(img);
}

// Draws on a 64-unit grid: a page whose top-right corner is cut from (40,4) to (52,16), the fold
// drawn over that corner, and a cassette in the lower half. detailed adds three text lines;
// DrawDocumentIcon asks for them only from 32 px up, and the SVG always has them.
void PaintDocumentIcon(QPainter& p, bool detailed) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2D, 0x3A, 0x4A);
    QPainterPath page;
    page.moveTo(12, 4);
    page.lineTo(40, 4);
    page.lineTo(52, 16);
    page.lineTo(52, 60);
    page.lineTo(12, 60);
    page.closeSubpath();
    // A square cap and miter join keep the page's corners sharp.
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    QLinearGradient paper(0, 4, 0, 60);
    paper.setColorAt(0, QColor(0xFB, 0xF8, 0xF1));
    paper.setColorAt(1, QColor(0xEE, 0xE9, 0xDC));
    p.setBrush(paper);
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(40, 4);
    fold.lineTo(40, 16);
    fold.lineTo(52, 16);
    p.setBrush(QColor(0xE6, 0xDF, 0xCF));
    p.drawPath(fold);
    if (detailed) {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(18, 12 + i * 5, i == 0 ? 16 : 26, 2), QColor(0xC9, 0xBF, 0xAA));
    }
    // The cassette comes last, so it lies over the page and the text lines.
    DrawCassette(p, QRectF(17, 29, 30, 20), ink, QColor(0xE8, 0xE2, 0xCF), QColor(0xE5, 0x48, 0x4D));
}

// The same 64-unit grid as the document icon, drawn from the default skin's colours.
void PaintProgramIcon(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const SkinStyle st = DefaultStyle();
    // The recorder's body, with a light rim along its top edge.
    fillRounded(p, QRectF(2, 9, 60, 47), 9, st.bevelDark);
    QLinearGradient body(0, 10, 0, 55);
    body.setColorAt(0, st.bodyTop.lighter(125));
    body.setColorAt(1, st.bodyBottom);
    fillRounded(p, QRectF(3, 10, 58, 45), 8, body);
    QPainterPath rim;
    rim.addRoundedRect(QRectF(3, 10, 58, 45), 8, 8);
    QPainterPath rimInner;
    // rimInner lies 1.5 units lower, so the light band along the body's top is 1.5 units thick.
    rimInner.addRoundedRect(QRectF(3, 11.5, 58, 45), 8, 8);
    p.fillPath(rim.subtracted(rimInner), withAlpha(st.bevelLight, 220));
    // The deck window with the cassette in it.
    fillRounded(p, QRectF(8, 15, 48, 27), 4, QColor(0x08, 0x0A, 0x0C));
    DrawCassette(p, QRectF(11, 17, 42, 23), QColor(0x9A, 0xA3, 0xAD), QColor(0xE8, 0xE2, 0xCF),
                 QColor(0x2D, 0x3A, 0x4A));
    // Two keys beside the red record key.
    for (const qreal x : {10.0, 42.0}) fillRounded(p, QRectF(x, 45, 12, 6), 2, st.keyFace.lighter(130));
    p.setPen(Qt::NoPen);
    // The gradient's centre lies 1.5 units up and left of the dot's centre at (32,48).
    QRadialGradient dot(QPointF(30.5, 46.5), 6);
    dot.setColorAt(0, QColor(0xFF, 0x7A, 0x7E));
    dot.setColorAt(1, QColor(0xD0, 0x32, 0x38));
    p.setBrush(dot);
    p.drawEllipse(QPointF(32, 48), 5, 5);
}

namespace {

// Scales by size / 64 so the 64-unit drawings fill any size (16 px gives 0.25), then returns
// straight alpha for the PNG and ICO builders.
QImage DrawIcon(int size, const std::function<void(QPainter&)>& paint) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        setup(p, size / 64.0);
        paint(p);
    }
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

QImage DrawDocumentIcon(int size) {
    // Below 32 px the text lines are left out.
    return DrawIcon(size, [size](QPainter& p) { PaintDocumentIcon(p, size >= 32); });
}

QImage DrawProgramIcon(int size) {
    return DrawIcon(size, [](QPainter& p) { PaintProgramIcon(p); });
}

QImage DrawTranscriptionMark(int scale) {
    // An 18 x 14 unit picture, times scale in pixels.
    QImage img(18 * scale, 14 * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        setup(p, scale);
        // Headphones: listening while typing.
        const QColor ink(0xF2, 0xC9, 0x4C);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The top half of an ellipse (0 to 180 degrees, in Qt's 1/16-degree units) forms the
        // headband; its ends at x 2.6 and 15.4, y 8.2, join the short lines down to the ear pads.
        p.drawArc(QRectF(2.6, 1.2, 12.8, 14), 0, 180 * 16);
        p.drawLine(QPointF(2.6, 8.2), QPointF(2.6, 9.5));
        p.drawLine(QPointF(15.4, 8.2), QPointF(15.4, 9.5));
        p.setPen(Qt::NoPen);
        // Ear pads 4.2 units wide, each placed under one end of the band.
        fillRounded(p, QRectF(1, 8, 4.2, 5.6), 1.4, ink);
        fillRounded(p, QRectF(12.8, 8, 4.2, 5.6), 1.4, ink);
    }
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace skinmaker
