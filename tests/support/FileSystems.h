// Files as a test of output files needs them: whole contents, the names in a
// folder, and a small file system that fills up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace testing_support {

std::string FileBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The names in a folder, hidden ones included.
std::set<std::string> FolderNames(const std::filesystem::path& folder);

// A tmpfs of `bytes` bytes mounted on a new folder for the object's life,
// where this process may mount one (as root, in CI); Mounted() says whether it
// could. Tests that cannot have one fall back on a file-size limit
// (FileSizeLimitPrefix), which fails writes in the same place.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::filesystem::path& folder, std::int64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return mounted_; }
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// A FUSE view (bindfs) of a new folder for the object's life: a file system
// without unnamed temporary files (O_TMPFILE), as network home folders and
// vfat are. Mounted() is false, with Why() saying so, where bindfs is not
// installed or this process may not mount (scripts/lib/setup.sh installs it).
class FuseFileSystem {
  public:
    explicit FuseFileSystem(const std::filesystem::path& folder);
    ~FuseFileSystem();
    FuseFileSystem(const FuseFileSystem&) = delete;
    FuseFileSystem& operator=(const FuseFileSystem&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    std::filesystem::path Folder() const { return folder_ / "mount"; }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// The earlier outputs a command is pointed at: files in one folder, each with
// old contents of its own (rows of about 39 kB, as a real earlier run leaves).
class OldFiles {
  public:
    explicit OldFiles(const std::filesystem::path& folder) : folder_(folder) {}
    std::filesystem::path Add(const std::string& name);
    // The files whose bytes are no longer the old ones, and "+name" for
    // every name that has appeared in the folder.
    std::set<std::string> Changed() const;
    std::set<std::string> Names() const;  // every file added

  private:
    std::filesystem::path folder_;
    std::map<std::string, std::string> old_;
    std::set<std::string> before_;
};

// A shell prefix under which a program's writes fail beyond `bytes` bytes a
// file (EFBIG, with the signal that would kill it ignored): a full disk for
// any user, without mounting.
std::string FileSizeLimitPrefix(std::int64_t bytes);

}  // namespace testing_support
