// Output files that appear whole or not at all: the bytes go to a temporary
// file beside the destination, which takes the destination's place only when
// everything was written and is on disk. A refused, failed or killed writer
// leaves the old file exactly as it was. Plain C++ on POSIX, no window system.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct OutputFileOpening;

class OutputFile {
  public:
    // Checks that `path` can be written and makes the temporary file; nothing
    // at `path` changes until Commit. A link is followed, so the file it names
    // is replaced and the link stays. A device or a pipe (a terminal,
    // /dev/null, a FIFO) cannot be replaced, nor a file that is this program's
    // own standard output or error (/dev/stdout): they are written in place.
    static OutputFileOpening Open(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // abandons what was not committed

    // Appends the bytes. Writes are buffered, so a failure may show at a later
    // Write or at Commit; once one has failed, every later call fails too.
    bool Write(std::string_view bytes);
    // Writes what is buffered and syncs the file to disk, leaving Commit only
    // the rename: a program writing several files syncs them all before it
    // commits any, so that a full disk leaves every old file in place. False
    // (and the file abandoned) when a step failed.
    bool Sync();
    // Syncs the file when that is not done yet and puts it in the destination's
    // place, with the old file's permissions. False when any step failed; the
    // destination then keeps its old contents.
    bool Commit();
    // Drops what was written; the destination keeps its old contents.
    void Abandon();

    const std::string& Path() const { return path_; }  // as given to Open
    // Why the last call failed, for the user: names the file and the system's reason.
    const std::string& Error() const { return error_; }
    bool Failed() const { return failed_; }

  private:
    OutputFile() = default;
    bool Flush();
    bool Fail(std::string_view what, int error);
    bool FailAndAbandon(int error);
    void Close();

    std::string path_;         // as given
    std::string destination_;  // the file replaced on Commit, links followed
    std::string temporary_;    // a named temporary file; empty while it has no name
    int fd_ = -1;
    bool inPlace_ = false;   // a device or pipe, written directly
    bool finished_ = false;  // committed or abandoned
    bool synced_ = false;
    bool failed_ = false;
    std::optional<struct stat> old_;  // the destination as it was, when it existed
    std::string buffer_;
    std::string error_;
};

struct OutputFileOpening {
    std::optional<OutputFile> File;  // empty when the file cannot be written
    std::string Error;               // then why, naming the file
};

// True when both paths name one file once ".", "..", links and hard links are
// resolved, whether or not the file exists yet.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace platform
