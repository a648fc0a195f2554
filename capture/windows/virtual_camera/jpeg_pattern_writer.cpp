#include "capture/windows/virtual_camera/jpeg_pattern_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "capture/windows/virtual_camera/virtual_camera_pattern.h"

namespace capture::virtual_camera {

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSof0 = 0xC0, kSos = 0xDA, kDri = 0xDD;
constexpr std::uint8_t kRst0 = 0xD0;
// The bars repeat every 8 frames and the ramp every 64: the cycle of every strip but the
// counter's.
constexpr std::uint32_t kCycle = 64;

std::uint32_t PhaseOf(int band, std::uint32_t frame) {
  return band == 0 ? frame & kCounterMask : frame % kCycle;
}

// The segments of a baseline JPEG up to its scan: where each marker starts. Fills the SOF0's
// offset, the scan header's and the first byte of the coded data; false for anything else.
struct TJpegLayout {
  std::size_t sof = 0;
  std::size_t sos = 0;
  std::size_t data = 0;
  int h_max = 0;
  int v_max = 0;
};

bool ReadLayout(const std::vector<std::uint8_t>& jpeg, TJpegLayout& layout) {
  if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kSoi)
    return false;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != kMarker)
      return false;
    const std::uint8_t marker = jpeg[at + 1];
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size())
      return false;
    if (marker == kSof0) {
      layout.sof = at;
      const std::size_t components = length >= 8 ? jpeg[at + 9] : 0;
      if (components == 0 || length < 8 + components * 3)
        return false;
      for (std::size_t c = 0; c < components; ++c) {
        const std::uint8_t sampling = jpeg[at + 11 + c * 3];
        layout.h_max = std::max(layout.h_max, sampling >> 4);
        layout.v_max = std::max(layout.v_max, sampling & 0x0F);
      }
    } else if (marker == kSos) {
      layout.sos = at;
      layout.data = at + 2 + length;
      // The coded data runs to the end marker, the picture's last two bytes.
      return layout.sof != 0 && layout.h_max > 0 && layout.v_max > 0 &&
             jpeg.size() >= layout.data + 2 && jpeg[jpeg.size() - 2] == kMarker &&
             jpeg.back() == kEoi;
    } else if (marker == kDri || (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 &&
                                  marker != 0xC8 && marker != 0xCC)) {
      return false;  // not a plain baseline picture without restarts
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace

TJpegPatternWriter::TJpegPatternWriter(const TVirtualCameraFormat& format) : format_(format) {
  com_joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory_.PutVoid())))
    factory_.Reset();
}

TJpegPatternWriter::~TJpegPatternWriter() {
  factory_.Reset();
  if (com_joined_)
    CoUninitialize();
}

bool TJpegPatternWriter::EncodePicture(const std::uint8_t* bgr, int width, int rows,
                                       std::vector<std::uint8_t>& out) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  // Room for the worst case of a picture this size: far more than the pattern needs.
  out.resize(stride * static_cast<std::size_t>(rows) * 2 + 4096);
  windows::TComPtr<IWICStream> stream;
  windows::TComPtr<IWICBitmapEncoder> encoder;
  windows::TComPtr<IWICBitmapFrameEncode> picture;
  windows::TComPtr<IPropertyBag2> options;
  WICPixelFormatGUID pixel_format = GUID_WICPixelFormat24bppBGR;
  if (!factory_ || FAILED(factory_->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(out.data(), static_cast<DWORD>(out.size()))) ||
      FAILED(factory_->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(picture.Put(), options.Put())) ||
      FAILED(picture->Initialize(options.Get())) ||
      FAILED(picture->SetSize(static_cast<UINT>(width), static_cast<UINT>(rows))) ||
      FAILED(picture->SetPixelFormat(&pixel_format)) ||
      pixel_format != GUID_WICPixelFormat24bppBGR ||
      FAILED(picture->WritePixels(static_cast<UINT>(rows), static_cast<UINT>(stride),
                                  static_cast<UINT>(stride * static_cast<std::size_t>(rows)),
                                  const_cast<BYTE*>(bgr))) ||
      FAILED(picture->Commit()) || FAILED(encoder->Commit()))
    return false;
  ULARGE_INTEGER end{};
  if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end)) || end.QuadPart > out.size())
    return false;
  out.resize(static_cast<std::size_t>(end.QuadPart));
  return true;
}

bool TJpegPatternWriter::Probe() {
  const std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
  TJpegLayout layout;
  if (!EncodePicture(grey.data(), 16, 16, encoded_) || !ReadLayout(encoded_, layout))
    return false;
  strip_height_ = 8 * layout.v_max;
  const int block_width = 8 * layout.h_max;
  strips_ = (format_.height + strip_height_ - 1) / strip_height_;
  blocks_per_strip_ = (format_.width + block_width - 1) / block_width;
  return blocks_per_strip_ <= 0xFFFF;
}

