// Where the program reads its resources (the program folder) and where it
// writes its own files (the data folder: the program folder when it is
// writable and not inside a build tree, else the per-user data folder,
// $XDG_DATA_HOME/camclient or ~/.local/share/camclient).
#pragma once

#include <QString>

// Folder of the executable, no trailing separator.
QString AppPath();
// Folder for main.ini, Log/, temporary pictures and the default storage.
QString DataPath();

// Tests and the start-up code may point both at other folders.
void SetAppPath(const QString& path);
void SetDataPath(const QString& path);  // empty: derive from AppPath()
