/*
 * Builds a test distribution. Game files, copied from a source tree or generated from a seeded
 * pseudo-random stream, go under game-files/, and generated update files go under updates/. Each
 * file is recorded with its backslash path, size, modified time, XXH32 hex digest and upper-cased
 * extension. write_distribution reads the 32-byte key before writing anything, then writes the
 * files, then encrypts a JSON version document and a JSON list of both sets, each with a fresh IV
 * in front, as version.fb and listfile.bf, and on request writes plain sample articles. Any
 * failure returns at once and leaves what was already written.
 */
#include "tools/make_distribution/distribution_writer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "platform/aes_cbc.hpp"

namespace make_distribution {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Files are generated and copied in chunks of 1 << 20 = 1048576 bytes.
constexpr std::size_t buffer_size = 1 << 20;
// The modified stamp for every generated file, and for a copied file whose own time cannot be
// read.
constexpr std::string_view generated_modified = "2026-01-01T00:00:00Z";

// One listed file: name is the part after the last backslash, hash is the eight hex digits of its
// XXH32 digest with seed 0, and file_type is the upper-cased extension.
struct Entry {
    std::string name;
    std::string path; // backslashes, as the server lists them
    std::uint64_t size = 0;
    std::string modified;
    std::string hash;
    std::string file_type;
};

// Mixes a seed into 64 well-spread bits; it derives each file's seed from the options' seed and
// then each stream's starting state.
std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// xorshift64*: fast enough that writing gigabytes is bound by the disk, not by the generator.
class ContentStream {
public:
    // Setting the low bit keeps the state nonzero: xorshift maps 0 to 0, which would make the
    // stream all zero bytes.
    explicit ContentStream(std::uint64_t seed) : state_(splitmix(seed) | 1) {}
    // Fills whole 8-byte words, then the first bytes of one more word for the tail: 13 bytes take
    // one word and 5 bytes of the next. memcpy copies in the host's byte order, so the bytes
    // depend on it.
    void fill(char *out, std::size_t length) {
        while (length >= 8) {
            const std::uint64_t word = next();
            std::memcpy(out, &word, 8);
            out += 8;
            length -= 8;
        }
        if (length > 0) {
            const std::uint64_t word = next();
            std::memcpy(out, &word, length);
        }
    }

private:
    // One xorshift step on the state; the multiplied value is returned, while the state itself
    // stays unmultiplied.
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545f4914f6cdd1dULL;
    }
    std::uint64_t state_;
};

// Lower-case and zero-padded to eight digits: 0xabc becomes "00000abc".
std::string hex_digest(XXH32_hash_t digest) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(digest));
    return text;
}

std::string server_path_to_local(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Takes the type from the last dot on: "patch-1.MPQ" gives "MPQ" and "addon-4.lua" gives "LUA",
// while "README" or a trailing dot gives "FILE".
std::string file_type_of(const std::string &name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) {
        return "FILE";
    }
    std::string type = name.substr(dot + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return type;
}

// Creates the parent folders first, then truncates any file already at the path.
support::Result<std::ofstream> open_output(const fs::path &path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return support::fail("Failed to create directory {}: {}", path.parent_path().string(),
                             error.message());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return support::fail("Failed to create file {}: {}", path.string(), std::strerror(errno));
    }
    return out;
}

