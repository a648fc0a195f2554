// The directory test and directory creation of the save location: the error codes that mean
// "absent", links, plain files, and creating missing parents; against a small fake of the
// system's calls and against the real file system.
#include "app/system/directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/system/directory_api.h"
#include "runtime/exception.h"
#include "support/scratch_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

// Answers attribute reads from a table; the absent-error rule is the system's.
class TFakeDirectoryApi final : public app::IDirectoryApi {
 public:
  app::TPathAttributes Attributes(const std::string& path) override {
    auto it = paths.find(path);
    return it != paths.end() ? it->second : app::TPathAttributes{false, missing_error};
  }
  app::TPathAttributes FollowLink(const std::string& path) override {
    auto it = targets.find(path);
    return it != targets.end() ? it->second : app::TPathAttributes{false, missing_error};
  }
  bool MeansAbsent(int error) const override {
    return app::SystemDirectoryApi().MeansAbsent(error);
  }
  bool MakeDirectory(const std::string& path) override {
    made.push_back(path);
    if (refuse.count(path) != 0)
      return false;
    paths[path] = {true, 0, true, false};
    return true;
  }

  std::map<std::string, app::TPathAttributes> paths;
  std::map<std::string, app::TPathAttributes> targets;
  std::vector<std::string> made;
  std::map<std::string, bool> refuse;
#ifdef _WIN32
  int missing_error = ERROR_FILE_NOT_FOUND;
#else
  int missing_error = ENOENT;
#endif
};

class DirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = app::SetDirectoryApi(&fake_); }
  void TearDown() override { app::SetDirectoryApi(previous_); }
  TFakeDirectoryApi fake_;
  app::IDirectoryApi* previous_ = nullptr;
};

struct TErrorCase {
  int error;
  bool present;
};

class DirectoryErrorTest : public DirectoriesTest,
                           public ::testing::WithParamInterface<TErrorCase> {};

TEST_P(DirectoryErrorTest, UnreadableAttributesCountAsAbsentOnlyForNotThereErrors) {
  fake_.paths["data"] = {false, GetParam().error};
  EXPECT_EQ(app::DirectoryExists("data"), GetParam().present) << "error " << GetParam().error;
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Win32Errors, DirectoryErrorTest,
    ::testing::Values(TErrorCase{ERROR_FILE_NOT_FOUND, false},
                      TErrorCase{ERROR_PATH_NOT_FOUND, false},
                      TErrorCase{ERROR_INVALID_NAME, false}, TErrorCase{ERROR_BAD_PATHNAME, false},
                      TErrorCase{ERROR_BAD_NETPATH, false}, TErrorCase{ERROR_NOT_READY, false},
                      TErrorCase{ERROR_BAD_NET_NAME, false}, TErrorCase{ERROR_ACCESS_DENIED, true},
                      TErrorCase{ERROR_SHARING_VIOLATION, true},
                      TErrorCase{ERROR_LOGON_FAILURE, true}));
#else
INSTANTIATE_TEST_SUITE_P(PosixErrors, DirectoryErrorTest,
                         ::testing::Values(TErrorCase{ENOENT, false}, TErrorCase{ENOTDIR, false},
                                           TErrorCase{ENAMETOOLONG, false},
                                           TErrorCase{ELOOP, false}, TErrorCase{ENODEV, false},
                                           TErrorCase{ENXIO, false}, TErrorCase{EINVAL, false},
                                           TErrorCase{EACCES, true}, TErrorCase{EIO, true},
                                           TErrorCase{EPERM, true}, TErrorCase{EOVERFLOW, true}));
#endif

TEST_F(DirectoriesTest, PlainFilesAreAbsentAndLinksCountByTheirTarget) {
  fake_.paths["file"] = {true, 0, false, false};
  fake_.paths["dir"] = {true, 0, true, false};
  fake_.paths["link"] = {true, 0, false, true};
  fake_.targets["link"] = {true, 0, true, false};
  fake_.paths["dangling"] = {true, 0, true, true};  // its target does not open
  fake_.paths["to-file"] = {true, 0, false, true};
  fake_.targets["to-file"] = {true, 0, false, false};
  EXPECT_FALSE(app::DirectoryExists("file"));
  EXPECT_TRUE(app::DirectoryExists("dir"));
  EXPECT_TRUE(app::DirectoryExists("link"));
  EXPECT_FALSE(app::DirectoryExists("dangling"));
  EXPECT_FALSE(app::DirectoryExists("to-file"));
  // Not following, the link's own flag decides.
  EXPECT_FALSE(app::DirectoryExists("link", false));
  EXPECT_TRUE(app::DirectoryExists("dangling", false));
}

#ifdef _WIN32
constexpr char kRoot[] = "C:";
constexpr char kData[] = "C:\\Quorve\\Database";
constexpr char kImages[] = "C:\\Quorve\\Database\\images";
#else
constexpr char kRoot[] = "/";
constexpr char kData[] = "/srv/Quorve/Database";
constexpr char kImages[] = "/srv/Quorve/Database/images";
#endif

TEST_F(DirectoriesTest, ForceDirectoriesMakesTheMissingParentsFirst) {
  fake_.paths[kRoot] = {true, 0, true, false};
  EXPECT_TRUE(app::ForceDirectories(kImages));
#ifdef _WIN32
  EXPECT_EQ(fake_.made, (std::vector<std::string>{"C:\\Quorve", kData, kImages}));
#else
  EXPECT_EQ(fake_.made, (std::vector<std::string>{"/srv", "/srv/Quorve", kData, kImages}));
#endif
  // Existing (with a trailing separator): nothing is made.
  fake_.made.clear();
  EXPECT_TRUE(app::ForceDirectories(std::string(kImages) + (kRoot[0] == '/' ? "/" : "\\")));
  EXPECT_TRUE(fake_.made.empty());
}

