#pragma once

#include <gst/gst.h>

#include <memory>

namespace capture {

// Owning handles on GStreamer and GLib references: each releases its one reference (or its
// allocation) when it goes out of scope. Take a floating object with gst_object_ref_sink first.
struct TGstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
struct TGstMiniObjectUnref {
  void operator()(gpointer object) const {
    gst_mini_object_unref(static_cast<GstMiniObject*>(object));
  }
};
struct TGstStructureFree {
  void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
struct TGFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct TGErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

template <typename T>
using TGstPtr = std::unique_ptr<T, TGstObjectUnref>;
template <typename T>
using TGstMiniPtr = std::unique_ptr<T, TGstMiniObjectUnref>;
using TGstCapsPtr = TGstMiniPtr<GstCaps>;
using TGstSamplePtr = TGstMiniPtr<GstSample>;
using TGstMessagePtr = TGstMiniPtr<GstMessage>;
using TGstStructurePtr = std::unique_ptr<GstStructure, TGstStructureFree>;
using TGCharPtr = std::unique_ptr<gchar, TGFree>;
using TGErrorPtr = std::unique_ptr<GError, TGErrorFree>;

}  // namespace capture
