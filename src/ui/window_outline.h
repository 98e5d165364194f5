// The outline of the main window and the start-up dialog: 640 by 460 with
// cut corners, 53 points. Plain data, so that the build-time skin drawer
// cuts its backgrounds along the same line without linking the widgets.
#pragma once

namespace quillon {

inline constexpr int kWindowOutline[53][2] = {
    {9, 0},     {9, 1},     {6, 1},     {6, 2},     {4, 2},     {4, 3},     {3, 3},     {3, 4},
    {2, 4},     {2, 6},     {1, 6},     {1, 9},     {0, 9},     {0, 451},   {1, 451},   {1, 454},
    {2, 454},   {2, 456},   {3, 456},   {3, 457},   {4, 457},   {4, 458},   {6, 458},   {6, 459},
    {9, 459},   {9, 460},   {631, 460}, {631, 459}, {634, 459}, {634, 458}, {636, 458}, {636, 457},
    {637, 457}, {637, 456}, {638, 456}, {638, 454}, {639, 454}, {639, 451}, {640, 451}, {640, 8},
    {639, 8},   {638, 6},   {638, 6},   {638, 4},   {637, 4},   {637, 3},   {636, 3},   {636, 2},
    {634, 2},   {634, 1},   {631, 1},   {631, 0},   {9, 0}};

}  // namespace quillon
