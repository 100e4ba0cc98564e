// Whole-or-nothing output files on Linux: an unnamed file (O_TMPFILE) in the
// destination's folder, linked and renamed over the destination on commit, so
// that even a kill -9 leaves nothing behind; a named hidden file where the
// file system has no unnamed ones, removed again when a signal ends the program.
#include "platform/outputfile/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links
// Temporary names are ".tamrix-" and 12 letters or digits and ".tmp" (or
// ".old" for a kept old file): a fixed length, so that a destination whose
// name is already as long as the folder allows still has room beside it.
constexpr std::size_t kTemporaryNameLength = 24;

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

// A name for a temporary file in the destination's folder that no other
// writer is likely to pick at the same moment.
std::string TemporaryName(const char* ending = ".tmp") {
    static std::atomic<unsigned> counter{0};
    std::uint64_t mix =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^
        (static_cast<std::uint64_t>(counter++) * 0x9E3779B97F4A7C15ull);
    // SplitMix64's finaliser spreads the clock's and counter's bits over all twelve letters.
    mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ull;
    mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBull;
    mix ^= mix >> 31;
    std::string name = ".tamrix-";
    for (int i = 0; i < 12; ++i, mix /= 36)
        name += "0123456789abcdefghijklmnopqrstuvwxyz"[mix % 36];
    return name + ending;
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

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (Retryable(errno)) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Named temporary files that a signal must not leave behind: fixed slots a
// handler can read without locks or allocation.
struct CleanupSlot {
    std::atomic<int> Folder{-1};
    char Name[kTemporaryNameLength + 1] = {};
};
constexpr int kCleanupSlots = 64;
CleanupSlot cleanupSlots[kCleanupSlots];
std::atomic<bool> slotTaken[kCleanupSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaryFiles(int signal) {
    for (CleanupSlot& slot : cleanupSlots) {
        const int folder = slot.Folder.load(std::memory_order_acquire);
        if (folder >= 0) ::unlinkat(folder, slot.Name, 0);
    }
    // SA_RESETHAND put the default action back: the signal, pending until
    // this handler returns, then ends the program as it would have.
    ::raise(signal);
}

// The handler goes only where the program left a signal's default action:
// an ignored SIGHUP (nohup) stays ignored, and a program's own handler stays.
void InstallCleanup() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal : kCleanupSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = RemoveTemporaryFiles;
            cleanup.sa_flags = SA_RESETHAND;
            sigemptyset(&cleanup.sa_mask);
            for (int other : kCleanupSignals) sigaddset(&cleanup.sa_mask, other);
            ::sigaction(signal, &cleanup, nullptr);
        }
    });
}

int RememberTemporary(int folder, const std::string& name) {
    InstallCleanup();
    for (int slot = 0; slot < kCleanupSlots; ++slot) {
        bool free = false;
        if (!slotTaken[slot].compare_exchange_strong(free, true)) continue;
        std::memcpy(cleanupSlots[slot].Name, name.c_str(), name.size() + 1);
        cleanupSlots[slot].Folder.store(folder, std::memory_order_release);
        return slot;
    }
    return -1;  // more named files at once than slots: the rest are not cleaned on a signal
}

void ForgetSlot(int slot) {
    if (slot < 0) return;
    cleanupSlots[slot].Folder.store(-1, std::memory_order_release);
    slotTaken[slot].store(false);
}

// SIGINT, SIGTERM and SIGHUP held back in this thread for the object's life,
// so that a file is made and remembered, or several renamed or put back, as
// one step; a signal that came meanwhile is delivered at the end.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kCleanupSignals) sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

// Why a new file cannot be made in the folder, for the user.
std::string FolderRefusal(const std::string& folder, int error, bool replacing) {
    if (error == EACCES || error == EPERM)
        return "its folder " + Quoted(folder) + " does not let this user make a file in it (" +
               std::strerror(error) + ")" +
               (replacing ? "; the new contents are written to a new file beside the old one, "
                            "which then takes its place, so that the file is never half written"
                          : "");
    if (error == EROFS) return "its folder " + Quoted(folder) + " is on a read-only file system";
    if (error == ENOENT) return "its folder does not exist";
    return std::strerror(error);
}

