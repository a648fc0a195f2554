// What camera-snapshot.exe carries besides its code: the manifest that selects the themed
// common controls 6, the version information and the icon, read from the built file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/version.h"

namespace {

// The program beside the tests' build: <build>/app/camera-snapshot.exe.
std::filesystem::path ProgramFile() {
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return std::filesystem::path(self).parent_path().parent_path().parent_path().parent_path() /
         "app" / "camera-snapshot.exe";
}

class ProgramResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(ProgramFile().wstring().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << ProgramFile();
  }
  void TearDown() override {
    if (module_ != nullptr)
      FreeLibrary(module_);
  }
  std::string Resource(const wchar_t* type, const wchar_t* name) {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr)
      return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(module_, found));
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResourcesTest, TheManifestAsksForTheCommonControls6) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
}

TEST_F(ProgramResourcesTest, TheManifestDeclaresPerMonitorV2DpiAwareness) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">PerMonitorV2"),
            std::string::npos)
      << manifest;
  // Systems before the per-monitor v2 setting read this one.
  EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                          "WindowsSettings\">true/pm</dpiAware>"),
            std::string::npos)
      << manifest;
}

TEST_F(ProgramResourcesTest, TheIconHasTheUsualSizes) {
  // A group icon: header (reserved, type 1, count), then 14-byte entries with width and height.
  const std::string group = Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), 6u);
  const int count =
      static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
  std::vector<int> widths;
  for (int i = 0; i < count && 6 + (i + 1) * 14 <= static_cast<int>(group.size()); ++i)
    widths.push_back(static_cast<unsigned char>(group[static_cast<std::size_t>(6 + i * 14)]));
  for (int width : {16, 32, 48})
    EXPECT_NE(std::find(widths.begin(), widths.end(), width), widths.end()) << width;
  // The window class takes it: the same icon loads by resource number 1.
  EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST_F(ProgramResourcesTest, TheVersionInformationNamesTheProgram) {
  const std::wstring file = ProgramFile().wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));
  const auto value = [&](const wchar_t* name) {
    void* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &text, &length) || length == 0)
      return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(text));
  };
  EXPECT_EQ(value(L"OriginalFilename"), L"camera-snapshot.exe");
  EXPECT_EQ(value(L"FileDescription"), L"Web camera and capture");
  // The project's one version (CMake's project VERSION, through app/version.h).
  const std::string version = CAMSNAP_VERSION_TEXT4;
  EXPECT_EQ(value(L"FileVersion"), std::wstring(version.begin(), version.end()));
  EXPECT_EQ(value(L"ProductVersion"), std::wstring(version.begin(), version.end()));
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
  const auto* numbers = static_cast<VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(numbers->dwFileVersionMS,
            static_cast<DWORD>((CAMSNAP_VERSION_MAJOR << 16) | CAMSNAP_VERSION_MINOR));
  EXPECT_EQ(numbers->dwFileVersionLS, static_cast<DWORD>(CAMSNAP_VERSION_PATCH << 16));
}

}  // namespace
