/*
 * Builds the program's fixed identity, and derives the application-information answer from package
 * details by joining the three version numbers into dotted text.
 */
#include "shell/identity.hpp"

#include <fmt/format.h>

namespace shell {

Identity product_identity() {
    return Identity{
        .product_name = "launcher",
        .version = "0.1.0",
        .identifier = "com.vantel.launcher",
        .package =
            PackageDetails{
                .name = "launcher",
                .major = 0,
                .minor = 1,
                .patch = 0,
                .authors = "you",
                .description = "Keeps the Quarn game client up to date and starts it.",
                .package_name = "launcher",
            },
    };
}

ApplicationInfo application_info(const PackageDetails &package, const std::string &identifier) {
    // The version is rebuilt from the numbers, so major 0, minor 1, patch 0 gives "0.1.0"; the
    // framework version comes from the build's macro, not from the package.
    return ApplicationInfo{
        .name = package.name,
        .version = fmt::format("{}.{}.{}", package.major, package.minor, package.patch),
        .identifier = identifier,
        .framework_version = LAUNCHER_FRAMEWORK_VERSION,
    };
}

} // namespace shell
