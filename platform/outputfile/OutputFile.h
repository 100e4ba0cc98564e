// Output files that appear whole or not at all: the bytes go to a temporary
// file beside the destination, which takes the destination's place only when
// everything was written and is on disk. A refused, failed or killed writer
// leaves the old file exactly as it was. Plain C++ on POSIX, no window system.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct OutputFileOpening;

class OutputFile {
  public:
    // Checks that `path` can be written and makes the temporary file; nothing
    // at `path` changes until Commit. A link is followed, so the file it names
    // is replaced and the link stays. A device or a pipe (a terminal,
    // /dev/null, a FIFO) cannot be replaced: it is written in place as the
    // bytes come. A file that is this program's own standard output or error
    // (/dev/stdout) is not replaced either: its bytes are held until Commit
    // and then written there after what the program's streams hold, so that
    // one writer at a time feeds the descriptor and no row is cut.
    // The temporary file's name has a fixed length, whatever the
    // destination's, and a folder whose file system cannot hold it is refused
    // here. Where the file system has no unnamed files, the named temporary
    // file is removed on SIGINT, SIGTERM and SIGHUP before the signal takes
    // its usual course (when the program left that course in place).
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
    friend std::string CommitTogether(
        const std::vector<std::pair<std::string, OutputFile*>>& files);
    static std::string CommitFiles(const std::vector<std::pair<std::string, OutputFile*>>& files,
                                   bool flushStandardOutput);
    OutputFile() = default;
    bool Flush();
    bool Fail(std::string_view what, int error);
    bool FailAndAbandon(std::string_view what, int error);
    void Close();
    bool CommitInPlace();
    bool NameTemporary();
    void ForgetTemporary();

    std::string path_;         // as given
    std::string destination_;  // the file replaced on Commit, links followed
    std::string name_;         // the destination's name in its folder
    std::string temporary_;    // a named temporary file in folder_; empty while it has no name
    int fd_ = -1;
    int folder_ = -1;        // the destination's folder (O_PATH), for every name in it
    int stream_ = -1;        // this program's standard output or error, when that is the file
    int cleanupSlot_ = -1;   // where a signal finds the named temporary file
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

// Commits the files as one: every file is written out and synced, the
// program's standard output flushed, the files that are written in place
// finished, and then each file put in its destination's place. When a later
// file cannot be put in place, the earlier ones get their old files back
// (hard links kept beside them for the moment; a copy where the file system
// has no hard links), so that a failure leaves every old file as it was.
// SIGINT, SIGTERM and SIGHUP wait until the renames are done or undone.
// Empty when every file was committed; otherwise the reasons, one a line,
// each after its label ("--csv: writing ... failed: ...").
std::string CommitTogether(const std::vector<std::pair<std::string, OutputFile*>>& files);

// True when both paths name one file once ".", "..", links and hard links are
// resolved, whether or not the file exists yet.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace platform
