#pragma once

// Helpers shared by the Windows capture devices: reading a device text from its moniker's
// property bag, and the texts of a failed start. Main thread.

#include <objidl.h>

#include <string>

#include "capture/windows/direct_show_api.h"

namespace capture::windows {

// The value `name` of the moniker's property bag as text, read anew: empty when there is no
// moniker, no bag or no such value (the read's result is not tested, as devices often lack a
// value). Non-text values are converted.
std::string ReadDeviceText(IDirectShowApi& api, IMoniker* moniker, const wchar_t* name);

// "<what> (error 0x8007001F)." and, for the codes cameras in use answer, why that usually
// happens; for a graph that did not run (RunGraph), how it ended.
std::string StartFailureText(const char* what, HRESULT hr);

}  // namespace capture::windows
