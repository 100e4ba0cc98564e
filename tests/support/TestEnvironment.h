// Private places for a test of the platform or above: a temporary folder
// (seen by the program through its Z:\ path) and a registry store of its own.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace testing_support {

// A temporary folder, removed with the object, with its Z:\ path.
class TempFolder : public ScratchFolder {
  public:
    std::string program() const;  // Z:\tmp\...
};

// Points TAMRIX_REGISTRY at a fresh store in a temporary folder for the
// object's life, and restores the previous setting afterwards.
class PrivateRegistry {
  public:
    PrivateRegistry();
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;
    std::filesystem::path storePath() const { return store_; }

  private:
    TempFolder folder_;
    std::filesystem::path store_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace testing_support
