// Where the audio editor's picture (Editor.tga, 474 x 180) puts things: the
// editor lays its click regions, ruler, time line, markers and position edit
// over these rectangles. Keep the two in step when either changes.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include "skin_art.h"

namespace skinmaker::editor {

inline constexpr QSize kSize{474, 180};
// The ruler picture is 244 x 11 and starts 9 pixels left of the time line.
inline constexpr QRect kRuler{15, 34, 244, 11};
inline constexpr QRect kTimeLine{24, 45, 228, 40};
// Under the time line: the begin and end marker pictures slide along it.
inline constexpr QRect kMarkerRail{15, 85, 246, 14};
inline constexpr QRect kPositionDisplay{276, 34, 186, 26};
// The position edit's text (drawn in yellow) inside the display.
inline constexpr QRect kPositionEdit{282, 36, 104, 22};
inline constexpr QRect kExit{446, 6, 20, 20};  // mRegExit

struct EditorKey {
    const char* region;  // the click region laid over the key
    QRect rect;
    Glyph glyph;
    QString label;
};

inline const QList<EditorKey>& Keys() {
    static const QList<EditorKey> keys = {
        {"mReg5s_minus", {14, 110, 38, 34}, Glyph::None, QStringLiteral("\u22125s")},
        {"mRegRew", {56, 110, 38, 34}, Glyph::Rewind, {}},
        {"mRegPlay", {98, 110, 38, 34}, Glyph::Play, {}},
        {"mRegPause", {140, 110, 38, 34}, Glyph::Stop, {}},
        {"mRegFF", {182, 110, 38, 34}, Glyph::Forward, {}},
        {"mReg5s_plus", {224, 110, 38, 34}, Glyph::None, QStringLiteral("+5s")},
        {"mRegIn", {276, 70, 43, 32}, Glyph::MarkIn, {}},
        {"mRegOut", {323, 70, 43, 32}, Glyph::MarkOut, {}},
        {"mRegCut", {370, 70, 43, 32}, Glyph::Cut, {}},
        {"mRegUndoCut", {417, 70, 45, 32}, Glyph::Undo, {}},
        {"mRegOk", {276, 110, 186, 34}, Glyph::None, QStringLiteral("OK")},
    };
    return keys;
}

}  // namespace skinmaker::editor