// Generates, hashes and writes each chunk in one pass, so the digest covers exactly the bytes
// written; path keeps its backslash form for the list and is converted only for the file on disk.
support::Result<Entry> write_generated_file(const fs::path &folder, std::string path,
                                            std::uint64_t size, std::uint64_t seed) {
    auto out = open_output(folder / server_path_to_local(path));
    if (!out) {
        return support::fail_text(std::move(out.error()));
    }
    ContentStream content(seed);
    XXH32_state_t *state = XXH32_createState();
    XXH32_reset(state, 0);
    std::vector<char> buffer(buffer_size);
    // For 2.5 MiB the chunks are 1 MiB, 1 MiB and 0.5 MiB; a size of 0 writes an empty file.
    for (std::uint64_t left = size; left > 0;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_size));
        content.fill(buffer.data(), chunk);
        XXH32_update(state, buffer.data(), chunk);
        out->write(buffer.data(), static_cast<std::streamsize>(chunk));
        left -= chunk;
    }
    const auto digest = XXH32_digest(state);
    XXH32_freeState(state);
    out->close();
    // Write errors stay in the stream's state, so one check after close covers every chunk and the
    // final flush.
    if (!*out) {
        return support::fail("Failed to write {}: {}", path, std::strerror(errno));
    }
    Entry entry;
    // "Data\enUS\patch-1.MPQ" gives "patch-1.MPQ"; a path without a backslash is its own name.
    entry.name = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    entry.file_type = file_type_of(entry.name);
    entry.path = std::move(path);
    entry.size = size;
    entry.modified = generated_modified;
    entry.hash = hex_digest(digest);
    return entry;
}

support::Result<Entry> copy_source_file(const fs::path &source, const fs::path &folder,
                                        std::string path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return support::fail("Failed to open {}: {}", source.string(), std::strerror(errno));
    }
    auto out = open_output(folder / server_path_to_local(path));
    if (!out) {
        return support::fail_text(std::move(out.error()));
    }
    XXH32_state_t *state = XXH32_createState();
    XXH32_reset(state, 0);
    std::vector<char> buffer(buffer_size);
    std::uint64_t size = 0;
    // The last read is short and sets failbit, but gcount still gives its bytes, so a partial
    // final chunk is hashed and counted; size ends as the number of bytes actually read.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        XXH32_update(state, buffer.data(), got);
        out->write(buffer.data(), static_cast<std::streamsize>(got));
        size += got;
    }
    const auto digest = XXH32_digest(state);
    XXH32_freeState(state);
    // badbit marks a read error; reaching the end only sets eofbit and failbit.
    if (in.bad()) {
        return support::fail("Failed to read {}", source.string());
    }
    out->close();
    if (!*out) {
        return support::fail("Failed to write {}: {}", path, std::strerror(errno));
    }
    std::error_code error;
    const auto time = fs::last_write_time(source, error);
    std::string modified(generated_modified);
    if (!error) {
        using namespace std::chrono;
        // Converted to UTC and floored to whole seconds; subtracting the day's start leaves the
        // time of day, so 90061 seconds past an epoch midnight gives one day and 01:01:01.
        const auto second = floor<seconds>(file_clock::to_sys(time));
        const auto day = floor<days>(second);
        const year_month_day date{day};
        const hh_mm_ss clock{second - day};
        modified =
            fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                        clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    }
    Entry entry;
    // The source's own file name, which is also the last part of the listed path.
    entry.name = source.filename().string();
    entry.file_type = file_type_of(entry.name);
    entry.path = std::move(path);
    entry.size = size;
    entry.modified = std::move(modified);
    entry.hash = hex_digest(digest);
    return entry;
}

// Spread over the folders a game client really has, so paths carry one or two separators.
std::string generated_game_path(std::uint64_t index) {
    // Cycles through four folders by index modulo 4, with a 1-based number: index 5 gives 5 % 4 =
    // 1 and "Data\enUS\locale-enUS-6.MPQ".
    const std::string n = std::to_string(index + 1);
    switch (index % 4) {
    case 0:
        return "Data\\common-" + n + ".MPQ";
    case 1:
        return "Data\\enUS\\locale-enUS-" + n + ".MPQ";
    case 2:
        return "Data\\enGB\\locale-enGB-" + n + ".MPQ";
    default:
        return "Interface\\AddOns\\Quarn\\addon-" + n + ".lua";
    }
}

std::string generated_update_path(std::uint64_t index) {
    return "Data\\enUS\\patch-" + std::to_string(index + 1) + ".MPQ";
}

