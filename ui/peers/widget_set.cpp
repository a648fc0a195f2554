#include "ui/peers/widget_set.h"

namespace ui {

namespace {
IWidgetSet* installed_widget_set = nullptr;  // not owning
}  // namespace

IWidgetSet& WidgetSet() {
  return installed_widget_set != nullptr ? *installed_widget_set : PlatformWidgetSet();
}

IWidgetSet* SetWidgetSet(IWidgetSet* widget_set) {
  IWidgetSet* previous = installed_widget_set;
  installed_widget_set = widget_set;
  return previous;
}

}  // namespace ui