// The standard streams' buffers written out; false when they could not be.
bool FlushStandardStreams(int stream) {
    if (stream == STDERR_FILENO) {
        std::clog.flush();
        std::cerr.flush();
        return std::fflush(stderr) == 0;
    }
    const bool cpp = static_cast<bool>(std::cout.flush());
    return std::fflush(stdout) == 0 && cpp;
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
        if (stream >= 0) {
            // The program's own output (--csv /dev/stdout > out.csv) must not
            // be swapped under it, nor fed by two buffers at once: the bytes
            // wait in a file of their own and follow the program's lines at
            // Commit, through the program's own descriptor.
            file.stream_ = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
            std::FILE* spool = std::tmpfile();
            if (spool) {
                file.fd_ = ::fcntl(::fileno(spool), F_DUPFD_CLOEXEC, 0);
                std::fclose(spool);
            }
            if (file.stream_ < 0 || file.fd_ < 0) return refuse(std::strerror(errno));
            file.inPlace_ = true;
            file.buffer_.reserve(kBufferBytes);
            opening.File.emplace(std::move(file));
            return opening;
        }
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe has no file to put in its place.
            file.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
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
    file.name_ = fs::path(*destination).filename().string();

    // Every later step names its file relative to the folder, so that the
    // folder's path, however long, is read once.
    const std::string folder = FolderOf(*destination);
    file.folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.folder_ < 0 && (errno == EINVAL || errno == EOPNOTSUPP))  // a system without O_PATH
        file.folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.folder_ < 0) {
        if (errno == ENOENT) return refuse("its folder does not exist");
        return refuse(std::strerror(errno));
    }
    const long longestName = ::fpathconf(file.folder_, _PC_NAME_MAX);
    if (longestName > 0 && static_cast<std::size_t>(longestName) < kTemporaryNameLength)
        return refuse("its folder's file system takes names of at most " +
                      std::to_string(longestName) + " bytes, too few for the temporary file of " +
                      std::to_string(kTemporaryNameLength) +
                      " that the new contents are written to first");
    file.fd_ = ::openat(file.folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // This file system has no unnamed files: a hidden named one instead,
        // made and remembered for the signal handler as one step.
        const SignalsHeld held;
        for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
            file.temporary_ = TemporaryName();
            file.fd_ = ::openat(file.folder_, file.temporary_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file.fd_ < 0 && errno != EEXIST) break;
        }
        if (file.fd_ < 0)
            file.temporary_.clear();
        else
            file.cleanupSlot_ = RememberTemporary(file.folder_, file.temporary_);
    }
    if (file.fd_ < 0) return refuse(FolderRefusal(folder, errno, file.old_.has_value()));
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

OutputFile::OutputFile(OutputFile&& other) noexcept {
    finished_ = true;  // nothing of its own to abandon
    *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (!finished_) Abandon();
        path_ = std::move(other.path_);
        destination_ = std::move(other.destination_);
        name_ = std::move(other.name_);
        temporary_ = std::exchange(other.temporary_, std::string());
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::exchange(other.folder_, -1);
        stream_ = std::exchange(other.stream_, -1);
        cleanupSlot_ = std::exchange(other.cleanupSlot_, -1);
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
    Close();
}

bool OutputFile::Fail(std::string_view what, int error) {
    if (!failed_) {
        failed_ = true;
        error_ = std::string(what) + " " + Quoted(path_) + " failed: " + std::strerror(error);
    }
    return false;
}

bool OutputFile::FailAndAbandon(std::string_view what, int error) {
    Fail(what, error);
    Abandon();
    return false;
}

bool OutputFile::Flush() {
    if (!WriteAll(fd_, buffer_.data(), buffer_.size())) return Fail("writing", errno);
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
    if (synced_) return true;
    if (failed_ || fd_ < 0 || !Flush()) {
        Abandon();
        return false;
    }
    // On disk before it takes the old file's place, so that a power loss
    // leaves either the old file or the whole new one. Devices and pipes may
    // not sync; what they accepted is theirs.
    if (!inPlace_ && ::fsync(fd_) != 0) return FailAndAbandon("writing", errno);
    synced_ = true;
    return true;
}

