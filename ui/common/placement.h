// placement.h - where a top-level window opens, the same rule on every
// backend (window_common.cpp); each backend measures the rectangles.
#pragma once

#include "ui.h"

namespace ui::detail {

// The outer rectangle (screen pixels) of a top-level window of outer size
// `size`:
//   - centred over `owner` (the owner's top-level window, frame included),
//     or centred on `work` (the work area of the screen) when there is none;
//   - when `keep` is not empty (what a page that owns the window shows, in
//     screen pixels: its status line and progress bar), moved off it: just
//     below it when the work area has room there, else just above it, else
//     left where it was;
//   - then kept inside `work` as far as it fits.
Rect PlaceWindow(Size size, const Rect& owner, const Rect& keep, const Rect& work);

// The gap left between a placed window and what it keeps clear of.
constexpr int kPlacementGap = 8;

}  // namespace ui::detail
