#include "capture/linux/gst_device_formats.h"

#include <algorithm>
#include <string>

namespace capture {

namespace {

// The values of an int field: fixed, a list, or a range's largest.
std::vector<int> IntValues(const GstStructure* structure, const char* field) {
  const GValue* value = gst_structure_get_value(structure, field);
  if (value == nullptr)
    return {};
  if (G_VALUE_HOLDS_INT(value))
    return {g_value_get_int(value)};
  if (GST_VALUE_HOLDS_INT_RANGE(value))
    return {gst_value_get_int_range_max(value)};
  std::vector<int> values;
  if (GST_VALUE_HOLDS_LIST(value)) {
    for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
      const GValue* item = gst_value_list_get_value(value, i);
      if (G_VALUE_HOLDS_INT(item))
        values.push_back(g_value_get_int(item));
    }
  }
  return values;
}

double FractionOf(const GValue* value) {
  const int denominator = gst_value_get_fraction_denominator(value);
  return denominator != 0
             ? static_cast<double>(gst_value_get_fraction_numerator(value)) / denominator
             : 0.0;
}

// The rates of the "framerate" field; {0} when it has none (the rate is then not told).
std::vector<double> Rates(const GstStructure* structure) {
  const GValue* value = gst_structure_get_value(structure, "framerate");
  if (value == nullptr)
    return {0.0};
  if (GST_VALUE_HOLDS_FRACTION(value))
    return {FractionOf(value)};
  if (GST_VALUE_HOLDS_FRACTION_RANGE(value))
    return {FractionOf(gst_value_get_fraction_range_max(value))};
  std::vector<double> rates;
  if (GST_VALUE_HOLDS_LIST(value)) {
    for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
      const GValue* item = gst_value_list_get_value(value, i);
      if (GST_VALUE_HOLDS_FRACTION(item))
        rates.push_back(FractionOf(item));
    }
  }
  return rates.empty() ? std::vector<double>{0.0} : rates;
}

// The codings a structure names: "MJPG" for JPEG, the raw "format" field's values otherwise.
std::vector<std::string> Codings(const GstStructure* structure) {
  if (gst_structure_has_name(structure, "image/jpeg"))
    return {"MJPG"};
  const GValue* value = gst_structure_get_value(structure, "format");
  if (value == nullptr)
    return {""};
  if (G_VALUE_HOLDS_STRING(value))
    return {g_value_get_string(value)};
  std::vector<std::string> codings;
  if (GST_VALUE_HOLDS_LIST(value)) {
    for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
      const GValue* item = gst_value_list_get_value(value, i);
      if (G_VALUE_HOLDS_STRING(item))
        codings.emplace_back(g_value_get_string(item));
    }
  }
  return codings.empty() ? std::vector<std::string>{""} : codings;
}

}  // namespace

std::vector<TVideoFormat> ReadDeviceFormats(GstDevice* device) {
  std::vector<TVideoFormat> formats;
  if (device == nullptr)
    return formats;
  TGstCapsPtr caps(gst_device_get_caps(device));
  if (!caps || gst_caps_is_any(caps.get()))
    return formats;
  for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
    const GstStructure* structure = gst_caps_get_structure(caps.get(), i);
    if (!gst_structure_has_name(structure, "video/x-raw") &&
        !gst_structure_has_name(structure, "image/jpeg"))
      continue;
    for (const std::string& coding : Codings(structure)) {
      for (int width : IntValues(structure, "width")) {
        for (int height : IntValues(structure, "height")) {
          for (double rate : Rates(structure)) {
            const TVideoFormat format{width, height, rate, coding};
            if (std::find(formats.begin(), formats.end(), format) == formats.end())
              formats.push_back(format);
          }
        }
      }
    }
  }
  return formats;
}

TGstCapsPtr CapsInFormat(const GstCaps* frame_formats, const TVideoFormat& format) {
  TGstCapsPtr caps(gst_caps_copy(frame_formats));
  for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
    GstStructure* structure = gst_caps_get_structure(caps.get(), i);
    gst_structure_set(structure, "width", G_TYPE_INT, format.width, "height", G_TYPE_INT,
                      format.height, nullptr);
    if (format.frames_per_second > 0) {
      gint numerator = 0;
      gint denominator = 1;
      gst_util_double_to_fraction(format.frames_per_second, &numerator, &denominator);
      gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, numerator, denominator, nullptr);
    }
  }
  return caps;
}

}  // namespace capture
