// Private folders and registry stores for tests of the platform and above.
#include "tests/support/TestEnvironment.h"

#include <cstdlib>

#include "platform/paths/Paths.h"

namespace testing_support {

std::string TempFolder::program() const {
    return platform::ToProgramPath(host());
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
