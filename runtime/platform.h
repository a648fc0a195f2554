#pragma once

#include <memory>
#include <string>

#include "runtime/application_service.h"
#include "runtime/custom_form.h"
#include "runtime/object.h"

namespace runtime {

// The platform object of the target (Win32 or Qt): the application, timer and dialog
// services in one. Creating it creates the one application object (the global
// `Application`) and installs the main-thread wake-up hook; destroying it destroys the
// application and clears the hook. Created, used and destroyed on the main thread.
class TPlatform : public TObject,
                  public IApplicationService,
                  public ITimerService,
                  public IDialogService {
 public:
  std::string_view ClassName() const override = 0;
};

// Module start-up of the platform layer for this target; implemented in runtime/windows or
// runtime/qt.
std::unique_ptr<TPlatform> CreatePlatform();

// A plain, empty top-level window of the target: closing it as the main form ends the
// application. Serves the runtime's own tests and the program until the camera window exists.
std::unique_ptr<TCustomForm> CreatePlainForm(const std::string& caption);

}  // namespace runtime
