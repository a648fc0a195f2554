#include "capture/linux/gst_device_text.h"

#include <initializer_list>

#include "capture/linux/gst_ptr.h"

namespace capture {

namespace {

// The first of `names` that the device's properties hold as text; empty when none does.
std::string FirstProperty(GstDevice* device, std::initializer_list<const char*> names) {
  TGstStructurePtr properties(gst_device_get_properties(device));
  if (!properties)
    return {};
  for (const char* name : names) {
    if (const gchar* value = gst_structure_get_string(properties.get(), name))
      return value;
  }
  return {};
}

std::string Owned(gchar* text) {
  TGCharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace

std::string ReadDeviceText(GstDevice* device, TCaptureDevice::TProperty prop) {
  if (device == nullptr)
    return {};
  switch (prop) {
    case TCaptureDevice::TProperty::UniqueID:
      return FirstProperty(device, {"device.path", "node.name"});
    case TCaptureDevice::TProperty::Name:
      return Owned(gst_device_get_display_name(device));
    case TCaptureDevice::TProperty::Description: {
      std::string description = FirstProperty(device, {"device.description"});
      return description.empty() ? Owned(gst_device_get_device_class(device)) : description;
    }
  }
  return {};
}

}  // namespace capture
