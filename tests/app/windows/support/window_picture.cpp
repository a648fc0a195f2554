#include "app/windows/support/window_picture.h"

#include <wincodec.h>

#include <cstring>

namespace e2e {

namespace {

// A COM reference released when it goes.
template <class T>
class TRef {
 public:
  TRef() = default;
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  ~TRef() {
    if (p_ != nullptr)
      p_->Release();
  }
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM for the calling thread while the object lives.
struct TComScope {
  TComScope() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;
  ~TComScope() {
    if (ok)
      CoUninitialize();
  }
  bool ok;
};

bool MakeFactory(TRef<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Out())));
}

}  // namespace

TPicture TPicture::Crop(const RECT& rect) const {
  TPicture part;
  part.width = rect.right - rect.left;
  part.height = rect.bottom - rect.top;
  part.pixels.reserve(static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height));
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x)
      part.pixels.push_back(Rgb(x, y));
  }
  return part;
}

TPicture ScreenPicture(const RECT& rect) {
  TPicture picture;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0)
    return picture;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(memory, section);
    // Only what lies on the screen can be read (the rest stays black).
    RECT on_screen{};
    const RECT screen_rect{
        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    IntersectRect(&on_screen, &rect, &screen_rect);
    if (BitBlt(memory, on_screen.left - rect.left, on_screen.top - rect.top,
               on_screen.right - on_screen.left, on_screen.bottom - on_screen.top, screen,
               on_screen.left, on_screen.top, SRCCOPY | CAPTUREBLT)) {
      GdiFlush();
      picture.width = width;
      picture.height = height;
      picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(std::uint32_t));
      for (std::uint32_t& pixel : picture.pixels)
        pixel |= 0xFF000000u;
    }
    SelectObject(memory, old);
  }
  if (section != nullptr)
    DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

TPicture LoadPicture(const std::wstring& file_name) {
  TComScope com;
  TPicture picture;
  TRef<IWICImagingFactory> factory;
  TRef<IWICBitmapDecoder> decoder;
  TRef<IWICBitmapFrameDecode> frame;
  TRef<IWICFormatConverter> converter;
  UINT width = 0;
  UINT height = 0;
  if (!MakeFactory(factory) ||
      FAILED(factory->CreateDecoderFromFilename(file_name.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())) ||
      FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height))) {
    return picture;
  }
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(pixels.data())))) {
    return picture;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels = std::move(pixels);
  return picture;
}

bool SavePng(const TPicture& picture, const std::wstring& file_name) {
  TComScope com;
  TRef<IWICImagingFactory> factory;
  TRef<IWICStream> stream;
  TRef<IWICBitmapEncoder> encoder;
  TRef<IWICBitmapFrameEncode> frame;
  if (picture.Empty() || !MakeFactory(factory) || FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromFilename(file_name.c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Out(), nullptr)) || FAILED(frame->Initialize(nullptr))) {
    return false;
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height))) ||
      FAILED(frame->SetPixelFormat(&format))) {
    return false;
  }
  // The encoder may settle on another layout (24-bit); hand it the picture in that one.
  TRef<IWICBitmap> source;
  std::vector<std::uint32_t> pixels = picture.pixels;
  if (FAILED(factory->CreateBitmapFromMemory(
          static_cast<UINT>(picture.width), static_cast<UINT>(picture.height),
          GUID_WICPixelFormat32bppBGRA, static_cast<UINT>(picture.width) * 4,
          static_cast<UINT>(pixels.size() * 4), reinterpret_cast<BYTE*>(pixels.data()),
          source.Out()))) {
    return false;
  }
  TRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(source.Get(), format, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(frame->WriteSource(converter.Get(), nullptr)) || FAILED(frame->Commit()) ||
      FAILED(encoder->Commit())) {
    return false;
  }
  return true;
}

}  // namespace e2e
