// Where the operator last had each window (its frame's top-left corner),
// indexed as gWinOpen (0 the panel, 1..4 the slots' windows, 5 the combined
// window; the scan window's is not kept). Saved in main.ini's [Windows] and
// read back at start-up; InitGlobalVariable clears it.
#pragma once

#include <QPoint>
#include <array>
#include <optional>

extern std::array<std::optional<QPoint>, 7> gWindowPlaces;
