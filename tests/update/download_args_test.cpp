/*
 * These tests check how a call's JSON arguments are read into DownloadUpdatesArgs and
 * RepairCheckArgs. Both forms are accepted: an object keyed by field name, or an array read by
 * position. The optional speed limit may be missing or null. On a refusal, the reader returns one
 * message naming the first problem it met, and the tests fix the exact wording. Unknown keys are
 * passed over, key names must match case exactly, and strings and sizes pass through unchanged.
 */
#include "update/download_args.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// One refusal case: the JSON text of the arguments and the exact message expected back. Both
// refusal tables share it.
struct ErrorCase {
    const char *name;
    const char *args; // JSON text, read as the bridge reads a call
    const char *message;
};

// Which error wins follows the order in which the parsed object holds its keys. nlohmann::json
// keeps object keys sorted by bytes, so "filesToDownload" is checked before "speedLimitMbps", and
// "path" before "size", whatever order the text gives them in. A missing field is reported only
// after the present fields have been checked.
TEST(DownloadArgs, DownloadUpdatesRefusals) {
    const ErrorCase cases[] = {
        {"string args", R"("files")",
         "invalid type: string \"files\", expected struct DownloadUpdatesArgs"},
        {"null args", "null", "invalid type: null, expected struct DownloadUpdatesArgs"},
        {"list as object", R"({"filesToDownload":{}})", "invalid type: map, expected a sequence"},
        {"missing list", R"({"speedLimitMbps":1})", "missing field `filesToDownload`"},
        {"unfit limit before missing list", R"({"speedLimitMbps":"fast"})",
         "invalid type: string \"fast\", expected f64"},
        {"limit as boolean", R"({"filesToDownload":[],"speedLimitMbps":true})",
         "invalid type: boolean `true`, expected f64"},
        {"list reported before limit", R"({"speedLimitMbps":"x","filesToDownload":5})",
         "invalid type: integer `5`, expected a sequence"},
        {"element neither object nor array", R"({"filesToDownload":["a"]})",
         "invalid type: string \"a\", expected struct FileToDownload"},
        {"empty array form", "[]",
         "invalid length 0, expected struct DownloadUpdatesArgs with 2 elements"},
        {"array form too long", "[[],1,2]", "invalid length 3, expected fewer elements in array"},
        {"array form unfit limit first", "[[],\"x\",2]",
         "invalid type: string \"x\", expected f64"},
        {"size with zero fraction", R"({"filesToDownload":[{"path":"a","source":"s","size":1.0}]})",
         "invalid type: floating point `1.0`, expected u64"},
        {"size with exponent", R"({"filesToDownload":[{"path":"a","source":"s","size":1e3}]})",
         "invalid type: floating point `1000.0`, expected u64"},
        {"negative size", R"({"filesToDownload":[{"path":"a","source":"s","size":-1}]})",
         "invalid value: integer `-1`, expected u64"},
        {"size as string", R"({"filesToDownload":[{"path":"a","source":"s","size":"1"}]})",
         "invalid type: string \"1\", expected u64"},
        {"lacks source and size", R"({"filesToDownload":[{"path":"a"}]})",
         "missing field `source`"},
        {"lacks size", R"({"filesToDownload":[{"path":"a","source":"s"}]})",
         "missing field `size`"},
        {"lacks path", R"({"filesToDownload":[{"size":1,"source":"s"}]})", "missing field `path`"},
        {"path before size in byte order", R"({"filesToDownload":[{"size":-1,"path":7}]})",
         "invalid type: integer `7`, expected a string"},
        {"path as array", R"({"filesToDownload":[{"path":[],"source":"s","size":1}]})",
         "invalid type: sequence, expected a string"},
        {"first failing element wins", R"({"filesToDownload":[{"path":"a"},{"path":1}]})",
         "missing field `source`"},
        {"element array too short", R"({"filesToDownload":[["a","s"]]})",
         "invalid length 2, expected struct FileToDownload with 3 elements"},
        {"element array too long", R"({"filesToDownload":[["a","s",1,2]]})",
         "invalid length 4, expected fewer elements in array"},
        {"element array unfit source", R"({"filesToDownload":[["a",null]]})",
         "invalid type: null, expected a string"},
        {"escaped string description", R"("a\"b\\c")",
         R"(invalid type: string "a\"b\\c", expected struct DownloadUpdatesArgs)"},
        {"fraction description", R"({"filesToDownload":[["a","s",1.5]]})",
         "invalid type: floating point `1.5`, expected u64"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The args are parsed here, not by the reader. That is why the exponent case is described
        // as 1000.0: the message shows the parsed number, not the source text.
        const auto read = update::read_download_updates_args(json::parse(c.args));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.message);
    }
}

