#include "imaging/codecs/windows/support/wic_test_support.h"

#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "imaging/codecs/windows/bitmap_codec_wic.h"
#include "runtime/exception.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"

namespace wictest {

using Microsoft::WRL::ComPtr;

namespace {
bool com_initialised = false;
}  // namespace

void WicTest::SetUpTestSuite() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  com_initialised = true;
}

void WicTest::TearDownTestSuite() {
  imaging::TCustomBitmapCodecWIC::ReleaseImagingFactory();
  if (com_initialised)
    CoUninitialize();
  com_initialised = false;
}

TScratchDir::TScratchDir() {
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  std::string base = length > 0 ? runtime::Utf16ToUtf8(std::wstring_view(temp, length)) : ".\\";
  if (base.back() != '\\')
    base += '\\';
  for (;;) {
    path_ = base + runtime::Format("camsnap-wic-%lu-%u", GetCurrentProcessId(), counter++);
    if (CreateDirectoryW(runtime::Utf8ToUtf16(path_).c_str(), nullptr))
      break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make " << path_;
      break;
    }
  }
}

TScratchDir::~TScratchDir() {
  for (const std::string& name : Files())
    DeleteFileW(runtime::Utf8ToUtf16(File(name)).c_str());
  RemoveDirectoryW(runtime::Utf8ToUtf16(path_).c_str());
}

std::string TScratchDir::File(const std::string& name) const {
  return path_ + "\\" + name;
}

std::vector<std::string> TScratchDir::Files() const {
  return ListFiles(path_);
}

