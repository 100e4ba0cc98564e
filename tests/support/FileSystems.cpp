// Files and small file systems for the output tests.
#include "tests/support/FileSystems.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here; OldFiles::Changed relies on that to notice a deleted file.
std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> FolderNames(const fs::path& folder) {
    std::set<std::string> names;
    // With the error code, a folder that cannot be opened gives the end iterator and so an empty
    // set, where the plain constructor would throw.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

fs::path OldFiles::Add(const std::string& name) {
    std::string bytes = "# the earlier " + name + "\n";
    // Rows are added until the size reaches 39000 bytes, so the last one may run a little past it.
    // The name in each row makes the files differ, which shows up bytes that land in the wrong
    // file.
    for (int row = 0; bytes.size() < 39000; ++row)
        bytes += std::to_string(row) + ",an earlier run's row of " + name + ",-1234.5678\n";
    WriteBytes(folder_ / name, bytes);
    old_[name] = bytes;
    // Taken after the write, so the new file counts as known. Each Add renews the list: a name
    // that appeared between two calls is no longer reported by Changed.
    before_ = FolderNames(folder_);
    return folder_ / name;
}

// If a run rewrites out.csv and leaves out.csv.tmp behind, the result is "out.csv" and
// "+out.csv.tmp". A deleted file is listed under its plain name, because it reads as empty and the
// old contents never are.
std::set<std::string> OldFiles::Changed() const {
    std::set<std::string> changed;
    for (const auto& [name, bytes] : old_)
        if (FileBytes(folder_ / name) != bytes) changed.insert(name);
    for (const std::string& name : FolderNames(folder_))
        if (before_.count(name) == 0) changed.insert("+" + name);
    return changed;
}

std::set<std::string> OldFiles::Names() const {
    std::set<std::string> names;
    for (const auto& entry : old_) names.insert(entry.first);
    return names;
}

SmallFileSystem::SmallFileSystem(const fs::path& folder, std::int64_t bytes) : folder_(folder) {
    fs::create_directories(folder_);
    // Mode 0777 lets a program under any user write here. tmpfs rounds the size up to whole pages,
    // so 5000 bytes become 8192 where a page has 4096.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ =
        ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // The unmount comes first, since a folder that is still a mount point cannot be removed.
    // Detaching works even while some process holds a file open in it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    std::error_code error;
    fs::remove_all(folder_, error);
}

namespace {

// Runs a program found on PATH with its output thrown away; its exit code, or -1.
int RunQuietly(std::vector<std::string> arguments) {
    // The pointers lead into the strings of arguments, which is this function's own copy and must
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly and leaves child without a usable process id,
    // so there is nothing to wait for.
    if (spawned != 0) return -1;
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

FuseFileSystem::FuseFileSystem(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_ / "under");
    fs::create_directories(folder_ / "mount");
    // Asked first so that Why() can tell a missing program from a refused mount; both would fail
    // the mount command alike.
    if (RunQuietly({"bindfs", "--version"}) != 0) {
        why_ = "bindfs is not installed (apt-get install bindfs)";
        return;
    }
    if (RunQuietly({"bindfs", (folder_ / "under").string(), Folder().string()}) != 0) {
        why_ = "bindfs could not mount here (no /dev/fuse, or no right to mount)";
        return;
    }
    mounted_ = true;
    // The point of the mount: a file system that refuses unnamed files.
    const int unnamed = ::open(Folder().c_str(), O_TMPFILE | O_WRONLY, 0600);
    // The mount itself stays up in this case although Mounted() turns false; the destructor takes
    // it down.
    if (unnamed >= 0) {
        ::close(unnamed);
        why_ = "this FUSE mount makes unnamed files after all";
        mounted_ = false;
    }
}

FuseFileSystem::~FuseFileSystem() {
    // Tried whatever Mounted() says, because a mount turned down by the probe still stands.
    // umount2 needs the right to unmount; fusermount lets an ordinary user release their own FUSE
    // mount.
    if (::umount2(Folder().c_str(), MNT_DETACH) != 0)
        RunQuietly({"fusermount", "-u", "-z", Folder().string()});
    std::error_code error;
    fs::remove_all(folder_, error);
}

// Rounds up to whole blocks: 1000 bytes give (1000 + 511) / 512 = 2 blocks, a limit of 1024 bytes.
// The ignored signal is inherited by the program the shell starts, so its write returns an error
// instead of ending it.
std::string FileSizeLimitPrefix(std::int64_t bytes) {
    // The shell's ulimit -f counts 512-byte blocks (dash; the /bin/sh of popen).
    return "trap '' XFSZ; ulimit -f " + std::to_string((bytes + 511) / 512) + "; ";
}

}  // namespace testing_support
