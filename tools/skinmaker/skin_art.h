// The pictures of the program's skin sets and its other data files, drawn as
// vectors with QPainter. Everything is drawn in the main window's own pixel
// coordinates (the "S" layout, 96 dpi) and scaled as a whole for the 2x
// pictures, so every size of a picture comes from the same paths.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>

namespace skinmaker {

// The colours and finish of one skin set. A flat style draws no gradients,
// glows or key heights.
struct SkinStyle {
    QString name;
    bool flat = false;
    QColor transparent;  // outside the window outline
    QColor bodyTop, bodyBottom, bevelLight, bevelDark;
    QColor deckTop, deckBottom, legend;
    QColor lcdBack, lcdText;
    QColor tickerText[4];
    QColor paper, rule, caption;
    QColor keyFace, keyEdge, keyGlyph;
    QColor record, accent;
    QColor tracePlay, traceRecord;
};

SkinStyle DefaultStyle();
SkinStyle SlateStyle();

enum class Glyph {
    None,
    Record,
    Play,
    Pause,
    Stop,
    PrevSection,
    Rewind,
    Forward,
    NextSection,
    Settings,
    Delete,
    Minimize,
    Power,
    Plus,
    Minus,
    Save,
    Print,
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Cut,
    Undo,
    MarkIn,
    MarkOut,
    Close,
};

enum class KeyKind {
    Transport,  // raised key with a glyph
    Menu,       // flat labelled key of the top band
    Mode,       // labelled key with a lamp (normal / voice-operated recording)
    Round,      // the window keys in the top-right corner
};

// One image button: its pictures are <picture>M.bmp and <picture>A.bmp, its
// place is the point key `setKey` of the .set file (empty: not on the main
// window).
struct Button {
    QString picture;
    QString setKey;
    QRect rect;
    KeyKind kind;
    Glyph glyph;
    QString label;
};

const QList<Button>& Buttons();

// The places of the main window's other elements in the S layout.
namespace layout {
inline constexpr QRect kLogo{16, 14, 124, 32};
inline constexpr QRect kDeck{16, 60, 236, 386};
inline constexpr QRect kLcd{24, 68, 220, 102};
inline constexpr QRect kTicker{28, 73, 212, 22};
inline constexpr QRect kCount{28, 100, 212, 34};
inline constexpr QRect kSectionLabel{50, 140, 100, 22};
inline constexpr QRect kTrace{24, 180, 220, 48};
inline constexpr QRect kTraceLine{24, 204, 220, 1};
inline constexpr QRect kVolumeGauge{62, 392, 146, 12};
inline constexpr QRect kNotepad{264, 60, 360, 386};
inline constexpr QRect kMeetingEdit{336, 70, 276, 22};
inline constexpr QRect kDateEdit{336, 98, 110, 22};
inline constexpr QRect kPlaceEdit{502, 98, 110, 22};
inline constexpr QRect kFontName{276, 130, 132, 22};
inline constexpr QRect kFontSize{412, 130, 44, 22};
inline constexpr QRect kPresent{276, 176, 336, 52};
inline constexpr QRect kAgenda{276, 246, 336, 52};
inline constexpr QRect kAction{276, 316, 336, 52};
inline constexpr QRect kClosure{276, 386, 336, 52};
}  // namespace layout

// The main window's outline: the 53 corners the window region is cut along.
QPolygon WindowOutline();

// The background QLNA.bmp at the given scale: the outline cut exactly, the
// outside (and so the bottom-left pixel) in the style's transparent colour.
QImage DrawBackground(const SkinStyle& style, int scale);
// A button's picture, drawn over its place on the background (so its rounded
// corners blend in). InfoOK lies on the start-up dialog, on the plain body.
QImage DrawButton(const SkinStyle& style, const QImage& background, const Button& button, bool active,
                  int scale);
QImage DrawLogo(const SkinStyle& style, const QImage& background, int scale);

// The audio editor's window picture (474 x 180 at scale 1), with alpha.
QImage DrawEditor(int scale);

// The tray icon of a transport state at size x size pixels.
enum class TrayState { Idle, Playing, Paused, Recording };
QImage DrawTrayIcon(TrayState state, int size, bool active);
// The meeting file's document icon and the program's icon, painted on a
// 64-unit grid (for raster pictures and SVG alike); detailed adds the text
// lines the small sizes leave out. Draw* paints them at size x size pixels.
void PaintDocumentIcon(QPainter& p, bool detailed);
void PaintProgramIcon(QPainter& p);
QImage DrawDocumentIcon(int size);
QImage DrawProgramIcon(int size);
// The transcription mark shown beside the section counter (18 x 14 at scale 1).
QImage DrawTranscriptionMark(int scale);

// Shared by the pictures: a glyph centred in box, drawn in colour.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour);
// A cassette seen from the front, filling box (about 3:2): shell, label
// window and two reels.
void DrawCassette(QPainter& p, const QRectF& box, const QColor& shell, const QColor& window,
                  const QColor& reels);
// a + (b - a) * t, channel by channel.
QColor Mix(const QColor& a, const QColor& b, qreal t);
// A font of the given pixel size; DejaVu Sans unless mono.
QFont ArtFont(qreal pixels, bool bold, bool mono = false);

}  // namespace skinmaker
