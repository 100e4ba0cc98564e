// Private places for a test: a temporary folder (seen by the program through
// its Z:\ path) and a registry store of its own.
#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace testing_support {

// A temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    std::filesystem::path host() const;  // /tmp/...
    std::string program() const;         // Z:\tmp\...
    // Writes a file below the folder (creating folders) and returns its host path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes = "x");

private:
    QTemporaryDir dir_;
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
