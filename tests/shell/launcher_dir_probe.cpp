// Prints what get_install_dir answers for this executable: "ok <dir>" or "error <text>".
#include <cstdio>

#include "platform/command_line.hpp"
#include "shell/launcher_dir.hpp"

int main() {
    platform::use_binary_standard_streams();
    const auto dir = shell::get_install_dir();
    if (dir) {
        std::printf("ok %s", dir->c_str());
    } else {
        std::printf("error %s", dir.error().c_str());
    }
    return 0;
}
