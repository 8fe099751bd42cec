/*
 * Gives the JSON form of update-check results as field tables that pair each key with a member
 * reader and writer. write_check_result writes an UpdateCheckResult object whose filesToDownload
 * list writes each entry through write_file_to_download. read_file_to_download reads one entry
 * back through read_record with the same FileToDownload fields.
 */
#include "update/check_result.hpp"

#include "update/record_form.hpp"

namespace update {
namespace {

namespace jw = support::json;

constexpr Field<FileToDownload> file_to_download_fields[] = {
    {"path", &member::text<&FileToDownload::path>, &jw::member::text<&FileToDownload::path>},
    {"source", &member::text<&FileToDownload::source>, &jw::member::text<&FileToDownload::source>},
    {"size", &member::u64<&FileToDownload::size>,
     &jw::member::unsigned_number<&FileToDownload::size>},
};

constexpr Form<FileToDownload> file_to_download_form{
    file_to_download_fields, 3, "struct FileToDownload", "struct FileToDownload with 3 elements"};

// These entries give nullptr in the reader slot: the check result is only written here, never
// read.
constexpr jw::WrittenField<UpdateCheckResult> check_result_fields[] = {
    {"upToDate", nullptr, &jw::member::boolean<&UpdateCheckResult::up_to_date>},
    {"filesNeedingUpdate", nullptr,
     &jw::member::unsigned_number<&UpdateCheckResult::files_needing_update>},
    {"filesToDownload", nullptr,
     &jw::member::list<&UpdateCheckResult::files_to_download, &write_file_to_download>},
};

} // namespace

void write_file_to_download(std::string &out, const FileToDownload &file) {
    jw::write_object(out, file, file_to_download_fields);
}

std::string write_check_result(const UpdateCheckResult &result) {
    std::string out;
    jw::write_object(out, result, check_result_fields);
    return out;
}

support::Result<FileToDownload> read_file_to_download(const nlohmann::json &value) {
    return read_record(value, file_to_download_form);
}

} // namespace update