TJpegPatternWriter::TStripKey TJpegPatternWriter::KeyOf(std::uint32_t frame, int strip) const {
  TStripKey key;
  const int top = strip * strip_height_;
  const int bottom = std::min(format_.height, top + strip_height_);
  int previous = -1;
  for (int y = top; y < bottom; ++y) {
    const int band = PatternBand(format_.height, y);
    if (band != previous) {
      key.push_back(static_cast<std::uint32_t>(band));
      key.push_back(PhaseOf(band, frame));
      key.push_back(0);
      previous = band;
    }
    ++key.back();
  }
  return key;
}

bool TJpegPatternWriter::EncodeStrip(std::uint32_t frame, int y, int rows,
                                     std::vector<std::uint8_t>& data) {
  const std::size_t stride = static_cast<std::size_t>(format_.width) * 3;
  rows_.resize(stride * static_cast<std::size_t>(rows));
  // Rows within one band of the pattern are equal, so one row per band is made.
  int previous_band = -1;
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* row = rows_.data() + static_cast<std::size_t>(r) * stride;
    const int band = PatternBand(format_.height, y + r);
    if (band == previous_band) {
      std::memcpy(row, row - stride, stride);
      continue;
    }
    for (int x = 0; x < format_.width; ++x) {
      const TRgb c = PatternRgb(format_.width, format_.height, frame, x, y + r);
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
    previous_band = band;
  }
  TJpegLayout layout;
  if (!EncodePicture(rows_.data(), format_.width, rows, encoded_) ||
      !ReadLayout(encoded_, layout) || 8 * layout.v_max != strip_height_)
    return false;
  ++strips_encoded_;
  if (header_.empty()) {
    // The strip's headers, with the whole picture's height and a restart interval of a strip.
    header_.assign(encoded_.begin(), encoded_.begin() + static_cast<std::ptrdiff_t>(layout.sos));
    header_[layout.sof + 5] = static_cast<std::uint8_t>(format_.height >> 8);
    header_[layout.sof + 6] = static_cast<std::uint8_t>(format_.height & 0xFF);
    const std::uint8_t dri[] = {kMarker,
                                kDri,
                                0,
                                4,
                                static_cast<std::uint8_t>(blocks_per_strip_ >> 8),
                                static_cast<std::uint8_t>(blocks_per_strip_ & 0xFF)};
    header_.insert(header_.end(), std::begin(dri), std::end(dri));
    header_.insert(header_.end(), encoded_.begin() + static_cast<std::ptrdiff_t>(layout.sos),
                   encoded_.begin() + static_cast<std::ptrdiff_t>(layout.data));
  }
  data.assign(encoded_.begin() + static_cast<std::ptrdiff_t>(layout.data), encoded_.end() - 2);
  return true;
}

long TJpegPatternWriter::Write(std::uint32_t frame, std::uint8_t* buffer, long capacity) {
  if (!factory_ || capacity <= 0)
    return 0;
  if (strip_height_ == 0 && !Probe())
    return 0;
  // The counter's strips are this frame's only.
  counter_kept_.clear();
  std::vector<const std::vector<std::uint8_t>*> pieces(static_cast<std::size_t>(strips_));
  for (int s = 0; s < strips_; ++s) {
    TStripKey key = KeyOf(frame, s);
    auto& store = key.front() == 0 ? counter_kept_ : kept_;
    auto kept = store.find(key);
    if (kept == store.end()) {
      std::vector<std::uint8_t> data;
      if (!EncodeStrip(frame, s * strip_height_,
                       std::min(strip_height_, format_.height - s * strip_height_), data))
        return 0;
      kept = store.emplace(std::move(key), std::move(data)).first;
    }
    pieces[static_cast<std::size_t>(s)] = &kept->second;
  }
  std::size_t length = header_.size() + 2;
  for (const auto* piece : pieces)
    length += piece->size() + 2;
  if (length > static_cast<std::size_t>(capacity))
    return 0;
  std::uint8_t* at = buffer;
  std::memcpy(at, header_.data(), header_.size());
  at += header_.size();
  for (int s = 0; s < strips_; ++s) {
    const auto& piece = *pieces[static_cast<std::size_t>(s)];
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
    *at++ = kMarker;
    *at++ = s + 1 < strips_ ? static_cast<std::uint8_t>(kRst0 + s % 8) : kEoi;
  }
  return static_cast<long>(at - buffer);
}

}  // namespace capture::virtual_camera
