#pragma once

namespace testing_support {

// True when the tests run under Wine, whose behaviour differs from Windows in places; a test that
// meets such a place says so when it skips.
bool running_under_wine();

} // namespace testing_support
