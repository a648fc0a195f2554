#pragma once

#include <string>

#include "app/system/date_time.h"

namespace app {

// Where snapshots go and what they are called: the one rule of the camera window, used by its
// Snap button and by the command line's --snap. Main thread.

// The save directory as the window's activation decides it: empty for the fixed image
// directory, which is made when the data directory exists and it is missing; otherwise the
// program's own directory with its trailing separator.
std::string DecideSaveDirectory();

// The directory a snapshot is written into for a decided `save_directory` (see above), with
// its trailing separator.
std::string SnapshotDirectory(const std::string& save_directory);

// The stamp of a snapshot taken at `when`: day, month, year within the century, hour (24-hour
// clock), minute and second, each two digits, separated by single spaces ("04 11 16 15 07 09").
std::string SnapshotStamp(const TDateTime& when);

// directory + base + stamp + ".bmp": the base is `name`, or "Cust" when it is empty, taken as
// it is; the stamp is SnapshotStamp(when). `directory` ends in a separator.
std::string SnapshotFileName(const std::string& directory, const std::string& name,
                             const TDateTime& when);

}  // namespace app