// Each level is made under its own UTF-8 name, whichever separators the path uses.
TEST_F(DirectoriesTest, ForceDirectoriesKeepsUtf8NamesAndTakesEitherSeparator) {
  fake_.paths[kRoot] = {true, 0, true, false};
#ifdef _WIN32
  EXPECT_TRUE(app::ForceDirectories("C:\\Bilder \u00e4\\\u65e5\u672c"));
  EXPECT_TRUE(app::ForceDirectories("C:/Quorve/images/"));
  EXPECT_EQ(fake_.made,
            (std::vector<std::string>{"C:\\Bilder \u00e4", "C:\\Bilder \u00e4\\\u65e5\u672c",
                                      "C:/Quorve", "C:/Quorve/images"}));
#else
  EXPECT_TRUE(app::ForceDirectories("/Bilder \u00e4/\u65e5\u672c"));
  EXPECT_TRUE(app::ForceDirectories("/srv//Quorve/"));
  EXPECT_EQ(fake_.made, (std::vector<std::string>{"/Bilder \u00e4", "/Bilder \u00e4/\u65e5\u672c",
                                                  "/srv", "/srv//Quorve"}));
#endif
}

TEST_F(DirectoriesTest, ForceDirectoriesFailsWhenALevelCannotBeMadeAndRefusesAnEmptyPath) {
  fake_.paths[kRoot] = {true, 0, true, false};
  fake_.refuse[kData] = true;
  EXPECT_FALSE(app::ForceDirectories(kImages));
  EXPECT_EQ(fake_.made.back(), kData);  // stopped there: images was not tried
  try {
    app::ForceDirectories("");
    FAIL() << "no error";
  } catch (const runtime::EInOutError& e) {
    EXPECT_EQ(e.Message(), "Unable to create directory");
  }
}

struct TDirCase {
  const char* path;
  const char* dir;
};

class ExtractFileDirTest : public ::testing::TestWithParam<TDirCase> {};

TEST_P(ExtractFileDirTest, TheParentKeepsTheSeparatorOfARoot) {
  EXPECT_EQ(app::ExtractFileDir(GetParam().path), GetParam().dir);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, ExtractFileDirTest,
                         ::testing::Values(TDirCase{"C:\\Quorve\\Database", "C:\\Quorve"},
                                           TDirCase{"C:\\Quorve", "C:\\"}, TDirCase{"C:\\", "C:\\"},
                                           TDirCase{"C:Quorve", "C:"}, TDirCase{"C:", "C:"},
                                           TDirCase{"C:/Quorve/x", "C:/Quorve"},
                                           TDirCase{"Quorve", ""}));
#else
INSTANTIATE_TEST_SUITE_P(Posix, ExtractFileDirTest,
                         ::testing::Values(TDirCase{"/srv/Quorve", "/srv"}, TDirCase{"/srv", "/"},
                                           TDirCase{"/", "/"}, TDirCase{"/srv//Quorve", "/srv"},
                                           TDirCase{"srv/Quorve", "srv"}, TDirCase{"srv", ""}));
#endif

// The system's calls on real directories, files and links.
TEST(SystemDirectoriesTest, RealDirectoriesFilesAndLinks) {
  testsupport::TScratchDir scratch("directories");
  const auto at = [&](const char* name) { return scratch.File(name); };
  std::filesystem::create_directories(at("dir"));
  std::ofstream(at("file")) << "x";
  EXPECT_TRUE(app::DirectoryExists(at("dir")));
  EXPECT_FALSE(app::DirectoryExists(at("file")));
  EXPECT_FALSE(app::DirectoryExists(at("missing")));
  // A path through a plain file (ENOTDIR / path not found) is absent.
  EXPECT_FALSE(app::DirectoryExists((scratch.Path() / "file" / "sub").string()));
#ifndef _WIN32
  std::filesystem::create_directory_symlink(at("dir"), at("link"));
  std::filesystem::create_directory_symlink(at("gone"), at("dangling"));
  std::filesystem::create_symlink(at("loop"), at("loop"));
  EXPECT_TRUE(app::DirectoryExists(at("link")));
  EXPECT_FALSE(app::DirectoryExists(at("link"), false));
  EXPECT_FALSE(app::DirectoryExists(at("dangling")));
  EXPECT_FALSE(app::DirectoryExists(at("loop") + "/x"));       // ELOOP
  EXPECT_FALSE(app::DirectoryExists(std::string(5000, 'a')));  // ENAMETOOLONG
#endif
#ifdef _WIN32
  // Reaching a link's target opens it for shared reading: an object another handle holds
  // exclusively cannot be reached.
  EXPECT_TRUE(app::SystemDirectoryApi().FollowLink(at("dir")).readable);
  HANDLE held = CreateFileW((scratch.Path() / "file").wstring().c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(app::SystemDirectoryApi().FollowLink(at("file")).readable);
  CloseHandle(held);
  EXPECT_TRUE(app::SystemDirectoryApi().FollowLink(at("file")).readable);
#endif
  const std::string nested = (scratch.Path() / "a" / "b" / "c").string();
  EXPECT_TRUE(app::ForceDirectories(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_FALSE(app::ForceDirectories((scratch.Path() / "file" / "sub").string()));
}

}  // namespace
