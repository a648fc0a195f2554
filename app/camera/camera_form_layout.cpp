#include "app/camera/camera_form_layout.h"

#include <array>

namespace app {

namespace {

using ui::TAlignLayout;
using ui::TControlKind;
using ui::TControlLayout;

constexpr auto kEditGestures = static_cast<ui::TInteractiveGestures>(
    static_cast<unsigned>(ui::TInteractiveGesture::LongTap) |
    static_cast<unsigned>(ui::TInteractiveGesture::DoubleTap));

// Positions and sizes in logical pixels of the client area, relative to the parent. Image1 is
// centred by its alignment, so it stores no position. A tab order of -1: no focus.
// clang-format off
constexpr std::array kCameraControls{
  TControlLayout{.name = "Image1", .kind = TControlKind::Image,
                 .width = 319, .height = 235, .align = TAlignLayout::Center,
                 .margin_wrap_mode = imaging::TImageWrapMode::Fit},
  TControlLayout{.name = "Layout1", .kind = TControlKind::Layout,
                 .left = 0, .top = 400, .width = 640, .height = 128,
                 .align = TAlignLayout::MostBottom, .tab_order = 0},
  TControlLayout{.name = "Start", .kind = TControlKind::Button, .parent = "Layout1",
                 .left = 56, .top = 16, .width = 80, .height = 22, .text = "Start",
                 .enabled = false, .tab_order = 0, .event = "StartClick"},
  TControlLayout{.name = "ComboBox1", .kind = TControlKind::ComboBox, .parent = "Layout1",
                 .left = 408, .top = 16, .width = 201, .height = 22,
                 .tab_order = 1, .event = "ComboBox1Change"},
  TControlLayout{.name = "Snap", .kind = TControlKind::Button, .parent = "Layout1",
                 .left = 208, .top = 16, .width = 80, .height = 22, .text = "Snap",
                 .tab_order = 2, .event = "SnapClick"},
  TControlLayout{.name = "Label1", .kind = TControlKind::Label, .parent = "Layout1",
                 .left = 16, .top = 56, .width = 145, .height = 17,
                 .text = "Customer/image name :"},
  TControlLayout{.name = "Edit1", .kind = TControlKind::Edit, .parent = "Layout1",
                 .left = 168, .top = 48, .width = 289, .height = 22,
                 .tab_order = 4, .gestures = kEditGestures},
  TControlLayout{.name = "Selectcamera", .kind = TControlKind::Label, .parent = "Layout1",
                 .left = 408, .top = 0, .width = 120, .height = 17,
                 .text = "Select camera"},
  TControlLayout{.name = "Label2", .kind = TControlKind::Label, .parent = "Layout1",
                 .left = 168, .top = 72, .width = 38, .height = 16, .text = "Label2",
                 .auto_size = true, .word_wrap = false},
  TControlLayout{.name = "Label3", .kind = TControlKind::Label, .parent = "Layout1",
                 .left = 168, .top = 96, .width = 38, .height = 16, .text = "Label3",
                 .auto_size = true, .word_wrap = false},
};
// clang-format on

constexpr ui::TFormLayout kCameraForm{
    .caption = "Form1",
    .client_width = 640,
    .client_height = 528,
    .left = 0,
    .top = 0,
    .position = ui::TFormPosition::DesktopCenter,
    .border_style = ui::TFormBorderStyle::Sizeable,
    .on_create = "FormCreate",
    .on_activate = "FormActivate",
    .on_destroy = "FormDestroy",
    .controls = kCameraControls,
};

}  // namespace

const ui::TFormLayout& CameraFormLayout() {
  return kCameraForm;
}

}  // namespace app
