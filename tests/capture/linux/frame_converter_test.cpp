// The frame conversion to BGRA: every camera format and size against GStreamer's own converters,
// plane layouts a camera may choose, and frames that are short, oddly laid out or corrupt.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "capture/linux/frame_converter.h"
#include "capture/linux/gst_ptr.h"
#include "capture/linux/sample_frame.h"
#include "capture/linux/support/gst_test_pipeline.h"

namespace capture {
namespace {

using testing::Bytes;
using testing::MakeSample;
using testing::Transform;

// A smooth picture with strong colours: one turn of the hue circle across the width, brightness
// rising down the height, so that a wrong matrix, channel order or row shows while the different
// chroma interpolation of libyuv and GStreamer stays small.
std::vector<std::uint8_t> SmoothPicture(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (std::int32_t y = 0; y < height; ++y) {
    const double brightness = 0.45 + 0.55 * y / height;
    for (std::int32_t x = 0; x < width; ++x) {
      const double angle = 2 * std::numbers::pi * x / width;
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const double value = 127.5 + 127.5 * std::cos(angle + c * 2 * std::numbers::pi / 3);
        p[2 - c] = static_cast<std::uint8_t>(std::lround(value * brightness));
      }
      p[3] = 255;
    }
  }
  return bgra;
}

std::string BgraCaps(std::int32_t width, std::int32_t height) {
  return "video/x-raw,format=BGRA,framerate=30/1,width=" + std::to_string(width) +
         ",height=" + std::to_string(height);
}

struct TFormatCase {
  const char* name;
  // GStreamer's chain from a BGRA picture to a camera frame of this format.
  const char* encode;
  // GStreamer's chain from such a frame back to raw video.
  const char* decode;
  // Largest and mean channel difference from GStreamer's conversion. YUV: libyuv takes each
  // chroma sample for its 2 x 2 pixels where GStreamer interpolates (up to 11 on the steepest
  // colours of the smallest picture), and its BT.709 blue factor is cut to fit its SIMD rows (up
  // to 15 on strong blues); a wrong matrix, range or chroma order costs far more on average.
  // MJPEG: the decoder takes the nearest chroma sample too, where GStreamer's interpolates.
  int largest;
  double mean;
};

// clang-format off
const TFormatCase kFormats[] = {
  {"YUY2", "videoconvert ! video/x-raw,format=YUY2", "videoconvert", 16, 3.5},
  {"UYVY", "videoconvert ! video/x-raw,format=UYVY", "videoconvert", 16, 3.5},
  {"I420", "videoconvert ! video/x-raw,format=I420", "videoconvert", 16, 3.5},
  {"NV12", "videoconvert ! video/x-raw,format=NV12", "videoconvert", 16, 3.5},
  {"BGRx", "videoconvert ! video/x-raw,format=BGRx", "videoconvert", 1, 0.1},
  {"BGRA", "videoconvert ! video/x-raw,format=BGRA", "videoconvert", 1, 0.1},
  {"RGB", "videoconvert ! video/x-raw,format=RGB", "videoconvert", 1, 0.1},
  {"MJPEG", "videoconvert ! video/x-raw,format=I420 ! jpegenc quality=95",
   "jpegdec ! videoconvert", 16, 3.0},
};
// clang-format on

struct TGeometry {
  std::int32_t width;
  std::int32_t height;
  const char* colorimetry;  // caps field for the YUV formats ("" for GStreamer's default)
  const char* label;
  std::int32_t out_width;
  std::int32_t out_height;
  // For scaling, whose sample positions differ slightly between the libraries.
  int extra_largest;
  double extra_mean;
};

// clang-format off
const TGeometry kGeometries[] = {
  {64, 48, "", "", 64, 48, 0, 0},
  {333, 187, "", "", 333, 187, 0, 0},  // odd sizes, padded rows
  {1280, 720, "", "", 1280, 720, 0, 0},  // GStreamer's default for HD: BT.709
  {640, 480, ",colorimetry=bt709", "_bt709", 640, 480, 0, 0},
  {320, 240, ",colorimetry=(string)1:4:0:0", "_full_range", 320, 240, 0, 0},  // BT.601, 0..255
  {320, 240, "", "", 160, 120, 4, 0.5},  // half size
  {333, 187, "", "", 100, 61, 4, 1.5},   // odd, down
  {64, 48, "", "", 100, 75, 4, 1.5},     // up
};
// clang-format on

struct TConversionCase {
  TFormatCase format;
  TGeometry geometry;
};

std::vector<TConversionCase> AllCases() {
  std::vector<TConversionCase> cases;
  for (const TFormatCase& format : kFormats) {
    for (const TGeometry& geometry : kGeometries)
      cases.push_back({format, geometry});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TConversionCase>& test) {
  const TGeometry& g = test.param.geometry;
  std::string name = std::string(test.param.format.name) + "_" + std::to_string(g.width) + "x" +
                     std::to_string(g.height) + "_to_" + std::to_string(g.out_width) + "x" +
                     std::to_string(g.out_height) + g.label;
  return name;
}

// The camera frame of a case: the smooth picture in the case's format.
TGstSamplePtr CameraFrame(const TConversionCase& test) {
  const TGeometry& g = test.geometry;
  TGstSamplePtr picture = MakeSample(BgraCaps(g.width, g.height), SmoothPicture(g.width, g.height));
  std::string encode = test.format.encode;
  if (encode.find("format=BGR") == std::string::npos &&
      encode.find("format=RGB") == std::string::npos && encode.find("jpegenc") == std::string::npos)
    encode += g.colorimetry;
  return Transform(picture.get(), encode);
}

struct TDifference {
  int largest = 0;
  double mean = 0;
};

TDifference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  TDifference difference;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int{a[i + c]} - int{b[i + c]});
      difference.largest = std::max(difference.largest, d);
      sum += d;
    }
  }
  difference.mean = sum / static_cast<double>(a.size() / 4 * 3);
  return difference;
}

