#include "capture/windows/mjpeg/mjpeg_frame_decoder.h"

#include <limits>

namespace capture::windows {

TMjpegFrameDecoder::TMjpegFrameDecoder() {
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory_.PutVoid())))
    factory_.Reset();
}

HRESULT TMjpegFrameDecoder::Decode(const std::uint8_t* jpeg, std::size_t length,
                                   const TBgrxRows& rows) {
  if (!factory_)
    return E_NOINTERFACE;
  if (!rows.data || rows.width <= 0 || rows.height <= 0 ||
      rows.stride < static_cast<std::size_t>(rows.width) * 4 ||
      rows.stride * static_cast<std::size_t>(rows.height) > rows.size)
    return E_INVALIDARG;
  // A JPEG picture starts with its start-of-image marker; anything else is not tried.
  if (!jpeg || length < 4 || length > std::numeric_limits<DWORD>::max() || jpeg[0] != 0xFF ||
      jpeg[1] != 0xD8)
    return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;

  TComPtr<IWICStream> stream;
  TComPtr<IWICBitmapDecoder> decoder;
  TComPtr<IWICBitmapFrameDecode> frame;
  HRESULT hr = factory_->CreateStream(stream.Put());
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(jpeg), static_cast<DWORD>(length));
  if (SUCCEEDED(hr))
    hr = factory_->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.Put());
  if (SUCCEEDED(hr))
    hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(hr))
    hr = decoder->GetFrame(0, frame.Put());
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr))
    hr = frame->GetSize(&width, &height);
  if (FAILED(hr))
    return hr;
  // The connection's size is fixed; a picture of another size is not scaled into it.
  if (width != static_cast<UINT>(rows.width) || height != static_cast<UINT>(rows.height))
    return WINCODEC_ERR_WRONGSTATE;

  // Camera JPEGs decode to 24-bit BGR; grey or other codings go through a converter.
  TComPtr<IWICBitmapSource> source(frame.Get());
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR) {
    TComPtr<IWICFormatConverter> converter;
    hr = factory_->CreateFormatConverter(converter.Put());
    if (SUCCEEDED(hr))
      hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                 nullptr, 0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr))
      return hr;
    source = TComPtr<IWICBitmapSource>(converter.Get());
  }
  const std::size_t in_stride = static_cast<std::size_t>(width) * 3;
  picture_.resize(in_stride * height);
  hr = source->CopyPixels(nullptr, static_cast<UINT>(in_stride), static_cast<UINT>(picture_.size()),
                          picture_.data());
  if (FAILED(hr))
    return hr;

  for (UINT y = 0; y < height; ++y) {
    const std::uint8_t* in = picture_.data() + in_stride * y;
    const UINT row = rows.bottom_up ? height - 1 - y : y;
    std::uint8_t* out = rows.data + rows.stride * row;
    for (UINT x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFF;
    }
  }
  return S_OK;
}

}  // namespace capture::windows
