// A scratch folder for a test: a new temporary folder, removed with
// everything in it when the object goes. Plain C++, for any test program.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path host() const { return path_; }  // /tmp/...
    // Writes a file below the folder (creating folders) and returns its host path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes = "x");

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