class FrameConversionTest : public ::testing::TestWithParam<TConversionCase> {};

TEST_P(FrameConversionTest, MatchesGStreamersConversionAndBilinearScaling) {
  const TConversionCase& test = GetParam();
  const TGeometry& g = test.geometry;
  TGstSamplePtr frame = CameraFrame(test);
  ASSERT_TRUE(frame);
  TGstSamplePtr reference =
      Transform(frame.get(),
                std::string(test.format.decode) +
                    " ! video/x-raw,format=ARGB64 ! videoscale method=bilinear ! videoconvert ! " +
                    BgraCaps(g.out_width, g.out_height));
  ASSERT_TRUE(reference);

  TSampleFrame raw(frame.get());
  const TRawFrame* described = raw.Frame();
  ASSERT_NE(described, nullptr) << testing::CapsText(frame.get());
  const std::int32_t pitch = g.out_width * 4;
  std::vector<std::uint8_t> converted(static_cast<std::size_t>(pitch) * g.out_height);
  TFrameConverter converter;
  ASSERT_EQ(converter.Convert(*described, converted.data(), pitch, g.out_width, g.out_height),
            TConversionResult::Converted);

  const TDifference difference = Compare(converted, Bytes(reference.get()));
  EXPECT_LE(difference.largest, test.format.largest + g.extra_largest);
  EXPECT_LE(difference.mean, test.format.mean + g.extra_mean);
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameConversionTest, ::testing::ValuesIn(AllCases()), CaseName);

std::vector<std::uint8_t> ConvertSample(GstSample* sample, std::int32_t width,
                                        std::int32_t height) {
  TSampleFrame frame(sample);
  const TRawFrame* raw = frame.Frame();
  EXPECT_NE(raw, nullptr);
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  TFrameConverter converter;
  if (raw != nullptr) {
    EXPECT_EQ(converter.Convert(*raw, bgra.data(), width * 4, width, height),
              TConversionResult::Converted);
  }
  return bgra;
}

