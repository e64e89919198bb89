// A second start of the program meets the one that runs: the running program
// listens on a local socket named after its data folder, and a second start
// asks it there to bring its control panel to the front (opening it again
// when the operator had closed it) instead of running twice.
#pragma once

#include <QString>

// Listens for second starts; called by the program that took the instance
// lock. False (and no door) when the socket cannot be made: a second start
// then only says that the program runs.
bool OpenInstanceDoor();
void CloseInstanceDoor();

// What the running program answered a second start.
enum class KnockAnswer {
    PanelShown,  // its panel is in front now
    Ending,      // it is ending and shows nothing more
    NoAnswer,    // nobody listens, or no answer came in time
};
// Asks the program that runs on this data folder to show its panel. Waits at
// most `timeoutMs` (the caller is a second start with no window of its own).
KnockAnswer KnockOnInstanceDoor(int timeoutMs);
