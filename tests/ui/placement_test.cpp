// Where the layer's top-level windows open (placement.h), the rule both
// backends share.
#include <gtest/gtest.h>

#include "placement.h"

namespace {

// PlaceWindow turns a window size and three rectangles, the owner, the part of it to keep in view
// and the work area, into the rectangle where the window opens. Each row of the table becomes one
// test, which compares that result with the expected rectangle. An empty owner or keep rectangle
// stands for having none.
struct PlacementCase {
  const char* name;
  ui::Size size;
  ui::Rect owner, keep, work;
  ui::Rect expected;
};

const ui::Rect kWork{0, 0, 1280, 1000};

// Worked numbers: centring over an owner 600 wide from x 100 gives 100 + (600 - 200) / 2 = 300. At
// the screen edge the centred x of 1050 is pulled back to 1280 - 400 = 880. A kept part ending at
// y 380 puts the window 8 pixels lower, at 388.
const PlacementCase kCases[] = {
    {"NoOwnerCentredOnTheWorkArea", {400, 300}, {}, {}, kWork, {440, 350, 400, 300}},
    {"CentredOverTheOwner", {200, 100}, {100, 100, 600, 400}, {}, kWork, {300, 250, 200, 100}},
    {"OwnerAtTheEdgeStaysOnTheScreen", {400, 300}, {1100, 850, 300, 200}, {}, kWork, {880, 700, 400, 300}},
    {"LargerThanTheWorkAreaKeepsItsTitleBarOnIt", {1400, 1100}, {}, {}, kWork, {0, 0, 1400, 1100}},
    // An owning page's status and progress (y 300 to 380) stay in view.
    {"BelowWhatThePageShows", {200, 100}, {100, 100, 600, 400}, {120, 300, 500, 80}, kWork, {300, 388, 200, 100}},
    {"AboveWhenNoRoomBelow", {200, 100}, {100, 800, 600, 200}, {120, 900, 500, 80}, kWork, {300, 792, 200, 100}},
    {"LeftWhereItIsWhenNoRoomEither",
     {200, 500},
     {100, 0, 600, 1000},
     {120, 400, 500, 200},
     kWork,
     {300, 250, 200, 500}},
    {"NotMovedWhenItDoesNotCoverIt",
     {200, 100},
     {100, 100, 600, 400},
     {120, 110, 500, 30},
     kWork,
     {300, 250, 200, 100}},
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, OpensWhereExpected) {
  const PlacementCase& c = GetParam();
  const ui::Rect r = ui::detail::PlaceWindow(c.size, c.owner, c.keep, c.work);
  EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.cx << "x" << r.cy;
}

INSTANTIATE_TEST_SUITE_P(Windows, PlacementTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
