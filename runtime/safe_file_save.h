#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/file_system.h"
#include "runtime/stream.h"

namespace runtime {

// Writes a file so that a failed save never leaves an empty or partial file and never destroys
// an existing file of that name, while keeping what the plain truncating open of the file kept:
//  - `file_name` is opened as the caller gave it; the system resolves it (so "link/../pic.bmp"
//    lands where the system puts it). The absolute name made by ExpandFileName is only shown
//    in messages.
//  - A target that is a symbolic link is followed: the file it points to gets the picture (or
//    is made, when the link dangles), and the link stays.
//  - Replacing: `encode` writes into a new temporary file in the target's directory, which
//    gets the old file's permission bits and, where allowed, its owner and group before any
//    byte is written; when `encode` returns true and every write and the close succeeded, the
//    temporary is flushed to the disk (only when it replaces a file: then a crash must not
//    lose both pictures) and renamed over the target in one step. The steps between the
//    temporary's creation and the rename act on the open file, not its name: whoever may
//    write the directory may swap the name for a link to another file meanwhile, and that
//    file must get nothing; a name found swapped before the rename fails the save. On every
//    failure the temporary is removed.
//  - In place: an existing file with more than one hard link, or one in a directory that
//    refuses new files although the file itself may be written, is rewritten in place, as the
//    plain open did. `encode` writes into memory first, so a failed encode leaves the old
//    content untouched; only then is the file overwritten and cut to the new size.
// Returns false for an encoder failure (or a failed write); raises EFCreateError "Cannot create
// file "<absolute file_name>". <system text>" when the file can neither be replaced nor
// written (missing directory, read-only file system, denied access), or when the temporary
// cannot be given the old file's permission bits or owner, or its name was swapped (then the
// text says so; the old file stays as it was in each case); an EWriteError of
// `encode` counts as failure (false); its other exceptions pass through after the clean-up.
// Uses FileSystem() and SafeSaveSystem(). Main thread (one save at a time per file).
bool SaveFileAtomically(const std::string& file_name, const std::function<bool(TStream&)>& encode);

// What replacing a file must keep of it.
struct TFileFacts {
  bool exists = false;
  uint32_t mode = 0;   // permission bits (POSIX); attributes (Windows)
  int64_t owner = -1;  // user and group (POSIX); -1 where the system has none
  int64_t group = -1;
  uint32_t links = 1;  // hard links to the file
};

// The calls of the safe save beyond IFileSystem, behind a narrow seam of their own so that
// tests can stand in a small fake (SetSafeSaveSystem). Main thread; the fake is swapped only
// while no save runs.
class ISafeSaveSystem {
 public:
  virtual ~ISafeSaveSystem() = default;
  // `file_name` with the symbolic links of its last part followed, as an open would follow
  // them; unchanged when it is no link (or the system has none).
  virtual std::string FollowLinks(const std::string& file_name) = 0;
  // The facts of the file `file_name` names (following links); exists false when there is none.
  virtual TFileFacts Facts(const std::string& file_name) = 0;
  // Gives the open file `file` the owner and group (where allowed), then the permission bits
  // of `facts`, through the open file. An owner the system refuses (no privilege, or an id
  // it cannot hold) is left as it is, the group given alone where it may be; any other failure
  // returns false with the system's text in `error_text`.
  virtual bool GiveFacts(IFile& file, const TFileFacts& facts, std::string& error_text) = 0;
  // Flushes the open file `file` from the system's caches to the disk.
  virtual bool FlushToDisk(IFile& file) = 0;
  // Whether `file_name` itself (a link there not followed) still names the open file `file`.
  virtual bool Names(const std::string& file_name, IFile& file) = 0;
};

// The safe save's system calls in use: the real ones unless a test installed others.
ISafeSaveSystem& SafeSaveSystem();
// Installs `system` (not owning; null restores the real one) and returns the previous one.
ISafeSaveSystem* SetSafeSaveSystem(ISafeSaveSystem* system);
// The platform's own (runtime/posix/safe_save_system_posix.cpp, runtime/windows/...).
ISafeSaveSystem& PlatformSafeSaveSystem();

}  // namespace runtime
