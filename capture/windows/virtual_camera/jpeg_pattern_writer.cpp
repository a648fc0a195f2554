#include "capture/windows/virtual_camera/jpeg_pattern_writer.h"

#include <cstddef>
#include <cstring>

namespace capture::virtual_camera {

TJpegPatternWriter::TJpegPatternWriter(const TVirtualCameraFormat& format) : format_(format) {
  com_joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory_.PutVoid())))
    factory_.Reset();
  rows_.resize(static_cast<std::size_t>(format_.width) * 3 *
               static_cast<std::size_t>(format_.height));
}

TJpegPatternWriter::~TJpegPatternWriter() {
  factory_.Reset();
  if (com_joined_)
    CoUninitialize();
}

long TJpegPatternWriter::Write(std::uint32_t frame, std::uint8_t* buffer, long capacity) {
  if (!factory_ || capacity <= 0)
    return 0;
  // The picture; rows within one band of the pattern are equal, so one row per band is made.
  const std::size_t stride = static_cast<std::size_t>(format_.width) * 3;
  int previous_band = -1;
  for (int y = 0; y < format_.height; ++y) {
    std::uint8_t* row = rows_.data() + static_cast<std::size_t>(y) * stride;
    const int band = PatternBand(format_.height, y);
    if (band == previous_band) {
      std::memcpy(row, row - stride, stride);
      continue;
    }
    for (int x = 0; x < format_.width; ++x) {
      const TRgb c = PatternRgb(format_.width, format_.height, frame, x, y);
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
    previous_band = band;
  }

  windows::TComPtr<IWICStream> stream;
  windows::TComPtr<IWICBitmapEncoder> encoder;
  windows::TComPtr<IWICBitmapFrameEncode> picture;
  windows::TComPtr<IPropertyBag2> options;
  WICPixelFormatGUID pixel_format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(factory_->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(buffer, static_cast<DWORD>(capacity))) ||
      FAILED(factory_->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(picture.Put(), options.Put())) ||
      FAILED(picture->Initialize(options.Get())) ||
      FAILED(
          picture->SetSize(static_cast<UINT>(format_.width), static_cast<UINT>(format_.height))) ||
      FAILED(picture->SetPixelFormat(&pixel_format)) ||
      pixel_format != GUID_WICPixelFormat24bppBGR ||
      FAILED(picture->WritePixels(static_cast<UINT>(format_.height), static_cast<UINT>(stride),
                                  static_cast<UINT>(rows_.size()), rows_.data())) ||
      FAILED(picture->Commit()) || FAILED(encoder->Commit()))
    return 0;
  ULARGE_INTEGER end{};
  if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end)) ||
      end.QuadPart > static_cast<ULONGLONG>(capacity))
    return 0;
  return static_cast<long>(end.QuadPart);
}

}  // namespace capture::virtual_camera
