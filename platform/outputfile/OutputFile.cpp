// Whole-or-nothing output files on Linux: an unnamed file (O_TMPFILE) in the
// destination's folder, linked and renamed over the destination on commit, so
// that even a kill -9 leaves nothing behind; a named hidden file where the
// file system has no unnamed ones.
#include "platform/outputfile/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The path with every link of its last part followed: the file a write to it
// reaches. Links in the folders above are left to the system, which follows
// them the same way for the file and for its neighbours.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1,
                           '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// A name for a temporary file beside the destination that no other writer is
// likely to pick at the same moment.
std::string TemporaryName(const std::string& destination) {
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long mix = now ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                             (static_cast<unsigned long long>(counter++) * 0x9E3779B97F4A7C15ull);
    std::string suffix;
    for (int i = 0; i < 8; ++i, mix /= 36)
        suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[mix % 36];
    const std::string name = fs::path(destination).filename().string();
    return FolderOf(destination) + "/." + name + "." + suffix + ".tmp";
}

// This process's standard output or error when it is the file, or -1.
int StandardStreamOf(const struct stat& status) {
    for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(stream, &open) == 0 && open.st_dev == status.st_dev &&
            open.st_ino == status.st_ino)
            return stream;
    }
    return -1;
}

bool Retryable(int error) {
    return error == EINTR || error == EAGAIN;
}

}  // namespace