// A null limit counts the same as a missing one. Zero and negative limits are accepted as given,
// so the reader does not judge the value. An array holding only the list has no limit.
TEST(DownloadArgs, DownloadUpdatesAcceptedForms) {
    struct Case {
        const char *name;
        const char *args;
        std::optional<double> limit;
        std::size_t files;
    };
    const Case cases[] = {
        {"empty list, no limit", R"({"filesToDownload":[]})", std::nullopt, 0},
        {"null limit", R"({"filesToDownload":[],"speedLimitMbps":null})", std::nullopt, 0},
        {"zero limit", R"({"filesToDownload":[],"speedLimitMbps":0})", 0.0, 0},
        {"negative integer limit", R"({"filesToDownload":[],"speedLimitMbps":-3})", -3.0, 0},
        {"fraction limit", R"({"filesToDownload":[],"speedLimitMbps":0.5})", 0.5, 0},
        {"array of the list alone", "[[]]", std::nullopt, 0},
        {"array with limit", "[[[\"a\",\"s\",1]],2]", 2.0, 1},
        {"unknown keys skipped", R"({"FilesToDownload":1,"filesToDownload":[{"name":"x","path":"p",
            "size":3,"source":"updates","hash":"0","Size":"no"}],"extra":null})",
         std::nullopt, 1},
    };
    // In the last case, "FilesToDownload", "Size", "name" and "hash" are unknown keys and are
    // skipped. That is why the string "no" under "Size" causes no refusal.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = update::read_download_updates_args(json::parse(c.args));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->speed_limit_mbps, c.limit);
        EXPECT_EQ(read->files_to_download.size(), c.files);
    }
}

// Leading and trailing spaces, backslashes, case, an empty source and a size of UINT64_MAX must
// all reach the result unchanged.
TEST(DownloadArgs, FileFieldsArriveUnchanged) {
    const auto read = update::read_download_updates_args(json::parse(
        R"({"filesToDownload":[{"path":" Data\\enUS\\patch.MPQ ","source":"Updates","size":18446744073709551615},
             ["\\x","","0"],["b","c",0]]})"));
    // The element with a string size fails; check the good prefix separately.
    ASSERT_FALSE(read.has_value());
    // The third element, ["b","c",0], is never reached: the second element's string size is the
    // first failure, and it ends the read.
    EXPECT_EQ(read.error(), "invalid type: string \"0\", expected u64");

    // The same list without the failing tail, read to see the values of the accepted fields.
    const auto good = update::read_download_updates_args(json::parse(
        R"({"filesToDownload":[{"path":" Data\\enUS\\patch.MPQ ","source":"Updates","size":18446744073709551615},
             ["\\x","",0]]})"));
    ASSERT_TRUE(good.has_value()) << good.error();
    ASSERT_EQ(good->files_to_download.size(), 2u);
    EXPECT_EQ(good->files_to_download[0].path, " Data\\enUS\\patch.MPQ ");
    EXPECT_EQ(good->files_to_download[0].source, "Updates");
    EXPECT_EQ(good->files_to_download[0].size, UINT64_MAX);
    EXPECT_EQ(good->files_to_download[1].path, "\\x");
    EXPECT_EQ(good->files_to_download[1].source, "");
    EXPECT_EQ(good->files_to_download[1].size, 0u);
}

// The repair-check args follow the same rules: the array form must have exactly one element, and
// the key "mode" must match its case.
TEST(DownloadArgs, RepairCheckForms) {
    const ErrorCase refusals[] = {
        {"capitalised key", R"({"Mode":"full"})", "missing field `mode`"},
        {"empty array", "[]", "invalid length 0, expected struct RepairCheckArgs with 1 element"},
        {"two strings", R"(["quick","full"])",
         "invalid length 2, expected fewer elements in array"},
        {"number", "3", "invalid type: integer `3`, expected struct RepairCheckArgs"},
        {"mode not a string", R"({"mode":false})",
         "invalid type: boolean `false`, expected a string"},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        const auto read = update::read_repair_check_args(json::parse(c.args));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.message);
    }
    // Both forms are accepted. The mode is kept as given, with its spaces and case, and the
    // unknown key "x" is ignored.
    const auto array = update::read_repair_check_args(json::parse(R"(["full"])"));
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->mode, "full");
    const auto object = update::read_repair_check_args(json::parse(R"({"mode":" Full ","x":1})"));
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->mode, " Full ");
}

} // namespace
