#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <fstream>

#include "platform/paths/Paths.h"

namespace testing_support {

TempFolder::TempFolder() { dir_.setAutoRemove(true); }

std::filesystem::path TempFolder::host() const { return dir_.path().toStdString(); }

std::string TempFolder::program() const { return platform::ToProgramPath(host()); }

std::filesystem::path TempFolder::write(const std::string& relative, const std::string& bytes) {
    std::filesystem::path path = host() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

PrivateRegistry::PrivateRegistry() : store_(folder_.host() / "registry.sqlite3") {
    if (const char* old = std::getenv("TAMRIX_REGISTRY")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("TAMRIX_REGISTRY", store_.c_str(), 1);
}

PrivateRegistry::~PrivateRegistry() {
    if (hadPrevious_) {
        setenv("TAMRIX_REGISTRY", previous_.c_str(), 1);
    } else {
        unsetenv("TAMRIX_REGISTRY");
    }
}

}  // namespace testing_support
