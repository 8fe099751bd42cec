/*
 * Tests the POSIX shared-library wrapper against the system math library. It binds a symbol the
 * library has and reports one it lacks by library and symbol name. Opening a library that is not
 * there fails with an error that begins with its name.
 */
#include "platform/posix/shared_library.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, BindsWhatTheLibraryHasAndNamesWhatIsMissing) {
    auto library = platform::posix::SharedLibrary::open("libm.so.6");
    ASSERT_TRUE(library.has_value()) << library.error();

    double (*square_root)(double) = nullptr;
    library->bind(square_root, "sqrt");
    ASSERT_TRUE(library->bound());
    EXPECT_EQ(square_root(9.0), 3.0);

    void (*absent)() = nullptr;
    library->bind(absent, "launcher_no_such_function");
    const auto missing = library->bound();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "libm.so.6 lacks launcher_no_such_function");
    // A failed bind leaves the function pointer null rather than pointing anywhere.
    EXPECT_EQ(absent, nullptr);
}

TEST(SharedLibrary, ALibraryThatIsNotThereIsAnErrorThatNamesIt) {
    const auto library = platform::posix::SharedLibrary::open("liblauncher-absent.so.9");
    ASSERT_FALSE(library.has_value());
    // Only the prefix is fixed; the text after the colon is not checked.
    EXPECT_TRUE(library.error().starts_with("liblauncher-absent.so.9 could not be loaded: "))
        << library.error();
}

} // namespace
