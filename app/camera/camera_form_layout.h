#pragma once

#include "ui/forms/form_layout.h"

namespace app {

// The camera window as it is stored with the program: the form's properties and its controls
// in creation order, with their positions, sizes, alignments, texts, enabled states, tab
// positions and events. The one place these values live.
const ui::TFormLayout& CameraFormLayout();

}  // namespace app