bool OutputFile::Commit() {
    if (finished_) return !failed_;
    if (!synced_ && !Sync()) return false;
    if (inPlace_) return CommitInPlace();
    return CommitFiles({{"", this}}, false).empty();
}

// A device or pipe is closed; the program's own output gets the held bytes
// after whatever its streams still buffer.
bool OutputFile::CommitInPlace() {
    finished_ = true;
    if (stream_ >= 0) {
        const bool flushed = FlushStandardStreams(stream_);
        char bytes[65536];
        off_t at = 0;
        for (ssize_t got; flushed && (got = ::pread(fd_, bytes, sizeof bytes, at)) != 0;
             at += got) {
            if (got < 0 && Retryable(errno)) {
                got = 0;
                continue;
            }
            if (got < 0) return Fail("reading the bytes held for", errno);
            if (!WriteAll(stream_, bytes, static_cast<std::size_t>(got)))
                return Fail("writing", errno);
        }
        if (!flushed) return Fail("writing", errno != 0 ? errno : EIO);
        Close();
        return true;
    }
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0 && errno != EINTR) return Fail("writing", errno);
    return true;
}

// The unnamed file gets a hidden name beside the destination, ready for the rename.
bool OutputFile::NameTemporary() {
    if (!temporary_.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName();
        int linked = ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)  // no /proc: by descriptor, which needs privilege
            linked = ::linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            temporary_ = name;
            return true;
        }
        if (errno != EEXIST) return FailAndAbandon("writing", errno);
    }
    return FailAndAbandon("writing", EEXIST);
}

// The temporary file has become the destination (or is gone): nothing to remove.
void OutputFile::ForgetTemporary() {
    ForgetSlot(std::exchange(cleanupSlot_, -1));
    temporary_.clear();
}

void OutputFile::Abandon() {
    if (finished_) return;
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    ForgetTemporary();
    Close();
    buffer_.clear();
    finished_ = true;  // nothing more to do on destruction
    if (!failed_) {
        failed_ = true;
        error_ = "writing " + Quoted(path_) + " was abandoned";
    }
}

void OutputFile::Close() {
    for (int* fd : {&fd_, &folder_, &stream_})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
}

namespace {

// One file's part in a commit of several: the old file kept under a second
// name until every new one is in place.
struct Replacement {
    OutputFile* File = nullptr;
    std::string Label;
    std::string Kept;  // the old file's second name, while there is one
    bool Renamed = false;
};

// A second name for the old file, or a copy of it where the file system has
// no hard links; false when neither could be made.
bool KeepOldFile(int folder, const std::string& name, std::string& kept, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        kept = TemporaryName(".old");
        if (::linkat(folder, name.c_str(), folder, kept.c_str(), 0) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) break;
        const int from = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        const int to = from < 0 || ::fstat(from, &status) != 0
                           ? -1
                           : ::openat(folder, kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                      status.st_mode & 07777);
        bool copied = to >= 0;
        char bytes[65536];
        for (ssize_t got; copied && (got = ::read(from, bytes, sizeof bytes)) != 0;)
            copied =
                got > 0 ? WriteAll(to, bytes, static_cast<std::size_t>(got)) : Retryable(errno);
        copied = copied && ::fsync(to) == 0;
        error = errno;
        if (from >= 0) ::close(from);
        if (to >= 0) ::close(to);
        if (copied) return true;
        if (to >= 0) ::unlinkat(folder, kept.c_str(), 0);
        kept.clear();
        return false;
    }
    error = errno;
    kept.clear();
    return false;
}

std::string Reason(const std::string& label, const std::string& error) {
    return label.empty() ? error : label + ": " + error;
}

}  // namespace

std::string CommitTogether(const std::vector<std::pair<std::string, OutputFile*>>& files) {
    return OutputFile::CommitFiles(files, true);
}

