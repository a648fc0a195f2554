#pragma once

#include <memory>
#include <vector>

#include "imaging/bitmap/canvas_class.h"

namespace imaging {

// One registration: the canvas class and its default and printer flags.
struct TCanvasClassRec {
  TCanvasClass* CanvasClass = nullptr;  // not owning: TCanvasManager owns the class
  bool Default = false;
  bool Printer = false;
};

// The process-wide registry of canvas classes, in registration order, and the choice of the
// canvas class for new images. The registry owns the registered classes until UnInitialize
// (module shutdown), which must come after the last bitmap is gone.
// Meant for the main thread; a mutex guards the list and the chosen default all the same, so a
// stray call from another thread cannot tear them.
class TCanvasManager {
 public:
  TCanvasManager() = delete;

  // Appends a registration; returns the class (still owned by the registry).
  static TCanvasClass* RegisterCanvas(std::unique_ptr<TCanvasClass> canvas_class, bool is_default,
                                      bool is_printer);
  // The canvas class for new images, decided on the first call and then kept:
  // 1. nothing registered: RegisterPlatformCanvasClasses();
  // 2. still nothing: ECanvasManagerException "No TCanvas implementation found";
  // 3. the first default entry whose style holds NeedGPUSurface, or, once EnableSoftwareCanvas
  //    was asked for, the first default entry whose style lacks it;
  // 4. failing that, and only with the software canvas asked for: the first entry lacking it;
  // 5. failing that: the first entry.
  static TCanvasClass* DefaultCanvas();
  // Asks for a canvas class without GPU surfaces; effective for a default not yet decided.
  static void EnableSoftwareCanvas(bool enable);
  // A copy of the registrations, in order.
  static std::vector<TCanvasClassRec> CanvasList();
  // Forgets the decided default and the software request and frees every registered class.
  // Module shutdown (and tests between cases). No bitmap with a store may outlive it.
  static void UnInitialize();
};

// Registers the canvas classes of the platform (the one memory store on both targets, flagged
// default). Called by DefaultCanvas when nothing is registered; the one place of registration.
void RegisterPlatformCanvasClasses();

}  // namespace imaging
