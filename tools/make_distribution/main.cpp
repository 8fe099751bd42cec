/*
 * Command-line front end that turns flags into make_distribution::Options and hands them to
 * write_distribution, which builds the distribution folder. Arguments are read left to right:
 * --help or -h prints usage and exits 0, --articles stands alone, and every other flag takes the
 * next argument as its value. The required flags and the --files/--from exclusion are checked only
 * after the whole line is read, before any writing starts. Exit codes are 0 for success or help, 2
 * for any usage error and 1 when writing fails.
 */
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/make_distribution/distribution_writer.hpp"

namespace {

constexpr std::string_view usage =
    "usage: launcher-make-distribution --key-file K --out DIR [--version V]\n"
    "           [--files N --size BYTES | --from SRC_DIR] [--updates M] [--seed S] [--articles]\n"
    "Writes DIR/version.fb and DIR/listfile.bf (encrypted with the 32-byte key in K),\n"
    "DIR/game-files/..., DIR/updates/... and, with --articles, DIR/articles.bf.\n"
    "Generated files are BYTES long each (default 262144) with content fixed by S.\n";

// Accepts only a complete unsigned decimal: in "12x" parsing stops at 'x', so rest differs from
// end. A leading sign, an empty text or a value too large for 64 bits makes from_chars report an
// error.
bool parse_count(std::string_view text, std::uint64_t &value) {
    const auto *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && rest == end && !text.empty();
}

// Prints the reason and then the full usage text, using %.*s because a string_view need not end in
// a null byte; returns 2, the tool's usage-error exit code.
int usage_error(std::string_view why) {
    std::fprintf(stderr, "launcher-make-distribution: %.*s\n%.*s", static_cast<int>(why.size()),
                 why.data(), static_cast<int>(usage.size()), usage.data());
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    make_distribution::Options options;
    bool have_key = false;
    bool have_out = false;
    bool have_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
        if (flag == "--articles") {
            options.articles = true;
            continue;
        }
        // Reached only by flags that need a value: when such a flag is the last argument, there is
        // nothing left to take.
        if (i + 1 >= argc) {
            return usage_error(std::string(flag) + " needs a value");
        }
        const std::string_view value = argv[++i];
        if (flag == "--key-file") {
            options.key_file = value;
            have_key = true;
        } else if (flag == "--out") {
            options.out_dir = value;
            have_out = true;
        } else if (flag == "--version") {
            options.version = value;
        } else if (flag == "--from") {
            options.from_dir = std::filesystem::path(value);
        } else if (flag == "--files") {
            have_files = true;
            if (!parse_count(value, options.file_count)) {
                return usage_error("--files needs a whole number");
            }
        } else if (flag == "--size") {
            if (!parse_count(value, options.file_size)) {
                return usage_error("--size needs a whole number of bytes");
            }
        } else if (flag == "--updates") {
            if (!parse_count(value, options.update_count)) {
                return usage_error("--updates needs a whole number");
            }
        } else if (flag == "--seed") {
            if (!parse_count(value, options.seed)) {
                return usage_error("--seed needs a whole number");
            }
        } else {
            return usage_error("unknown option " + std::string(flag));
        }
    }
    if (!have_key || !have_out) {
        return usage_error("--key-file and --out are required");
    }
    // from_dir is set only by --from, so its presence tells which source was chosen.
    if (have_files && options.from_dir) {
        return usage_error("--files and --from exclude each other");
    }
    const auto summary = make_distribution::write_distribution(options);
    if (!summary) {
        std::fprintf(stderr, "launcher-make-distribution: %s\n", summary.error().c_str());
        return 1;
    }
    std::printf("%llu game files, %llu updates, %llu bytes in %s\n",
                static_cast<unsigned long long>(summary->game_files),
                static_cast<unsigned long long>(summary->updates),
                static_cast<unsigned long long>(summary->total_bytes),
                options.out_dir.string().c_str());
    return 0;
}
