// The peer of the download benchmark: libcurl on one reused connection, each file written as it
// arrives and synced before the next one starts.
//   launcher-download-peer rename|fsync LIST_FILE [LIMIT_BYTES_PER_SEC]
// rename: each file goes to a hidden temporary file beside its target, is synced and then renamed
// over the target (what the engine guarantees). fsync: written in place and synced.
// LIST_FILE: one "URL<TAB>local path" a line. A limit is applied per transfer, as curl does.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace {

std::size_t write_chunk(char *data, std::size_t size, std::size_t count, void *user) {
    const int fd = *static_cast<int *>(user);
    std::size_t left = size * count;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0)
            return 0;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return size * count;
}

} // namespace

int main(int argc, char **argv) {
    const bool usage_ok =
        argc >= 3 && (std::strcmp(argv[1], "rename") == 0 || std::strcmp(argv[1], "fsync") == 0);
    if (!usage_ok) {
        std::fputs("usage: launcher-download-peer rename|fsync LIST_FILE [LIMIT_BYTES_PER_SEC]\n",
                   stderr);
        return 2;
    }
    const bool staged = std::strcmp(argv[1], "rename") == 0;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_chunk);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (argc > 3)
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
                         static_cast<curl_off_t>(std::stoll(argv[3])));

    std::ifstream list(argv[2]);
    std::string line;
    unsigned long serial = 0;
    int status = 0;
    while (std::getline(list, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string url = line.substr(0, tab);
        const std::filesystem::path path = line.substr(tab + 1);
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::filesystem::path temporary =
            staged ? path.parent_path() /
                         fmt::format(".{}.{:016x}.part", path.filename().string(), ++serial)
                   : path;
        const int flags = staged ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC
                                 : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        int fd = ::open(temporary.c_str(), flags, 0644);
        if (fd < 0) {
            fmt::print(stderr, "cannot create {}\n", temporary.string());
            status = 1;
            break;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void *>(&fd));
        const CURLcode code = curl_easy_perform(curl);
        const bool synced = ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        const bool renamed = !staged || (code == CURLE_OK && synced && closed &&
                                         ::rename(temporary.c_str(), path.c_str()) == 0);
        if (code != CURLE_OK || !synced || !closed || !renamed) {
            fmt::print(stderr, "{}: {}\n", url,
                       code != CURLE_OK ? curl_easy_strerror(code)
                                        : "sync, close or rename failed");
            status = 1;
            break;
        }
    }
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return status;
}