// Copies every regular file below source_dir in sorted path order, so the list and the copies come
// out the same on each run. Each file is listed under its relative path joined with backslashes.
support::Result<std::vector<Entry>> collect_from(const fs::path &source_dir,
                                                 const fs::path &folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(source_dir, error), end;
    if (error) {
        return support::fail("Failed to read {}: {}", source_dir.string(), error.message());
    }
    for (; it != end; it.increment(error)) {
        if (error) {
            return support::fail("Failed to read {}: {}", source_dir.string(), error.message());
        }
        // An entry whose status cannot be read is skipped; the next increment resets the error
        // when it succeeds.
        if (it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Entry> entries;
    for (const auto &file : files) {
        const fs::path relative = file.lexically_relative(source_dir);
        std::string listed;
        for (const auto &part : relative) {
            const std::string text = part.string();
            // A backslash inside a name would read as a separator in the list, so such a tree is
            // refused.
            if (text.find('\\') != std::string::npos) {
                return support::fail("A file name holds a backslash: {}", file.string());
            }
            // The relative path "Data/enUS/x.MPQ" is listed as "Data\enUS\x.MPQ".
            listed += (listed.empty() ? "" : "\\") + text;
        }
        auto entry = copy_source_file(file, folder, listed);
        if (!entry) {
            return support::fail_text(std::move(entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

support::Result<std::string> read_key(const fs::path &key_file) {
    std::ifstream in(key_file, std::ios::binary);
    if (!in) {
        return support::fail("Failed to open key file {}: {}", key_file.string(),
                             std::strerror(errno));
    }
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Exactly 32 bytes, the size of an AES-256 key.
    if (key.size() != 32) {
        // The length only: the key itself is never shown.
        return support::fail("The key file must hold exactly 32 bytes, not {}", key.size());
    }
    return key;
}

support::Result<std::string> encrypt(std::string_view plaintext, const std::string &key) {
    // A fresh random IV for each document, prepended to the ciphertext, so a reader takes the
    // first block as the IV.
    auto iv = platform::random_bytes(platform::aes_block_size);
    if (!iv) {
        return support::fail("No random bytes for the IV");
    }
    auto body = platform::aes256_cbc_encrypt(plaintext, key, *iv);
    if (!body) {
        return support::fail("Encryption failed");
    }
    return *iv + *body;
}

support::Result<void> write_document(const fs::path &path, std::string_view content) {
    auto out = open_output(path);
    if (!out) {
        return support::fail_text(std::move(out.error()));
    }
    out->write(content.data(), static_cast<std::streamsize>(content.size()));
    out->close();
    if (!*out) {
        return support::fail("Failed to write {}: {}", path.string(), std::strerror(errno));
    }
    return {};
}

// ordered_json keeps the keys in the order written: name, path, size, modified, hash, fileType.
Json entry_json(const Entry &entry) {
    return Json{{"name", entry.name},         {"path", entry.path}, {"size", entry.size},
                {"modified", entry.modified}, {"hash", entry.hash}, {"fileType", entry.file_type}};
}

// Fixed sample news, written unencrypted; each article has a badge, title, link, order from 1 to 4
// and a Markdown description, and the last has an empty badge.
Json sample_articles() {
    const auto article = [](std::string badge, std::string title, std::string link,
                            std::uint32_t order, std::string description) {
        return Json{{"badge", std::move(badge)},
                    {"title", std::move(title)},
                    {"link", std::move(link)},
                    {"order", order},
                    {"description", std::move(description)}};
    };
    Json list = Json::array();
    list.push_back(
        article("Update", "Patch 1.2: The Gilded Coast", "https://quarn.example/news/patch-1-2", 1,
                "## The Gilded Coast\n\nA new zone opens along the **southern shore**.\n\n"
                "- Three new dungeons\n- Rebalanced *hunter* pets\n- Fixed the "
                "auction-house search\n\nRead the [full notes](https://quarn.example/notes)."));
    list.push_back(article("Event", "Harvest Festival this weekend",
                           "https://quarn.example/news/harvest", 2,
                           "Join us in **Elderquay** square from Friday to Sunday.\n\n"
                           "1. Collect harvest tokens\n2. Trade them for the festival mount\n\n"
                           "> Double experience for the whole weekend."));
    list.push_back(article("Maintenance", "Realm restart on Tuesday",
                           "https://quarn.example/news/maintenance", 3,
                           "The realm restarts at `06:00 UTC` for about thirty minutes."));
    list.push_back(article("", "Welcome to Quarn", "https://quarn.example/news/welcome", 4,
                           "New here? Start with the *beginner's guide* and say hello on our "
                           "community chat."));
    return Json{{"articles", std::move(list)}};
}

} // namespace

support::Result<Summary> write_distribution(const Options &options) {
    // The key is read first, so a bad key file fails before any file is written.
    auto key = read_key(options.key_file);
    if (!key) {
        return support::fail_text(std::move(key.error()));
    }
    const fs::path game_folder = options.out_dir / "game-files";
    const fs::path update_folder = options.out_dir / "updates";

    std::vector<Entry> game_files;
    // A source tree replaces the generated game files; update files are always generated.
    if (options.from_dir) {
        auto collected = collect_from(*options.from_dir, game_folder);
        if (!collected) {
            return support::fail_text(std::move(collected.error()));
        }
        game_files = std::move(*collected);
    } else {
        for (std::uint64_t i = 0; i < options.file_count; ++i) {
            // Game files get even offsets and updates odd ones, XORed into one mixed value M, so
            // no two files share a seed: game 0 gets M^0, update 0 gets M^1 and game 1 gets M^2.
            auto entry =
                write_generated_file(game_folder, generated_game_path(i), options.file_size,
                                     splitmix(options.seed) ^ (i * 2 + 0));
            if (!entry) {
                return support::fail_text(std::move(entry.error()));
            }
            game_files.push_back(std::move(*entry));
        }
    }
    std::vector<Entry> updates;
    for (std::uint64_t i = 0; i < options.update_count; ++i) {
        auto entry = write_generated_file(update_folder, generated_update_path(i),
                                          options.file_size, splitmix(options.seed) ^ (i * 2 + 1));
        if (!entry) {
            return support::fail_text(std::move(entry.error()));
        }
        updates.push_back(std::move(*entry));
    }

    Summary summary;
    Json list{{"gameFiles", Json::array()}, {"updates", Json::array()}};
    for (const auto &entry : game_files) {
        list["gameFiles"].push_back(entry_json(entry));
        // total_bytes sums both sets: three game files of 1048576 bytes and one update of that
        // size give 4194304.
        summary.total_bytes += entry.size;
    }
    for (const auto &entry : updates) {
        list["updates"].push_back(entry_json(entry));
        summary.total_bytes += entry.size;
    }
    summary.game_files = game_files.size();
    summary.updates = updates.size();

    // Both documents are encrypted before either is written, so a failed encryption leaves neither
    // behind.
    const auto version_document = encrypt(Json{{"version", options.version}}.dump(), *key);
    const auto list_document = encrypt(list.dump(), *key);
    if (!version_document || !list_document) {
        return support::fail("Encryption failed");
    }
    if (auto written = write_document(options.out_dir / "version.fb", *version_document);
        !written) {
        return support::fail_text(std::move(written.error()));
    }
    if (auto written = write_document(options.out_dir / "listfile.bf", *list_document); !written) {
        return support::fail_text(std::move(written.error()));
    }
    if (options.articles) {
        // The articles are written as JSON indented by two spaces, without encryption.
        if (auto written =
                write_document(options.out_dir / "articles.bf", sample_articles().dump(2));
            !written) {
            return support::fail_text(std::move(written.error()));
        }
    }
    return summary;
}

} // namespace make_distribution
