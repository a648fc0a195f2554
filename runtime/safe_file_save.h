#pragma once

#include <functional>
#include <string>

#include "runtime/stream.h"

namespace runtime {

// Writes a file so that a failed save never leaves an empty or partial file and never destroys
// an existing file of that name: `encode` writes into a new temporary file in the target's
// directory; only when it returns true and every write, the flush and the close succeeded is
// the temporary renamed over `file_name` in one step. On every failure (false, a failed write,
// an exception) the temporary is removed. Returns false for an encoder failure; raises
// runtime::EFCreateError "Cannot create file "<absolute file_name>". <system text>" when the
// file cannot be created or replaced (missing directory, read-only directory, denied access);
// an EWriteError of `encode` counts as failure (false); its other exceptions pass through
// after the clean-up. Uses FileSystem().
bool SaveFileAtomically(const std::string& file_name, const std::function<bool(TStream&)>& encode);

}  // namespace runtime
