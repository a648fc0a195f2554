#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/control/image.h"
#include "ui/controls/control.h"
#include "ui/forms/form.h"

namespace ui {

// The kinds of control a stored layout can hold.
enum class TControlKind : std::uint8_t { Layout, Button, ComboBox, Edit, Label, Image };

// One control of a stored layout. Positions and sizes are logical pixels relative to the
// parent's client area; a centred or docked control is placed by its parent whatever its
// position says.
struct TControlLayout {
  std::string_view name{};
  TControlKind kind = TControlKind::Layout;
  std::string_view parent{};  // a control listed earlier; empty for the form itself
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  TAlignLayout align = TAlignLayout::None;
  std::string_view text{};  // button, edit and label
  bool enabled = true;
  int tab_order = -1;        // -1: takes no part in the focus order
  std::string_view event{};  // handler of a button's OnClick or a list's OnChange
  bool auto_size = false;    // label
  bool word_wrap = true;     // label
  imaging::TImageWrapMode margin_wrap_mode = imaging::TImageWrapMode::Stretch;  // image
  TInteractiveGestures gestures = 0;
};

// A stored window: the form's own properties and its controls in creation order.
struct TFormLayout {
  std::string_view caption{};
  float client_width = 0;
  float client_height = 0;
  float left = 0;
  float top = 0;
  TFormPosition position = TFormPosition::Designed;
  TFormBorderStyle border_style = TFormBorderStyle::Sizeable;
  std::string_view on_create{};  // handler names; empty: none
  std::string_view on_activate{};
  std::string_view on_destroy{};
  std::span<const TControlLayout> controls{};
};

// What a form class offers a stored layout, by name: the fields that receive its controls and
// the handlers its events name.
class TLayoutBindings {
 public:
  // `field` receives the control of that name, which must be a `C`.
  template <class C>
  TLayoutBindings& Field(std::string_view name, C*& field) {
    fields_.push_back({std::string(name), [&field](TControl* control) {
                         field = dynamic_cast<C*>(control);
                         return field != nullptr;
                       }});
    return *this;
  }
  TLayoutBindings& Handler(std::string_view name, TNotifyEvent handler) {
    handlers_.push_back({std::string(name), std::move(handler)});
    return *this;
  }

 private:
  friend void LoadFormLayout(TForm& form, const TFormLayout& layout,
                             const TLayoutBindings& bindings);
  // The handler of that name; empty for an empty name. Raises for an unknown one.
  TNotifyEvent FindHandler(std::string_view name) const;
  struct TField {
    std::string name;
    std::function<bool(TControl*)> assign;
  };
  struct THandler {
    std::string name;
    TNotifyEvent handler;
  };
  std::vector<TField> fields_;
  std::vector<THandler> handlers_;
};

// Builds `layout` into `form`: sets the form's properties, creates every control (owned by the
// form) in order with its properties, and binds fields and handlers. Raises
// runtime::EInvalidOperation for a layout that does not fit the form class: an unknown parent or
// handler, a field whose control is missing or of another kind, two controls of one name.
void LoadFormLayout(TForm& form, const TFormLayout& layout, const TLayoutBindings& bindings);

}  // namespace ui