OutputFileOpening OutputFile::Open(const std::string& path) {
    OutputFileOpening opening;
    auto refuse = [&](const std::string& why) {
        opening.Error = "cannot write " + Quoted(path) + ": " + why;
        return std::move(opening);
    };
    if (path.empty()) return refuse("no file name was given");
    if (path.back() == '/') return refuse("it names a folder");

    OutputFile file;
    file.path_ = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return refuse("it names a folder");
        const int stream = StandardStreamOf(status);
        if (!S_ISREG(status.st_mode) || stream >= 0) {
            // A device or a pipe has no file to put in its place, and a file
            // that is this program's own output (--csv /dev/stdout > out.csv)
            // must not be swapped under it: both are written in place, the
            // program's own output through its own descriptor, so that the
            // two share one position in the file.
            file.fd_ = stream >= 0 ? ::fcntl(stream, F_DUPFD_CLOEXEC, 0)
                                   : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (file.fd_ < 0) return refuse(std::strerror(errno));
            file.inPlace_ = true;
            opening.File.emplace(std::move(file));
            return opening;
        }
        // Replacing a file this user may not write would bypass its permissions.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return refuse(std::strerror(errno));
        file.old_ = status;
    } else if (errno != ENOENT) {
        return refuse(std::strerror(errno));
    }
    // The file to replace, or to make where a dangling link points.
    const std::optional<std::string> destination = FollowLinks(path);
    if (!destination) return refuse(std::strerror(errno));
    struct stat followed {};
    if (file.old_ && (::stat(destination->c_str(), &followed) != 0 ||
                      followed.st_dev != file.old_->st_dev || followed.st_ino != file.old_->st_ino))
        return refuse("it is reached through a link that names no file to replace");
    file.destination_ = *destination;

    const std::string folder = FolderOf(*destination);
    file.fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // This file system has no unnamed files: a hidden named one instead.
        for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
            file.temporary_ = TemporaryName(*destination);
            file.fd_ =
                ::open(file.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file.fd_ < 0 && errno != EEXIST) break;
        }
        if (file.fd_ < 0) file.temporary_.clear();
    }
    if (file.fd_ < 0) {
        if (errno == ENOENT) return refuse("its folder does not exist");
        return refuse(std::strerror(errno));
    }
    if (file.old_) {
        // The new file keeps the old one's permissions (and, where this user
        // may set them, its owner): replacing a file should not widen access.
        // Best effort: the bytes matter more than the owner.
        [[maybe_unused]] const int owner = ::fchown(file.fd_, file.old_->st_uid, file.old_->st_gid);
        [[maybe_unused]] const int mode = ::fchmod(file.fd_, file.old_->st_mode & 07777);
    }
    file.buffer_.reserve(kBufferBytes);
    opening.File.emplace(std::move(file));
    return opening;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      destination_(std::move(other.destination_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      fd_(std::exchange(other.fd_, -1)),
      inPlace_(other.inPlace_),
      finished_(std::exchange(other.finished_, true)),
      synced_(other.synced_),
      failed_(other.failed_),
      old_(other.old_),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (!finished_) Abandon();
        path_ = std::move(other.path_);
        destination_ = std::move(other.destination_);
        temporary_ = std::exchange(other.temporary_, std::string());
        fd_ = std::exchange(other.fd_, -1);
        inPlace_ = other.inPlace_;
        finished_ = std::exchange(other.finished_, true);
        synced_ = other.synced_;
        failed_ = other.failed_;
        old_ = other.old_;
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (!finished_) Abandon();
}

bool OutputFile::Fail(std::string_view what, int error) {
    if (!failed_) {
        failed_ = true;
        error_ = std::string(what) + " " + Quoted(path_) + " failed: " + std::strerror(error);
    }
    return false;
}

bool OutputFile::FailAndAbandon(int error) {
    Fail("writing", error);
    Abandon();
    return false;
}

bool OutputFile::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            if (Retryable(errno)) continue;
            return Fail("writing", errno);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::Write(std::string_view bytes) {
    if (failed_ || fd_ < 0) return false;
    synced_ = false;
    if (buffer_.size() + bytes.size() > kBufferBytes && !Flush()) return false;
    if (bytes.size() >= kBufferBytes) {
        // Large pieces go straight through rather than through the buffer.
        buffer_.assign(bytes);
        const bool flushed = Flush();
        buffer_.shrink_to_fit();
        buffer_.reserve(kBufferBytes);
        return flushed;
    }
    buffer_.append(bytes);
    return true;
}

bool OutputFile::Sync() {
    if (finished_) return !failed_;
    if (failed_ || fd_ < 0 || !Flush()) {
        Abandon();
        return false;
    }
    // On disk before it takes the old file's place, so that a power loss
    // leaves either the old file or the whole new one. Devices and pipes may
    // not sync; what they accepted is theirs.
    if (!inPlace_ && ::fsync(fd_) != 0) return FailAndAbandon(errno);
    synced_ = true;
    return true;
}

bool OutputFile::Commit() {
    if (finished_) return !failed_;
    if (!synced_ && !Sync()) return false;
    if (inPlace_) {
        const int closed = ::close(std::exchange(fd_, -1));
        finished_ = true;
        if (closed != 0 && errno != EINTR) return Fail("writing", errno);
        return true;
    }
    if (temporary_.empty()) {
        // Give the unnamed file a hidden name beside the destination.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName(destination_);
            int linked =
                ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT)  // no /proc: by descriptor, which needs privilege
                linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            if (linked == 0) {
                temporary_ = name;
                break;
            }
            if (errno != EEXIST) return FailAndAbandon(errno);
        }
        if (temporary_.empty()) return FailAndAbandon(EEXIST);
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return FailAndAbandon(errno);
    temporary_.clear();
    finished_ = true;
    const int closed = ::close(std::exchange(fd_, -1));
    // The rename itself on disk. A folder that cannot be synced (some file
    // systems refuse) still holds the new file; there is nothing to undo.
    const int folder = ::open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (closed != 0 && errno != EINTR) return Fail("writing", errno);
    return true;
}

void OutputFile::Abandon() {
    if (finished_) return;
    Close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_.clear();
    finished_ = true;  // nothing more to do on destruction
    if (!failed_) {
        failed_ = true;
        error_ = "writing " + Quoted(path_) + " was abandoned";
    }
}

void OutputFile::Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool SameFile(const std::string& first, const std::string& second) {
    const std::optional<std::string> a = FollowLinks(first);
    const std::optional<std::string> b = FollowLinks(second);
    if (!a || !b) return false;
    struct stat statusA {
    }, statusB{};
    if (::stat(a->c_str(), &statusA) == 0 && ::stat(b->c_str(), &statusB) == 0)
        return statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;
    // Not both there yet: the same folder and the same name.
    auto resolved = [](const std::string& path) {
        std::error_code error;
        const fs::path folder = fs::weakly_canonical(fs::absolute(FolderOf(path), error), error);
        return (folder / fs::path(path).filename()).lexically_normal();
    };
    return resolved(*a) == resolved(*b);
}

}  // namespace platform