std::vector<std::string> ListFiles(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(runtime::Utf8ToUtf16(directory + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return names;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.push_back(runtime::Utf16ToUtf8(data.cFileName));
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

bool FileExists(const std::string& file_name) {
  const DWORD attributes = GetFileAttributesW(runtime::Utf8ToUtf16(file_name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<uint8_t> ReadFileBytes(const std::string& file_name) {
  std::ifstream in(runtime::Utf8ToUtf16(file_name).c_str(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& file_name, const std::string& bytes) {
  std::ofstream out(runtime::Utf8ToUtf16(file_name).c_str(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file_name;
}

std::string HostPathToWindows(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return path;
  std::string result = "Z:" + path;
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

std::unique_ptr<imaging::TBitmapSurface> MakePattern(int32_t width, int32_t height) {
  auto surface = std::make_unique<imaging::TBitmapSurface>();
  surface->SetSize(width, height, imaging::TPixelFormat::BGRA);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = surface->GetScanline(y);
    for (int32_t x = 0; x < width; ++x) {
      const int cx = x % 16;
      const int cy = y % 16;
      row[x * 4 + 0] = static_cast<uint8_t>(cx * 17);                 // blue
      row[x * 4 + 1] = static_cast<uint8_t>(255 - cy * 17);           // green
      row[x * 4 + 2] = static_cast<uint8_t>((cx * 5 + cy * 11) * 3);  // red
      row[x * 4 + 3] = 255;
    }
  }
  return surface;
}

std::unique_ptr<imaging::TBitmapSurface> MakeGradient(int32_t width, int32_t height) {
  auto surface = std::make_unique<imaging::TBitmapSurface>();
  surface->SetSize(width, height, imaging::TPixelFormat::BGRA);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = surface->GetScanline(y);
    for (int32_t x = 0; x < width; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
      row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
      row[x * 4 + 2] = static_cast<uint8_t>(255 - x * 255 / std::max(1, width - 1));
      row[x * 4 + 3] = 255;
    }
  }
  return surface;
}

namespace {

TDecodedFile Decode(IWICImagingFactory& factory, IWICBitmapDecoder& decoder) {
  TDecodedFile result;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder.GetContainerFormat(&result.container)) ||
      FAILED(decoder.GetFrame(0, &frame)) || FAILED(frame->GetPixelFormat(&result.pixel_format)) ||
      FAILED(frame->GetSize(&result.width, &result.height))) {
    return result;
  }
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory.CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return result;
  }
  result.pixels.resize(static_cast<size_t>(result.width) * result.height * 4);
  result.ok = SUCCEEDED(converter->CopyPixels(
      nullptr, result.width * 4, static_cast<UINT>(result.pixels.size()), result.pixels.data()));
  return result;
}

ComPtr<IWICImagingFactory> OwnFactory() {
  ComPtr<IWICImagingFactory> factory;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  return factory;
}

}  // namespace

TDecodedFile DecodeWithWic(const std::string& file_name) {
  const ComPtr<IWICImagingFactory> factory = OwnFactory();
  ComPtr<IWICBitmapDecoder> decoder;
  if (factory == nullptr || FAILED(factory->CreateDecoderFromFilename(
                                runtime::Utf8ToUtf16(file_name).c_str(), nullptr, GENERIC_READ,
                                WICDecodeMetadataCacheOnLoad, &decoder))) {
    return {};
  }
  return Decode(*factory.Get(), *decoder.Get());
}

TDecodedFile DecodeBytesWithWic(const std::vector<uint8_t>& bytes) {
  const ComPtr<IWICImagingFactory> factory = OwnFactory();
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  std::vector<uint8_t> copy = bytes;
  if (factory == nullptr || copy.empty() || FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(copy.data(), static_cast<DWORD>(copy.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                              &decoder))) {
    return {};
  }
  return Decode(*factory.Get(), *decoder.Get());
}

std::string PixelFormatName(const GUID& format) {
  struct TName {
    const GUID& guid;
    const char* name;
  };
  static const TName kNames[] = {
      {GUID_WICPixelFormat32bppPBGRA, "32bppPBGRA"},
      {GUID_WICPixelFormat32bppBGRA, "32bppBGRA"},
      {GUID_WICPixelFormat32bppBGR, "32bppBGR"},
      {GUID_WICPixelFormat24bppBGR, "24bppBGR"},
      {GUID_WICPixelFormat24bppRGB, "24bppRGB"},
      {GUID_WICPixelFormat32bppRGBA, "32bppRGBA"},
      {GUID_WICPixelFormat8bppIndexed, "8bppIndexed"},
      {GUID_WICPixelFormat4bppIndexed, "4bppIndexed"},
      {GUID_WICPixelFormat64bppRGBA, "64bppRGBA"},
      {GUID_WICPixelFormat32bppPRGBA, "32bppPRGBA"},
  };
  for (const TName& entry : kNames) {
    if (IsEqualGUID(format, entry.guid))
      return entry.name;
  }
  return "other";
}

std::string ContainerName(const GUID& container) {
  struct TName {
    const GUID& guid;
    const char* name;
  };
  static const TName kNames[] = {
      {GUID_ContainerFormatBmp, "BMP"},   {GUID_ContainerFormatPng, "PNG"},
      {GUID_ContainerFormatJpeg, "JPEG"}, {GUID_ContainerFormatTiff, "TIFF"},
      {GUID_ContainerFormatGif, "GIF"},   {GUID_ContainerFormatIco, "ICO"},
      {GUID_ContainerFormatWmp, "WMP"},
  };
  for (const TName& entry : kNames) {
    if (IsEqualGUID(container, entry.guid))
      return entry.name;
  }
  return "other";
}

int MaxDifference(const std::vector<uint8_t>& pixels, const imaging::TBitmapSurface& surface) {
  if (static_cast<int64_t>(pixels.size()) != surface.BlockSize())
    return -1;
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{pixels[i]} - int{surface.Bits()[i]}));
  }
  return worst;
}

int64_t TFailingStream::Write(const void* buffer, int64_t count) {
  const int64_t allowed = std::clamp<int64_t>(limit_ - written_, 0, count);
  if (allowed < count && raise_)
    throw runtime::EWriteError("Stream write error");
  const int64_t moved = allowed > 0 ? runtime::TMemoryStream::Write(buffer, allowed) : 0;
  written_ += moved;
  return moved;
}

}  // namespace wictest
