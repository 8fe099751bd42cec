#pragma once

#include <string>

// Who the program is: the identity that the window's context carries and that the headless tool
// answers with, without the window's assets.
namespace shell {

struct PackageDetails {
    std::string name;
    unsigned major = 0, minor = 0, patch = 0;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageDetails package;
};

Identity product_identity();

// What the framework's application-information operations answer.
struct ApplicationInfo {
    std::string name;
    std::string version;
    std::string identifier;
    std::string framework_version;
};

// From the package details and the identifier; the framework's version is the build's own.
ApplicationInfo application_info(const PackageDetails &package, const std::string &identifier);

} // namespace shell
