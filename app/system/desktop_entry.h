#pragma once

namespace app {

// Tells the window system which desktop entry (the launcher the packages install) the program's
// windows belong to, so that a desktop shows them under the launcher's name and icon: on Linux
// Qt's desktop file name (the entry's name without ".desktop", also the Wayland application id);
// on Windows nothing, the Start menu's shortcut is matched by the program's path. Main thread,
// before the first window is made.
void SetDesktopEntry();

}  // namespace app
