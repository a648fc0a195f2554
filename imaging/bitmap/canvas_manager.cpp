#include "imaging/bitmap/canvas_manager.h"

#include <mutex>

#include "imaging/bitmap/memory_canvas_class.h"
#include "imaging/imaging_errors.h"

namespace imaging {

namespace {

struct TCanvasRegistry {
  std::recursive_mutex lock;  // guards every field below
  std::vector<std::unique_ptr<TCanvasClass>> owned;
  std::vector<TCanvasClassRec> list;
  TCanvasClass* default_canvas = nullptr;  // not owning
  bool software = false;
};

// Made on first use and never destroyed by the runtime, so a bitmap destroyed late in process
// exit still finds its canvas class; UnInitialize frees the registered classes.
TCanvasRegistry& Registry() {
  static TCanvasRegistry* registry = new TCanvasRegistry;
  return *registry;
}

bool NeedsGpu(const TCanvasClassRec& rec) {
  return rec.CanvasClass->GetCanvasStyle().Contains(TCanvasStyle::NeedGPUSurface);
}

}  // namespace

TCanvasClass* TCanvasManager::RegisterCanvas(std::unique_ptr<TCanvasClass> canvas_class,
                                             bool is_default, bool is_printer) {
  TCanvasRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  TCanvasClass* raw = canvas_class.get();
  r.owned.push_back(std::move(canvas_class));
  r.list.push_back(TCanvasClassRec{raw, is_default, is_printer});
  return raw;
}

TCanvasClass* TCanvasManager::DefaultCanvas() {
  TCanvasRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  if (r.default_canvas != nullptr)
    return r.default_canvas;
  if (r.list.empty())
    RegisterPlatformCanvasClasses();
  if (r.list.empty())
    throw ECanvasManagerException("No TCanvas implementation found");
  for (const TCanvasClassRec& rec : r.list) {
    if (rec.Default && NeedsGpu(rec) != r.software) {
      r.default_canvas = rec.CanvasClass;
      return r.default_canvas;
    }
  }
  if (r.software) {
    for (const TCanvasClassRec& rec : r.list) {
      if (!NeedsGpu(rec)) {
        r.default_canvas = rec.CanvasClass;
        return r.default_canvas;
      }
    }
  }
  r.default_canvas = r.list.front().CanvasClass;
  return r.default_canvas;
}

void TCanvasManager::EnableSoftwareCanvas(bool enable) {
  TCanvasRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  r.software = enable;
}

std::vector<TCanvasClassRec> TCanvasManager::CanvasList() {
  TCanvasRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  return r.list;
}

void TCanvasManager::UnInitialize() {
  TCanvasRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  r.default_canvas = nullptr;
  r.software = false;
  r.list.clear();
  r.owned.clear();
}

void RegisterPlatformCanvasClasses() {
  TCanvasManager::RegisterCanvas(std::make_unique<TMemoryCanvasClass>(), /*is_default=*/true,
                                 /*is_printer=*/false);
}

}  // namespace imaging
