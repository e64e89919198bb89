// Where windows go: back to the operator's place on a screen that still has
// it, and never over the panel, on tables of screens and places.
#include "windows/window_places.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// A place on a screen that is still there is kept; a place the screens no
// longer have is moved in, onto the screen that holds most of the window.
TEST(PlaceOnScreens, KeepsAPlaceOnAScreenAndMovesAnOffScreenOneIn)
{
    const QRect primary(0, 0, 1600, 1000);
    const QRect left(-1280, 0, 1280, 1024);  // a second screen left of the primary
    const QSize window(660, 560);
    const struct {
        const char* name;
        QList<QRect> screens;
        QPoint place;
        QPoint placed;
    } cases[] = {
        {"wholly on the primary screen", {primary}, QPoint(100, 50), QPoint(100, 50)},
        {"at the very corner", {primary}, QPoint(940, 440), QPoint(940, 440)},
        {"on the second screen", {primary, left}, QPoint(-1200, 300), QPoint(-1200, 300)},
        {"the second screen is gone", {primary}, QPoint(-1200, 300), QPoint(0, 300)},
        {"past the right edge", {primary}, QPoint(1500, 100), QPoint(940, 100)},
        {"past the bottom", {primary}, QPoint(300, 900), QPoint(300, 440)},
        {"above and left of everything", {primary}, QPoint(-5000, -5000), QPoint(0, 0)},
        {"far off: the primary screen", {left, primary}, QPoint(9000, 9000), QPoint(-660, 464)},
        {"across two screens: the one with more", {primary, left}, QPoint(-200, 10), QPoint(0, 10)},
        {"a smaller screen than before",
         {QRect(0, 0, 1024, 768)},
         QPoint(800, 600),
         QPoint(364, 208)},
        {"no screen: as it was", {}, QPoint(-7, 3), QPoint(-7, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = PlaceOnScreens(c.place, window, c.screens);
        EXPECT_EQ(placed, c.placed);
        if (!c.screens.isEmpty()) {
            bool onOne = false;
            for (const QRect& s : c.screens)
                onOne = onOne || s.contains(QRect(placed, window));
            EXPECT_TRUE(onOne);
        }
    }
    // A window larger than its screen keeps its top-left corner on it.
    EXPECT_EQ(PlaceOnScreens(QPoint(50, 50), QSize(2000, 1200), {primary}), QPoint(0, 0));
}

// "All four" (a 660 x 560 frame) beside panels of the shipped size and a
// larger one, on screens from 1024 x 768 up: never over the panel, always on
// the screen, at its own size where a side has room, else smaller but never
// below half its size.
TEST(ClearOfPanel, TheGridNeverCoversThePanelAcrossScreenSizes)
{
    const QSize grid(660, 560);
    const QSize least = grid / 2;
    const struct {
        const char* name;
        QRect screen;
        QRect panel;
        bool fullSize;
    } cases[] = {
        {"1600 x 1000, panel at the left", QRect(0, 0, 1600, 1000), QRect(0, 0, 520, 380), true},
        {"1600 x 1000, panel in the middle", QRect(0, 0, 1600, 1000), QRect(540, 310, 520, 380),
         false},
        {"1600 x 1000, a large panel in the middle", QRect(0, 0, 1600, 1000),
         QRect(400, 200, 800, 600), false},
        {"1600 x 1000, panel at the right", QRect(0, 0, 1600, 1000), QRect(1080, 0, 520, 380),
         true},
        {"1920 x 1080, panel in the middle", QRect(0, 0, 1920, 1080), QRect(700, 350, 520, 380),
         true},
        {"1280 x 1024, panel at the top", QRect(0, 0, 1280, 1024), QRect(380, 0, 520, 380), true},
        {"1024 x 768, panel at the left", QRect(0, 0, 1024, 768), QRect(0, 100, 520, 380), false},
        {"1024 x 768, below a top bar", QRect(0, 28, 1024, 740), QRect(0, 28, 520, 380), false},
        {"a second screen", QRect(1600, 0, 1920, 1080), QRect(1600, 0, 520, 380), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wherever the operator had it: over the panel, beside it, off the screen.
        for (const QPoint wanted :
             {c.panel.topLeft(), c.panel.center(), QPoint(c.panel.right() + 1, c.panel.top()),
              c.screen.bottomRight(), QPoint(-4000, 50)}) {
            const QRect placed = ClearOfPanel(c.panel, grid, least, c.screen, wanted);
            SCOPED_TRACE(testing::PrintToString(wanted));
            EXPECT_FALSE(placed.intersects(c.panel)) << testing::PrintToString(placed);
            EXPECT_TRUE(c.screen.contains(placed)) << testing::PrintToString(placed);
            EXPECT_GE(placed.width(), least.width());
            EXPECT_GE(placed.height(), least.height());
            if (c.fullSize)
                EXPECT_EQ(placed.size(), grid);
            else
                EXPECT_LT(placed.width(), grid.width());
            // Made smaller, it keeps its shape (within a pixel's rounding).
            EXPECT_NEAR(double(placed.width()) / placed.height(),
                        double(grid.width()) / grid.height(), 0.01);
        }
    }
}

// A grid placed clear already stays where it is wanted, and the side that
// takes it is the first with room: right, left, below, above.
TEST(ClearOfPanel, WantedWhenClearElseTheFirstSideWithRoom)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize window(400, 300);
    const struct {
        const char* name;
        QRect panel;
        QPoint wanted;
        QRect placed;
    } cases[] = {
        {"clear already", QRect(0, 0, 520, 380), QPoint(960, 540), QRect(960, 540, 400, 300)},
        {"over the panel: right", QRect(0, 0, 520, 380), QPoint(0, 0), QRect(528, 0, 400, 300)},
        {"at the right edge: left", QRect(1400, 100, 520, 380), QPoint(1500, 100),
         QRect(992, 100, 400, 300)},
        {"no room at the sides: below", QRect(300, 0, 1320, 380), QPoint(400, 50),
         QRect(400, 388, 400, 300)},
        {"room nowhere at full size: smaller where largest", QRect(100, 100, 1720, 880),
         QPoint(200, 200), QRect(200, 988, 122, 92)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClearOfPanel(c.panel, window, window / 4, screen, c.wanted), c.placed);
    }
}

}  // namespace
