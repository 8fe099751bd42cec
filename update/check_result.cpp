#include "update/check_result.hpp"

#include "support/json_write.hpp"

namespace update {

void write_file_to_download(std::string &out, const FileToDownload &file) {
    namespace json = support::json;
    out += '{';
    json::write_key(out, "path", true);
    json::write_string(out, file.path);
    json::write_key(out, "source", false);
    json::write_string(out, file.source);
    json::write_key(out, "size", false);
    json::write_u64(out, file.size);
    out += '}';
}

std::string write_check_result(const UpdateCheckResult &result) {
    namespace json = support::json;
    std::string out = "{";
    json::write_key(out, "upToDate", true);
    json::write_bool(out, result.up_to_date);
    json::write_key(out, "filesNeedingUpdate", false);
    json::write_u64(out, result.files_needing_update);
    json::write_key(out, "filesToDownload", false);
    out += '[';
    bool first = true;
    for (const auto &file : result.files_to_download) {
        if (!first)
            out += ',';
        first = false;
        write_file_to_download(out, file);
    }
    out += "]}";
    return out;
}

} // namespace update
