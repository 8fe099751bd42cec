#include "tests/support/host.hpp"

namespace testing_support {

bool running_under_wine() {
    return false;
}

} // namespace testing_support