std::string OutputFile::CommitFiles(const std::vector<std::pair<std::string, OutputFile*>>& files,
                                    bool flushStandardOutput) {
    auto abandonAll = [&] {
        for (const auto& entry : files) entry.second->Abandon();
    };
    auto failure = [&](const std::string& label, OutputFile& file) {
        const std::string why = Reason(label, file.Error());
        abandonAll();
        return why;
    };
    // Every byte out and on disk first: a full disk fails here, with nothing replaced.
    for (const auto& [label, file] : files)
        if (!file->Sync()) return failure(label, *file);
    if (flushStandardOutput && !FlushStandardStreams(STDOUT_FILENO)) {
        const int error = errno != 0 ? errno : EIO;
        abandonAll();
        return std::string("writing standard output failed: ") + std::strerror(error);
    }
    // What cannot be undone goes first: bytes sent to a device or a pipe.
    std::vector<Replacement> replacements;
    for (const auto& [label, file] : files) {
        if (file->finished_) continue;  // committed before, alone
        if (!file->inPlace_) {
            replacements.push_back({file, label, {}, false});
            continue;
        }
        if (!file->CommitInPlace()) return failure(label, *file);
    }
    const SignalsHeld held;
    for (Replacement& r : replacements)
        if (!r.File->NameTemporary()) return failure(r.Label, *r.File);
    auto forgetKept = [&] {
        for (Replacement& r : replacements)
            if (!r.Kept.empty()) ::unlinkat(r.File->folder_, r.Kept.c_str(), 0);
    };
    if (replacements.size() > 1) {
        for (Replacement& r : replacements) {
            struct stat status {};
            if (::fstatat(r.File->folder_, r.File->name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                !S_ISREG(status.st_mode))
                continue;  // nothing to keep; a folder there now fails the rename below
            int error = 0;
            if (!KeepOldFile(r.File->folder_, r.File->name_, r.Kept, error)) {
                r.File->Fail("keeping the old contents of", error);
                forgetKept();
                return failure(r.Label, *r.File);
            }
        }
    }
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        OutputFile& file = *replacements[i].File;
        if (::renameat(file.folder_, file.temporary_.c_str(), file.folder_, file.name_.c_str()) ==
            0) {
            file.ForgetTemporary();
            replacements[i].Renamed = true;
            continue;
        }
        // Put back what was replaced, latest first, so every old file is as it was.
        file.Fail("putting the new file in the place of", errno);
        std::string why = Reason(replacements[i].Label, file.Error());
        for (std::size_t j = i; j-- > 0;) {
            Replacement& done = replacements[j];
            OutputFile& back = *done.File;
            const bool restored = done.Kept.empty()
                                      ? ::unlinkat(back.folder_, back.name_.c_str(), 0) == 0
                                      : ::renameat(back.folder_, done.Kept.c_str(), back.folder_,
                                                   back.name_.c_str()) == 0;
            if (restored) {
                done.Kept.clear();
                back.error_ = "writing " + Quoted(back.path_) + " was undone";
                continue;
            }
            why += "\n" + Reason(done.Label, "putting the old " + Quoted(back.path_) +
                                                 " back failed: " + std::strerror(errno));
            if (!done.Kept.empty()) {
                why += "; its old contents are in " +
                       Quoted(FolderOf(back.destination_) + "/" + done.Kept);
                done.Kept.clear();  // kept for the user
            }
        }
        forgetKept();
        for (Replacement& r : replacements) {
            r.File->failed_ = true;
            r.File->finished_ = false;  // so that Abandon closes it
            r.File->Abandon();
        }
        return why;
    }
    forgetKept();
    for (Replacement& r : replacements) {
        OutputFile& file = *r.File;
        file.finished_ = true;
        const int closed = ::close(std::exchange(file.fd_, -1));
        // The rename itself on disk. A folder that cannot be synced (some
        // file systems refuse) still holds the new file; there is nothing to undo.
        const int folder = ::openat(file.folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        file.Close();
        if (closed != 0 && errno != EINTR) {
            file.Fail("writing", errno);
            return Reason(r.Label, file.Error());
        }
    }
    return {};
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
