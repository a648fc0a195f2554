// The system folder's library loader: a library of Windows comes from the system folder, and a
// DLL planted beside the program under a name that no system file has is not loaded.
#include "runtime/windows/system_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemLibraryTest, LoadsWindowsOwnLibrariesAndNoOtherFile) {
  HMODULE library = runtime::LoadSystemLibrary(L"winmm.dll");
  ASSERT_NE(library, nullptr);
  wchar_t loaded[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(library, loaded, MAX_PATH), 0u);
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(_wcsnicmp(loaded, system, length), 0) << "loaded from outside the system folder";
  FreeLibrary(library);

  // A DLL beside the test and in the current directory, under a name the system folder lacks.
  wchar_t own[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  std::wstring planted(own);
  planted.resize(planted.find_last_of(L"\\/") + 1);
  planted += L"camsnap_planted_library.dll";
  ASSERT_NE(CopyFileW(own, planted.c_str(), FALSE), FALSE);
  EXPECT_EQ(runtime::LoadSystemLibrary(L"camsnap_planted_library.dll"), nullptr);
  DeleteFileW(planted.c_str());
}

}  // namespace