// A camera's 32-bit RGB frame whose fourth byte is padding (BGRx) or translucent alpha (BGRA)
// converts, at its own size and scaled, into an opaque picture of the same colours: the copy
// into the bitmap can then move it as it is.
TEST(FrameConversionTest, RgbFramesWithPaddingOrAlphaConvertOpaque) {
  constexpr std::int32_t kWidth = 4;
  constexpr std::int32_t kHeight = 2;
  for (const char* format : {"BGRx", "BGRA"}) {
    for (const std::uint8_t fourth : {std::uint8_t{0x00}, std::uint8_t{0x5A}}) {
      std::vector<std::uint8_t> bytes(kWidth * kHeight * 4, 0x80);
      for (std::size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = fourth;
      TGstSamplePtr sample = MakeSample(
          std::string("video/x-raw,format=") + format + ",width=4,height=2,framerate=30/1", bytes);
      for (const std::int32_t out_width : {kWidth, kWidth / 2}) {
        const std::vector<std::uint8_t> bgra = ConvertSample(sample.get(), out_width, kHeight);
        for (std::size_t i = 0; i < bgra.size(); ++i) {
          // Scaling may round the colour by one.
          EXPECT_NEAR(bgra[i], i % 4 == 3 ? 0xFF : 0x80, i % 4 == 3 ? 0 : 1)
              << format << " fourth byte " << int{fourth} << " width " << out_width << " byte "
              << i;
        }
      }
    }
  }
}

// Scaling filters rather than picks: one-pixel black and white stripes halved in width turn
// grey, for the RGB path (scaled straight from the frame) and the YUV path (scaled after the
// conversion) alike.
TEST(FrameScalingTest, HalvingOnePixelStripesGivesGrey) {
  std::vector<std::uint8_t> stripes(64 * 8 * 4);
  for (std::size_t i = 0; i < stripes.size(); i += 4) {
    const std::uint8_t value = (i / 4) % 2 == 0 ? 0 : 255;
    stripes[i] = stripes[i + 1] = stripes[i + 2] = value;
    stripes[i + 3] = 255;
  }
  TGstSamplePtr picture = MakeSample(BgraCaps(64, 8), stripes);
  for (const char* format : {"BGRx", "I420"}) {
    SCOPED_TRACE(format);
    TGstSamplePtr frame =
        Transform(picture.get(), std::string("videoconvert ! video/x-raw,format=") + format);
    ASSERT_TRUE(frame);
    const std::vector<std::uint8_t> halved = ConvertSample(frame.get(), 32, 4);
    for (std::size_t i = 0; i < halved.size(); ++i) {
      if (i % 4 != 3) {  // blue, green, red
        EXPECT_NEAR(halved[i], 128, 8) << "byte " << i;
      }
    }
  }
}

// ---- Plane layouts and frames that cannot be read.

const char* const kRawFormats[] = {"YUY2", "UYVY", "I420", "NV12", "BGRx", "BGRA", "RGB"};

// The smooth picture as a camera frame of `format` at an odd size.
TGstSamplePtr OddFrame(const std::string& format) {
  TGstSamplePtr picture = MakeSample(BgraCaps(33, 17), SmoothPicture(33, 17));
  return Transform(picture.get(), "videoconvert ! video/x-raw,format=" + format);
}

// A camera may pad its rows and space its planes as it likes and says so in a video meta: the
// picture is the same as from GStreamer's default layout, at the frame's size and scaled.
TEST(FrameLayoutTest, PaddedRowsAndSpacedPlanesFromAVideoMetaGiveTheSamePicture) {
  for (const char* format : kRawFormats) {
    SCOPED_TRACE(format);
    TGstSamplePtr plain = OddFrame(format);
    ASSERT_TRUE(plain);
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(plain.get())));
    const std::vector<std::uint8_t> bytes = Bytes(plain.get());

    // Each row 37 bytes longer, each plane 101 bytes after the previous one.
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    std::vector<std::uint8_t> padded;
    const guint planes = GST_VIDEO_INFO_N_PLANES(&info);
    for (guint p = 0; p < planes; ++p) {
      const gint stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, p);
      const gint rows = GST_VIDEO_INFO_COMP_HEIGHT(&info, p);
      padded.resize(padded.size() + 101, 0xEE);
      offsets[p] = padded.size();
      strides[p] = stride + 37;
      for (gint row = 0; row < rows; ++row) {
        const std::uint8_t* source =
            &bytes[GST_VIDEO_INFO_PLANE_OFFSET(&info, p) + static_cast<std::size_t>(row) * stride];
        padded.insert(padded.end(), source, source + stride);
        padded.resize(padded.size() + 37, 0xEE);
      }
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, padded.size(), nullptr);
    gst_buffer_fill(buffer, 0, padded.data(), padded.size());
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                   33, 17, planes, offsets, strides);
    TGstSamplePtr spaced(
        gst_sample_new(buffer, gst_sample_get_caps(plain.get()), nullptr, nullptr));
    gst_buffer_unref(buffer);

    EXPECT_EQ(ConvertSample(spaced.get(), 33, 17), ConvertSample(plain.get(), 33, 17));
    EXPECT_EQ(ConvertSample(spaced.get(), 20, 41), ConvertSample(plain.get(), 20, 41));
  }
}

// What the 33 x 17 pictures of each format occupy, by the formats' definitions: the bytes of a row
// of the first plane, and the last plane with its rows and the bytes of each.
struct TOddShape {
  std::int32_t first_row_bytes;
  std::size_t last_plane;
  std::int32_t last_rows;
  std::int32_t last_row_bytes;
};

TOddShape OddShape(TFrameFormat format) {
  switch (format) {
    case TFrameFormat::YUY2:
    case TFrameFormat::UYVY:
      return {68, 0, 17, 68};  // 17 pairs of 4 bytes
    case TFrameFormat::I420:
      return {33, 2, 9, 17};
    case TFrameFormat::NV12:
      return {33, 1, 9, 34};
    case TFrameFormat::RGB:
      return {99, 0, 17, 99};
    default:
      return {132, 0, 17, 132};
  }
}

