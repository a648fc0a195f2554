#pragma once

#include <string_view>

#include "runtime/message_manager.h"

namespace imaging {

// Sent through the default message manager when a window's scale changes; image controls
// repaint on it. Main thread only, like the message manager.
class TScaleChangedMessage : public runtime::TMessageBase {
 public:
  std::string_view ClassName() const override { return "TScaleChangedMessage"; }
};

}  // namespace imaging
