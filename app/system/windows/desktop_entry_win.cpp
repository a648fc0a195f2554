#include "app/system/desktop_entry.h"

namespace app {

// The Start menu's shortcut names the program's path; the taskbar groups by it.
void SetDesktopEntry() {}

}  // namespace app