// The memory up to the last byte of the picture (the padding after its last row is not needed).
std::size_t PictureEnd(const TRawFrame& f) {
  const TOddShape shape = OddShape(f.format);
  const TPlaneLayout& last = f.planes[shape.last_plane];
  return last.offset + static_cast<std::size_t>(last.stride) * (shape.last_rows - 1) +
         static_cast<std::size_t>(shape.last_row_bytes);
}

struct TBadFrameCase {
  const char* name;
  void (*spoil)(TRawFrame& frame, std::vector<std::uint8_t>& memory);
  TConversionResult expected;
};

// clang-format off
const TBadFrameCase kBadFrames[] = {
  {"whole, up to the picture's last byte",
   [](TRawFrame& f, std::vector<std::uint8_t>& m) { m.resize(PictureEnd(f)); },
   TConversionResult::Converted},
  {"memory one byte short of the picture",
   [](TRawFrame& f, std::vector<std::uint8_t>& m) { m.resize(PictureEnd(f) - 1); },
   TConversionResult::ShortBuffer},
  {"memory half as long", [](TRawFrame&, std::vector<std::uint8_t>& m) { m.resize(m.size() / 2); },
   TConversionResult::ShortBuffer},
  {"no memory", [](TRawFrame&, std::vector<std::uint8_t>& m) { m.clear(); },
   TConversionResult::ShortBuffer},
  {"last plane starts past the end",
   [](TRawFrame& f, std::vector<std::uint8_t>& m) {
     f.planes[OddShape(f.format).last_plane].offset = m.size() + 1;
   },
   TConversionResult::ShortBuffer},
  {"rows one byte closer than a row",
   [](TRawFrame& f, std::vector<std::uint8_t>&) {
     f.planes[0].stride = OddShape(f.format).first_row_bytes - 1;
   },
   TConversionResult::BadLayout},
  {"negative stride", [](TRawFrame& f, std::vector<std::uint8_t>&) { f.planes[0].stride = -200; },
   TConversionResult::BadLayout},
  {"no width", [](TRawFrame& f, std::vector<std::uint8_t>&) { f.width = 0; },
   TConversionResult::BadLayout},
  {"too tall",
   [](TRawFrame& f, std::vector<std::uint8_t>&) { f.height = TFrameConverter::kMaxDimension + 1; },
   TConversionResult::BadLayout},
};
// clang-format on

// Frames whose memory or layout does not hold their picture are refused before anything is read
// and the destination is left as it was; memory that ends with the picture's last byte is enough.
// The memory is exactly as long as given, so that a read past it trips the address sanitizer.
TEST(FrameLayoutTest, RefusesFramesWhoseMemoryDoesNotHoldThePicture) {
  for (const char* format : kRawFormats) {
    TGstSamplePtr sample = OddFrame(format);
    ASSERT_TRUE(sample);
    const std::optional<TRawFrame> described =
        TSampleFrame::DescribeCaps(gst_sample_get_caps(sample.get()));
    ASSERT_TRUE(described);
    for (const TBadFrameCase& test : kBadFrames) {
      for (const bool scaled : {false, true}) {
        SCOPED_TRACE(std::string(format) + ": " + test.name + (scaled ? ", scaled" : ""));
        TRawFrame frame = *described;
        std::vector<std::uint8_t> memory = Bytes(sample.get());
        test.spoil(frame, memory);
        std::vector<std::uint8_t> exact(memory);  // no spare capacity behind the last byte
        frame.data = exact.empty() ? nullptr : exact.data();
        frame.size = exact.size();
        const std::int32_t width = scaled ? 16 : 33;
        const std::int32_t height = scaled ? 8 : 17;
        std::vector<std::uint8_t> dest(static_cast<std::size_t>(width) * height * 4, 0x5A);
        TFrameConverter converter;
        EXPECT_EQ(converter.Convert(frame, dest.data(), width * 4, width, height), test.expected);
        if (test.expected != TConversionResult::Converted) {
          EXPECT_EQ(std::count(dest.begin(), dest.end(), 0x5A), static_cast<long>(dest.size()));
        }
      }
    }
  }
}

