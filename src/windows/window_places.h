// Where the program's top-level windows go: back where the operator left
// them, on a screen that still has that place, and clear of the panel. Pure
// geometry on frame rectangles (a window's outer place on the desktop), so
// each rule can be checked on a table of screens and places.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The room kept between a window and the panel (a window manager's borders).
inline constexpr int kPanelGap = 8;

// Where a window of `size` goes whose top-left corner the operator left at
// `place`, given the screens' available areas (`screens`, the primary one
// first): that place when the window lies there wholly on one screen;
// otherwise moved in, as little as it takes, onto the screen that holds the
// most of it (the primary one when none holds any of it). A window larger
// than its screen keeps its top-left corner on it. No screen: `place`.
QPoint PlaceOnScreens(QPoint place, QSize size, const QList<QRect>& screens);

// The frame a window of `size` gets so that it keeps clear of the panel's
// frame `panel` on `screen`:
// - at `wanted`, moved onto the screen, when it is clear of the panel there;
// - else beside the panel at its own size, on the first side with room
//   (right, left, below, above), at `wanted`'s height or column as far as
//   the screen allows;
// - else made smaller, keeping its shape but not below `least`, beside the
//   panel on the side where it can be largest;
// - else (not even `least` fits beside the panel) at `least` on the side with
//   the most room, on the screen, covering as little of the panel as it can.
// With `least` equal to `size` the window is never made smaller.
QRect ClearOfPanel(const QRect& panel, QSize size, QSize least, const QRect& screen, QPoint wanted);

class QWidget;

// The screens' available areas, the primary one first.
QList<QRect> AvailableScreens();

// Keeps a window that is about to be shown inside the screen once the window
// manager has put its frame around it (a frame adds to the size the program
// gave, and may push the window past the screen's edge): while its first
// showing settles, a frame that leaves its screen is moved in. Later moves
// are the operator's.
void OpenInsideScreen(QWidget* window);
