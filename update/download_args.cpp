#include "update/download_args.hpp"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "distribution/json_reader.hpp"

namespace update {
namespace {

using nlohmann::json;
using support::fail;
using support::Result;

tl::unexpected<std::string> invalid_type(const json &found, std::string_view expected) {
    return fail("invalid type: {}, expected {}", describe_json_value(found), expected);
}

tl::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
    return fail("invalid length {}, expected {}", length, expected);
}

tl::unexpected<std::string> missing_field(std::string_view field) {
    return fail("missing field `{}`", field);
}

Result<std::string> read_text(const json &value) {
    if (!value.is_string())
        return invalid_type(value, "a string");
    return value.get<std::string>();
}

Result<std::uint64_t> read_u64(const json &value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signed_value = value.get<std::int64_t>();
        if (signed_value < 0) {
            return fail("invalid value: {}, expected {}", describe_json_value(value), "u64");
        }
        return static_cast<std::uint64_t>(signed_value);
    }
    return invalid_type(value, "u64");
}

Result<std::optional<double>> read_optional_f64(const json &value) {
    if (value.is_null())
        return std::optional<double>{};
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float())
        return value.get<double>();
    return invalid_type(value, "f64");
}

Result<std::vector<FileToDownload>> read_file_list(const json &value) {
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<FileToDownload> files;
    files.reserve(value.size());
    for (const auto &element : value) {
        auto file = read_file_to_download(element);
        if (!file)
            return tl::make_unexpected(std::move(file.error()));
        files.push_back(std::move(*file));
    }
    return files;
}

} // namespace

std::string describe_download_updates_args() {
    return "struct DownloadUpdatesArgs";
}
std::string describe_file_to_download() {
    return "struct FileToDownload";
}
std::string describe_repair_check_args() {
    return "struct RepairCheckArgs";
}

std::string describe_json_value(const json &value) {
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer: {
        distribution::json::Number number;
        number.kind = distribution::json::Number::Kind::signed_integer;
        number.i = value.get<std::int64_t>();
        return distribution::json::describe(number);
    }
    case json::value_t::number_unsigned: {
        distribution::json::Number number;
        number.kind = distribution::json::Number::Kind::unsigned_integer;
        number.u = value.get<std::uint64_t>();
        return distribution::json::describe(number);
    }
    case json::value_t::number_float: {
        distribution::json::Number number;
        number.kind = distribution::json::Number::Kind::floating;
        number.f = value.get<double>();
        return distribution::json::describe(number);
    }
    case json::value_t::string:
        return distribution::json::describe_string(value.get_ref<const std::string &>());
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
        return "byte array";
    case json::value_t::discarded:
        break;
    }
    return "unknown value";
}

Result<FileToDownload> read_file_to_download_object(const json &value) {
    std::optional<std::string> path;
    std::optional<std::string> source;
    std::optional<std::uint64_t> size;
    // nlohmann's object is ordered by key bytes, which is the order the members are examined in.
    for (const auto &[key, member] : value.items()) {
        if (key == "path") {
            auto text = read_text(member);
            if (!text)
                return tl::make_unexpected(std::move(text.error()));
            path = std::move(*text);
        } else if (key == "size") {
            auto number = read_u64(member);
            if (!number)
                return tl::make_unexpected(std::move(number.error()));
            size = *number;
        } else if (key == "source") {
            auto text = read_text(member);
            if (!text)
                return tl::make_unexpected(std::move(text.error()));
            source = std::move(*text);
        }
    }
    if (!path)
        return missing_field("path");
    if (!source)
        return missing_field("source");
    if (!size)
        return missing_field("size");
    return FileToDownload{std::move(*path), std::move(*source), *size};
}

Result<FileToDownload> read_file_to_download_array(const json &value) {
    constexpr std::string_view too_few = "struct FileToDownload with 3 elements";
    const auto length = value.size();
    FileToDownload file;
    if (length < 1)
        return invalid_length(length, too_few);
    auto path = read_text(value[0]);
    if (!path)
        return tl::make_unexpected(std::move(path.error()));
    file.path = std::move(*path);
    if (length < 2)
        return invalid_length(length, too_few);
    auto source = read_text(value[1]);
    if (!source)
        return tl::make_unexpected(std::move(source.error()));
    file.source = std::move(*source);
    if (length < 3)
        return invalid_length(length, too_few);
    auto size = read_u64(value[2]);
    if (!size)
        return tl::make_unexpected(std::move(size.error()));
    file.size = *size;
    if (length > 3)
        return invalid_length(length, "fewer elements in array");
    return file;
}

Result<FileToDownload> read_file_to_download(const json &value) {
    if (value.is_object())
        return read_file_to_download_object(value);
    if (value.is_array())
        return read_file_to_download_array(value);
    return invalid_type(value, describe_file_to_download());
}

Result<DownloadUpdatesArgs> read_download_updates_args_object(const json &value) {
    std::optional<std::vector<FileToDownload>> files;
    std::optional<double> limit;
    for (const auto &[key, member] : value.items()) {
        if (key == "filesToDownload") {
            auto list = read_file_list(member);
            if (!list)
                return tl::make_unexpected(std::move(list.error()));
            files = std::move(*list);
        } else if (key == "speedLimitMbps") {
            auto number = read_optional_f64(member);
            if (!number)
                return tl::make_unexpected(std::move(number.error()));
            limit = *number;
        }
    }
    if (!files)
        return missing_field("filesToDownload");
    return DownloadUpdatesArgs{std::move(*files), limit};
}

Result<DownloadUpdatesArgs> read_download_updates_args_array(const json &value) {
    const auto length = value.size();
    if (length < 1)
        return invalid_length(length, "struct DownloadUpdatesArgs with 2 elements");
    auto files = read_file_list(value[0]);
    if (!files)
        return tl::make_unexpected(std::move(files.error()));
    DownloadUpdatesArgs args{std::move(*files), std::nullopt};
    if (length >= 2) {
        auto limit = read_optional_f64(value[1]);
        if (!limit)
            return tl::make_unexpected(std::move(limit.error()));
        args.speed_limit_mbps = *limit;
    }
    if (length > 2)
        return invalid_length(length, "fewer elements in array");
    return args;
}

Result<DownloadUpdatesArgs> read_download_updates_args(const json &value) {
    if (value.is_object())
        return read_download_updates_args_object(value);
    if (value.is_array())
        return read_download_updates_args_array(value);
    return invalid_type(value, describe_download_updates_args());
}

Result<RepairCheckArgs> read_repair_check_args_object(const json &value) {
    std::optional<std::string> mode;
    for (const auto &[key, member] : value.items()) {
        if (key == "mode") {
            auto text = read_text(member);
            if (!text)
                return tl::make_unexpected(std::move(text.error()));
            mode = std::move(*text);
        }
    }
    if (!mode)
        return missing_field("mode");
    return RepairCheckArgs{std::move(*mode)};
}

Result<RepairCheckArgs> read_repair_check_args_array(const json &value) {
    const auto length = value.size();
    if (length < 1)
        return invalid_length(length, "struct RepairCheckArgs with 1 element");
    auto mode = read_text(value[0]);
    if (!mode)
        return tl::make_unexpected(std::move(mode.error()));
    if (length > 1)
        return invalid_length(length, "fewer elements in array");
    return RepairCheckArgs{std::move(*mode)};
}

Result<RepairCheckArgs> read_repair_check_args(const json &value) {
    if (value.is_object())
        return read_repair_check_args_object(value);
    if (value.is_array())
        return read_repair_check_args_array(value);
    return invalid_type(value, describe_repair_check_args());
}

} // namespace update