TEST(FrameLayoutTest, RefusesDestinationsThatCannotTakeThePicture) {
  TGstSamplePtr sample = OddFrame("BGRx");
  TSampleFrame frame(sample.get());
  ASSERT_NE(frame.Frame(), nullptr);
  const TRawFrame raw = *frame.Frame();
  std::vector<std::uint8_t> dest(33 * 17 * 4);
  TFrameConverter converter;
  struct TTarget {
    std::uint8_t* data;
    std::int32_t pitch;
    std::int32_t width;
    std::int32_t height;
  };
  for (const TTarget& target : {TTarget{nullptr, 132, 33, 17}, TTarget{dest.data(), 131, 33, 17},
                                TTarget{dest.data(), 132, 0, 17}, TTarget{dest.data(), 132, 33, -1},
                                TTarget{dest.data(), 132, TFrameConverter::kMaxDimension + 1, 1}}) {
    EXPECT_EQ(converter.Convert(raw, target.data, target.pitch, target.width, target.height),
              TConversionResult::BadTarget)
        << target.pitch << " " << target.width << " " << target.height;
  }
}

// ---- MJPEG frames.

std::vector<std::uint8_t> JpegOf(std::int32_t width, std::int32_t height) {
  TGstSamplePtr picture = MakeSample(BgraCaps(width, height), SmoothPicture(width, height));
  TGstSamplePtr jpeg =
      Transform(picture.get(), "videoconvert ! video/x-raw,format=I420 ! jpegenc quality=90");
  return jpeg ? Bytes(jpeg.get()) : std::vector<std::uint8_t>{};
}

struct TJpegCase {
  const char* name;
  void (*spoil)(std::vector<std::uint8_t>& jpeg, std::int32_t& height);
  TConversionResult expected;
};

// clang-format off
const TJpegCase kJpegs[] = {
  {"whole", [](std::vector<std::uint8_t>&, std::int32_t&) {}, TConversionResult::Converted},
  {"cut in half", [](std::vector<std::uint8_t>& j, std::int32_t&) { j.resize(j.size() / 2); },
   TConversionResult::Corrupt},
  {"without its end marker", [](std::vector<std::uint8_t>& j, std::int32_t&) { j.resize(j.size() - 2); },
   TConversionResult::Corrupt},
  {"only its header", [](std::vector<std::uint8_t>& j, std::int32_t&) { j.resize(300); },
   TConversionResult::Corrupt},
  {"a stray end marker in its data",
   [](std::vector<std::uint8_t>& j, std::int32_t&) { j[j.size() * 3 / 4] = 0xFF; j[j.size() * 3 / 4 + 1] = 0xD9; },
   TConversionResult::Corrupt},
  {"its start marker destroyed", [](std::vector<std::uint8_t>& j, std::int32_t&) { j[0] = 0x12; j[1] = 0x34; },
   TConversionResult::Corrupt},
  {"bytes of noise", [](std::vector<std::uint8_t>& j, std::int32_t&) {
     for (std::size_t i = 0; i < j.size(); ++i) j[i] = static_cast<std::uint8_t>(i * 151 + 7);
   }, TConversionResult::Corrupt},
  {"a picture of another size than the caps", [](std::vector<std::uint8_t>&, std::int32_t& h) { h += 2; },
   TConversionResult::Corrupt},
  {"no bytes", [](std::vector<std::uint8_t>& j, std::int32_t&) { j.clear(); },
   TConversionResult::ShortBuffer},
};
// clang-format on

// A damaged JPEG is refused rather than shown with a grey or garbled part, at the frame's size
// and scaled; the data is exactly as long as given.
TEST(MjpegFrameTest, RefusesDamagedPicturesAndDecodesWholeOnes) {
  const std::vector<std::uint8_t> whole = JpegOf(64, 48);
  ASSERT_FALSE(whole.empty());
  TFrameConverter converter;  // one converter for all: a refused frame must not spoil the next
  for (const TJpegCase& test : kJpegs) {
    for (const bool scaled : {false, true}) {
      SCOPED_TRACE(std::string(test.name) + (scaled ? ", scaled" : ""));
      std::vector<std::uint8_t> jpeg = whole;
      std::int32_t height = 48;
      test.spoil(jpeg, height);
      std::vector<std::uint8_t> exact(jpeg);
      TRawFrame frame;
      frame.format = TFrameFormat::MJPEG;
      frame.width = 64;
      frame.height = height;
      frame.data = exact.empty() ? nullptr : exact.data();
      frame.size = exact.size();
      const std::int32_t width = scaled ? 32 : 64;
      const std::int32_t rows = scaled ? 24 : height;
      std::vector<std::uint8_t> dest(static_cast<std::size_t>(width) * rows * 4);
      EXPECT_EQ(converter.Convert(frame, dest.data(), width * 4, width, rows), test.expected);
    }
  }
}

}  // namespace
}  // namespace capture
