// The peer of the download benchmark: libcurl on one reused connection, each file written as it
// arrives and synced before the next one starts.
//   launcher-download-peer LIST_FILE [LIMIT_BYTES_PER_SEC]
// LIST_FILE: one "URL<TAB>local path" a line. A limit is applied per transfer, as curl does.
#include <cstdio>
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
    if (argc < 2) {
        std::fputs("usage: launcher-download-peer LIST_FILE [LIMIT_BYTES_PER_SEC]\n", stderr);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_chunk);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (argc > 2)
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
                         static_cast<curl_off_t>(std::stoll(argv[2])));

    std::ifstream list(argv[1]);
    std::string line;
    int status = 0;
    while (std::getline(list, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string url = line.substr(0, tab);
        const std::filesystem::path path = line.substr(tab + 1);
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            fmt::print(stderr, "cannot create {}\n", path.string());
            status = 1;
            break;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void *>(&fd));
        const CURLcode code = curl_easy_perform(curl);
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (code != CURLE_OK || !synced) {
            fmt::print(stderr, "{}: {}\n", url, curl_easy_strerror(code));
            status = 1;
            break;
        }
    }
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return status;
}
