#include "ui/forms/form_layout.h"

#include <memory>

#include "runtime/exception.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"

namespace ui {

namespace {

[[noreturn]] void Fail(std::string message) {
  throw runtime::EInvalidOperation(std::move(message));
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

TNotifyEvent TLayoutBindings::FindHandler(std::string_view name) const {
  if (name.empty())
    return {};
  for (const THandler& entry : handlers_) {
    if (entry.name == name)
      return entry.handler;
  }
  Fail("The layout names the handler " + Quoted(name) + ", which the form does not have");
}

namespace {

std::unique_ptr<TControl> MakeControl(const TControlLayout& row, const TNotifyEvent& event) {
  switch (row.kind) {
    case TControlKind::Layout:
      return std::make_unique<TLayout>();
    case TControlKind::Button: {
      auto button = std::make_unique<TButton>();
      button->SetText(std::string(row.text));
      button->SetOnClick(event);
      return button;
    }
    case TControlKind::ComboBox: {
      auto combo_box = std::make_unique<TComboBox>();
      combo_box->SetOnChange(event);
      return combo_box;
    }
    case TControlKind::Edit: {
      auto edit = std::make_unique<TEdit>();
      edit->SetText(std::string(row.text));
      return edit;
    }
    case TControlKind::Label: {
      auto label = std::make_unique<TLabel>();
      label->SetText(std::string(row.text));
      label->SetWordWrap(row.word_wrap);
      label->SetAutoSize(row.auto_size);
      return label;
    }
    case TControlKind::Image: {
      auto image = std::make_unique<TImage>();
      image->Picture().SetMarginWrapMode(row.margin_wrap_mode);
      return image;
    }
  }
  Fail("The control " + Quoted(row.name) + " is of an unknown kind");
}

}  // namespace

void LoadFormLayout(TForm& form, const TFormLayout& layout, const TLayoutBindings& bindings) {
  form.SetCaption(std::string(layout.caption));
  form.SetClientSize(layout.client_width, layout.client_height);
  form.SetWindowPos(layout.left, layout.top);
  form.SetPosition(layout.position);
  form.SetBorderStyle(layout.border_style);
  form.SetOnCreate(bindings.FindHandler(layout.on_create));
  form.SetOnActivate(bindings.FindHandler(layout.on_activate));
  form.SetOnDestroy(bindings.FindHandler(layout.on_destroy));

  for (const TControlLayout& row : layout.controls) {
    if (form.FindControl(row.name) != nullptr)
      Fail("The layout holds two controls named " + Quoted(row.name));
    TContainer* parent = &form;
    if (!row.parent.empty()) {
      parent = form.FindControl(row.parent);
      if (parent == nullptr)
        Fail("The parent " + Quoted(row.parent) + " of " + Quoted(row.name) +
             " is not listed before it");
    }
    TControl* control = form.InsertComponent(MakeControl(row, bindings.FindHandler(row.event)));
    control->SetName(std::string(row.name));
    control->SetEnabled(row.enabled);
    control->SetTabOrder(row.tab_order);
    control->SetInteractiveGestures(row.gestures);
    control->SetBounds(row.left, row.top, row.width, row.height);
    control->SetAlign(row.align);
    control->SetParent(parent);
  }

  for (const auto& field : bindings.fields_) {
    TControl* control = form.FindControl(field.name);
    if (control == nullptr)
      Fail("The form's field " + Quoted(field.name) + " has no control in the layout");
    if (!field.assign(control))
      Fail("The control " + Quoted(field.name) + " (a " + std::string(control->ClassName()) +
           ") is not of the kind of the form's field");
  }
}

}  // namespace ui
