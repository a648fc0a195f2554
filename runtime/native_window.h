#pragma once

// The native window of this target's platform, as forms hand it to the runtime: HWND on
// Windows, QWidget* with Qt. Null when a form has no native window (yet).
#if defined(_WIN32)
struct HWND__;
namespace runtime {
using TNativeWindow = HWND__*;  // HWND
}  // namespace runtime
#else
class QWidget;
namespace runtime {
using TNativeWindow = QWidget*;
}  // namespace runtime
#endif
