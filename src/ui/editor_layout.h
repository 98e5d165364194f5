// Where the audio editor's picture (Editor.tga, 474 x 180) puts things. Plain
// data shared by the editor window, which lays its click regions, ruler, time
// line, markers and position edit over these rectangles, and the build-time
// skin drawer, which draws the picture along them.
#pragma once

#include <QRect>
#include <QSize>
#include <array>

namespace quillon::editor_layout {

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

// The drawn keys, each covered by a click region of the same name.
enum class Key { Minus5s, Rewind, Play, Stop, Forward, Plus5s, MarkIn, MarkOut, Cut, UndoCut, Ok };

struct KeyPlace {
    Key key;
    const char* region;
    QRect rect;
};

inline constexpr std::array<KeyPlace, 11> kKeys{{
    {Key::Minus5s, "mReg5s_minus", {14, 110, 38, 34}},
    {Key::Rewind, "mRegRew", {56, 110, 38, 34}},
    {Key::Play, "mRegPlay", {98, 110, 38, 34}},
    {Key::Stop, "mRegPause", {140, 110, 38, 34}},
    {Key::Forward, "mRegFF", {182, 110, 38, 34}},
    {Key::Plus5s, "mReg5s_plus", {224, 110, 38, 34}},
    {Key::MarkIn, "mRegIn", {276, 70, 43, 32}},
    {Key::MarkOut, "mRegOut", {323, 70, 43, 32}},
    {Key::Cut, "mRegCut", {370, 70, 43, 32}},
    {Key::UndoCut, "mRegUndoCut", {417, 70, 45, 32}},
    {Key::Ok, "mRegOk", {276, 110, 186, 34}},
}};

}  // namespace quillon::editor_layout
