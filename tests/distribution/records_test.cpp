/*
 * Pins the exact refusal texts and the accepted forms of the distribution readers: the version
 * file, the file list, single file entries and articles, plus the article writer. Every refusal
 * ends in "line L column C". C counts from 1, and an empty document gives column 0. A record may
 * come as an object, with keys in any order and extra keys ignored, or as an array of its fields
 * in order. read_listed_files is run on the same inputs as read_list_distribution_result, and the
 * two must accept and refuse alike.
 */
#include "distribution/records.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace distribution;

// One expected refusal: a label for SCOPED_TRACE, the input document and the full error text it
// must produce.
struct Refusal {
    const char *name;
    std::string document;
    std::string error;
};

// Runs any reader whose result has has_value() and error() over each case. It requires failure and
// an exact match of the error text, and prints the document on a mismatch.
template <class Read> void expect_refusals(Read read, std::initializer_list<Refusal> cases) {
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        auto got = read(row.document);
        ASSERT_FALSE(got.has_value()) << row.document;
        EXPECT_EQ(got.error(), row.error) << row.document;
    }
}

// A complete, valid file entry in object form, reused inside larger documents. It is 73 characters
// long, so after the 14-character prefix {"gameFiles":[ a second value starts at column 88, as the
// comma cases expect.
const std::string entry =
    R"({"name":"a","path":"a","size":1,"modified":"m","hash":"h","fileType":"f"})";

// Builds an article whose order value is spliced in raw, so integers, floats and strings can all
// be tried. The 41-character prefix puts the value's first character at column 42.
std::string article_with_order(const std::string &order) {
    return R"({"badge":"","title":"","link":"","order":)" + order + R"(,"description":""})";
}

// Trailing text, a second document, a byte-order mark, duplicates, wrong types and broken syntax
// are all refused. For example, the object {"version":"1"} is 15 characters long, so in
// {"version":"1"} x the x sits at column 17. A missing field is reported at the closing brace,
// which is column 15 for {"Version":"1"}. A duplicate key is refused before its value is read. An
// array stands for the struct's fields in order, so [] is too short and a second element is
// trailing. Keys that would be dropped are still parsed strictly.
TEST(Readers, RefuseWithTheTextAndPlaceOfTheFault) {
    expect_refusals(
        read_version_file,
        {
            {"trailing value", R"({"version":"1"} x)", "trailing characters at line 1 column 17"},
            {"second document", R"({"version":"1"}{"version":"1"})",
             "trailing characters at line 1 column 16"},
            {"empty", "", "EOF while parsing a value at line 1 column 0"},
            {"white space only", " \n\t\r ", "EOF while parsing a value at line 2 column 3"},
            {"byte-order mark", "\xEF\xBB\xBF{\"version\":\"1\"}",
             "expected value at line 1 column 1"},
            {"duplicate", R"({"version":"1","version":"1"})",
             "duplicate field `version` at line 1 column 24"},
            {"duplicate before its value", R"({"version":"1", "version" )",
             "duplicate field `version` at line 1 column 26"},
            {"missing", R"({"Version":"1"})", "missing field `version` at line 1 column 15"},
            {"null", R"({"version":null})",
             "invalid type: null, expected a string at line 1 column 15"},
            {"number", R"({"version":1})",
             "invalid type: integer `1`, expected a string at line 1 column 12"},
            {"boolean", R"({"version":true})",
             "invalid type: boolean `true`, expected a string at line 1 column 15"},
            {"array value", R"({"version":[]})",
             "invalid type: sequence, expected a string at line 1 column 11"},
            {"object value", R"({"version":{}})",
             "invalid type: map, expected a string at line 1 column 11"},
            {"top-level string", R"("abc")",
             "invalid type: string \"abc\", expected struct VersionFile at line 1 column 5"},
            {"top-level number", "-2.5",
             "invalid type: floating point `-2.5`, expected struct VersionFile at line 1 column 4"},
            {"empty array", "[]",
             "invalid length 0, expected struct VersionFile with 1 element at line 1 column 2"},
            {"two elements", R"(["1","2"])", "trailing characters at line 1 column 6"},
            {"trailing comma in array", R"(["1",])", "trailing comma at line 1 column 6"},
            {"trailing comma in object", R"({"version":"1",})",
             "trailing comma at line 1 column 16"},
            {"unclosed object", R"({"version":"1")",
             "EOF while parsing an object at line 1 column 14"},
            {"unclosed array", R"(["1")", "EOF while parsing a list at line 1 column 4"},
            {"unclosed string", R"({"version":"1)",
             "EOF while parsing a string at line 1 column 13"},
            {"missing colon", R"({"version" "1"})", "expected `:` at line 1 column 12"},
            {"missing comma", R"({"version":"1" "x":1})",
             "expected `,` or `}` at line 1 column 16"},
            {"key not a string", R"({version:"1"})", "key must be a string at line 1 column 2"},
            {"bad escape", R"({"version":"a\qb"})", "invalid escape at line 1 column 15"},
            {"lone surrogate", R"({"version":"\ud800"})",
             "unexpected end of hex escape at line 1 column 19"},
            {"not UTF-8", "{\"version\":\"\xFF\"}",
             "invalid unicode code point at line 1 column 14"},
            {"control character", "{\"version\":\"a\tb\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column "
             "14"},
            {"bad extra value", R"({"x":[1,],"version":"v"})", "expected value at line 1 column 9"},
            {"bad literal", R"({"x":nul,"version":"v"})", "expected ident at line 1 column 9"},
            {"leading zero", R"({"x":01,"version":"v"})", "invalid number at line 1 column 7"},
        });
}

// Refusals of the file list, shared by two tests so that the record reader and the view reader are
// held to the same texts.
std::vector<Refusal> file_list_refusals() {
    const std::string third_lacks_hash =
        "{\"gameFiles\":[\n" + entry + ",\n" + entry + ",\n" +
        R"(  {"name":"a","path":"a","size":1,"modified":"m","fileType":"f"})"
        "\n],\"updates\":[]}";
    // Key matching is case-sensitive, so "filetype" does not stand in for "fileType". The array
    // form needs both members for the whole result and all six fields for an entry.
    return {
        {"third entry lacks hash", third_lacks_hash, "missing field `hash` at line 4 column 64"},
        {"empty array", "[]",
         "invalid length 0, expected struct ListDistributionResult with 2 elements at line 1 "
         "column 2"},
        {"no updates", R"({"gameFiles":[]})", "missing field `updates` at line 1 column 16"},
        {"list is an object", R"({"gameFiles":{},"updates":[]})",
         "invalid type: map, expected a sequence at line 1 column 13"},
        {"list is null", R"({"gameFiles":null,"updates":[]})",
         "invalid type: null, expected a sequence at line 1 column 17"},
        {"entry is a string", R"({"gameFiles":["x"],"updates":[]})",
         "invalid type: string \"x\", expected struct FileEntry at line 1 column 17"},
        {"key differs in case",
         R"({"gameFiles":[{"name":"a","path":"a","size":1,"modified":"m","hash":"h","filetype":"f"}],"updates":[]})",
         "missing field `fileType` at line 1 column 87"},
        {"short entry array", R"({"gameFiles":[["n","p",1]],"updates":[]})",
         "invalid length 3, expected struct FileEntry with 6 elements at line 1 column 25"},
        {"trailing comma in list", R"({"gameFiles":[)" + entry + R"(,],"updates":[]})",
         "trailing comma at line 1 column 89"},
        {"missing comma in list", R"({"gameFiles":[)" + entry + entry + R"(],"updates":[]})",
         "expected `,` or `]` at line 1 column 88"},
    };
}

TEST(Readers, TheFileListExamples) {
    for (const auto &row : file_list_refusals()) {
        SCOPED_TRACE(row.name);
        auto got = read_list_distribution_result(row.document);
        ASSERT_FALSE(got.has_value()) << row.document;
        EXPECT_EQ(got.error(), row.error) << row.document;
    }
}

// Sizes are u64 and article orders are u32, and only plain integer literals within range are
// taken.
TEST(Readers, NumbersAreTypedStrictly) {
    auto entry_with_size = [](const std::string &size) {
        return R"({"name":"a","path":"a","size":)" + size +
               R"(,"modified":"m","hash":"h","fileType":"f"})";
    };
    struct Case {
        std::string size;
        std::string error; // empty: reads
        std::uint64_t value;
    } sizes[] = {
        {"0", "", 0},
        {"18446744073709551615", "", UINT64_MAX},
        {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 32", 0},
        {"-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 32", 0},
        {"18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 50",
         0},
        {"1.5", "invalid type: floating point `1.5`, expected u64 at line 1 column 33", 0},
        {"1e2", "invalid type: floating point `100.0`, expected u64 at line 1 column 33", 0},
        {"1E400", "number out of range at line 1 column 35", 0},
        {"1.", "invalid number at line 1 column 33", 0},
        {"\"12\"", "invalid type: string \"12\", expected u64 at line 1 column 34", 0},
        {"\"a\\\"b\\\\c\\n\\u0001\"",
         "invalid type: string \"a\\\"b\\\\c\\n\\u{1}\", expected u64 at line 1 column 47", 0},
        {"\"\\u00a0\xC3\xA9\\ue000\xCC\x81\"",
         "invalid type: string \"\\u{a0}\xC3\xA9\\u{e000}\\u{301}\", expected u64 at line 1 column "
         "48",
         0},
    };
    // Any number with a fraction, an exponent or a minus zero is read as floating point and
    // refused even when its value is whole, so 1e2 reports 100.0. A u64 overflow also turns into a
    // float, while 1E400 is out of range outright. The size starts at column 31, so -1 is reported
    // at column 32, its last character.
    for (const auto &row : sizes) {
        SCOPED_TRACE(row.size);
        auto got = read_file_entry_document(entry_with_size(row.size));
        if (row.error.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->size, row.value);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), row.error);
        }
    }

    // The u32 limit itself is accepted. Unlike the u64 size, the value one past it stays an
    // integer in the refusal, and a tiny fraction is printed as 1e-7.
    auto largest = read_article_document(article_with_order("4294967295"));
    ASSERT_TRUE(largest.has_value()) << largest.error();
    EXPECT_EQ(largest->order, 4294967295u);
    expect_refusals(read_article_document,
                    {
                        {"one above u32", article_with_order("4294967296"),
                         "invalid value: integer `4294967296`, expected u32 at line 1 column 51"},
                        {"negative", article_with_order("-1"),
                         "invalid value: integer `-1`, expected u32 at line 1 column 43"},
                        {"with fraction", article_with_order("1.0"),
                         "invalid type: floating point `1.0`, expected u32 at line 1 column 44"},
                        {"digits as text", article_with_order("\"1\""),
                         "invalid type: string \"1\", expected u32 at line 1 column 44"},
                        {"small float", article_with_order("0.0000001"),
                         "invalid type: floating point `1e-7`, expected u32 at line 1 column 50"},
                    });
}

// Whitespace around the document, keys in any order and extra keys of any depth are all accepted.
// In array form an entry's fields come as name, path, size, modified, hash, fileType, as the
// update shows.
TEST(Readers, ReadBothFormsAndDropExtraKeys) {
    auto list = read_list_distribution_result(
        " \r\n\t{\"updates\":[[\"n\",\"dir\\\\f\\u00e9\",7,\"m\",\"h\",\"t\"]],"
        "\"extra\":[1,-2.5e3,{\"a\":[true,false,null,\"s\\n\"]},{}],"
        "\"gameFiles\":[{\"fileType\":\"f\",\"hash\":\"ABC\",\"modified\":\"x\",\"size\":12,"
        "\"path\":\"p\",\"name\":\"n\",\"more\":{\"deep\":[[[]]]}}]} \n");
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->game_files.size(), 1u);
    ASSERT_EQ(list->updates.size(), 1u);
    const FileEntry &game = list->game_files[0];
    EXPECT_EQ(game.name, "n");
    EXPECT_EQ(game.path, "p");
    EXPECT_EQ(game.size, 12u);
    EXPECT_EQ(game.modified, "x");
    EXPECT_EQ(game.hash, "ABC");
    EXPECT_EQ(game.file_type, "f");
    EXPECT_EQ(list->updates[0].path, "dir\\f\xC3\xA9");
    EXPECT_EQ(list->updates[0].size, 7u);

    auto empty = read_list_distribution_result(R"({"gameFiles":[],"updates":[]})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->game_files.empty());
    EXPECT_TRUE(empty->updates.empty());

    // The version file's array form, with a surrogate pair decoding to one four-byte UTF-8
    // character.
    auto version = read_version_file(R"(["\ud83d\ude00 1"])");
    ASSERT_TRUE(version.has_value()) << version.error();
    EXPECT_EQ(version->version, "\xF0\x9F\x98\x80 1");

    auto articles = read_articles_file(
        R"({"articles":[{"badge":"b","title":"t","link":"l","order":3,"description":"d","x":1},)"
        R"(["","T","",1,"D"]]})");
    ASSERT_TRUE(articles.has_value()) << articles.error();
    ASSERT_EQ(articles->articles.size(), 2u);
    EXPECT_EQ(articles->articles[0].order, 3u);
    EXPECT_EQ(articles->articles[1].title, "T");

    // A single article missing "badge" refuses the whole file. The error sits at that article's
    // closing brace, column 64.
    auto one_bad =
        read_articles_file(R"({"articles":[{"title":"t","link":"l","order":1,"description":""}]})");
    ASSERT_FALSE(one_bad.has_value());
    EXPECT_EQ(one_bad.error(), "missing field `badge` at line 1 column 64");
}

// The check's reader keeps views instead of records; it must take and refuse exactly what the
// record reader does, with the same texts.
TEST(Readers, ListedFilesAgreeWithTheRecords) {
    // read_listed_files takes a modifiable string, so each document is copied first and the
    // original stays intact for the record reader.
    auto listed = [](const std::string &document) {
        std::string buffer = document;
        return read_listed_files(buffer);
    };
    // The added cases reach each kind of field in both lists: a negative size, a number where a
    // string belongs, a bad escape and a duplicate key.
    std::vector<Refusal> refusals = file_list_refusals();
    refusals.push_back({"size is negative",
                        R"({"gameFiles":[],"updates":[{"name":"a","path":"a","size":-1,)"
                        R"("modified":"m","hash":"h","fileType":"f"}]})",
                        "invalid value: integer `-1`, expected u64 at line 1 column 59"});
    refusals.push_back({"name is a number",
                        R"({"gameFiles":[{"name":1,"path":"a","size":1,"modified":"m",)"
                        R"("hash":"h","fileType":"f"}],"updates":[]})",
                        "invalid type: integer `1`, expected a string at line 1 column 23"});
    refusals.push_back({"modified has a bad escape",
                        R"({"gameFiles":[{"name":"a","path":"a","size":1,"modified":"\x",)"
                        R"("hash":"h","fileType":"f"}],"updates":[]})",
                        "invalid escape at line 1 column 60"});
    refusals.push_back(
        {"duplicate path",
         R"({"gameFiles":[{"name":"a","path":"a","path":"b","size":1,"modified":"m",)"
         R"("hash":"h","fileType":"f"}],"updates":[]})",
         "duplicate field `path` at line 1 column 43"});
    // Texts with escapes before the fault: the escapes must not move its place.
    const std::string escaped_entry =
        R"({"name":"\u00e9","path":"a\\b\/c\u00e9\ud83d\ude00","size":1,"modified":"m\"",)"
        R"("hash":"\u0041","fileType":"f"})";
    const std::string line_feed_entry =
        R"({"name":"a","path":"a\nb","size":1,"modified":"m","hash":"h\n","fileType":"f"})";
    refusals.push_back({"fault after escaped texts",
                        "{\"gameFiles\":[\n" + escaped_entry + ",\n" + line_feed_entry + ",\n" +
                            escaped_entry + ",\n" + R"({"name":"a","path":"a","size":1}]})",
                        "missing field `modified` at line 5 column 32"});
    // Both readers must refuse every case, and the view reader's text must equal the record
    // reader's text.
    for (const auto &row : refusals) {
        SCOPED_TRACE(row.name);
        const auto records = read_list_distribution_result(row.document);
        ASSERT_FALSE(records.has_value());
        EXPECT_EQ(records.error(), row.error);
        const auto views = listed(row.document);
        ASSERT_FALSE(views.has_value());
        EXPECT_EQ(views.error(), records.error());
    }

    // Escaped texts one after the other: the reader reuses its buffer for each of them.
    std::string document =
        " \r\n\t{\"updates\":[[\"n\",\"dir\\\\f\\u00e9\",7,\"m\",\"\\u0041BC\",\"t\"],"
        "{\"path\":\"\\/x\\\\y\",\"hash\":\"d\\u00E9f\",\"name\":\"\",\"size\":0,\"modified\":\"\","
        "\"fileType\":\"\",\"extra\":[{}]}],"
        "\"gameFiles\":[{\"fileType\":\"f\",\"hash\":\"ABC\",\"modified\":\"x\",\"size\":12,"
        "\"path\":\"Data/a.mpq\",\"name\":\"n\"}]} \n";
    // Both readers run on one valid document with several escaped strings in a row. The views must
    // match the records in path, hash and size, entry by entry and in the same order.
    const auto records = read_list_distribution_result(document);
    ASSERT_TRUE(records.has_value()) << records.error();
    const auto views = read_listed_files(document);
    ASSERT_TRUE(views.has_value()) << views.error();
    auto expect_same = [](const std::vector<FileEntry> &entries,
                          const std::vector<ListedFile> &files) {
        ASSERT_EQ(files.size(), entries.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(std::string(files[i].path.data(), files[i].path.size()), entries[i].path);
            EXPECT_EQ(files[i].hash, entries[i].hash);
            EXPECT_EQ(files[i].size, entries[i].size);
        }
    };
    expect_same(records->game_files, views->game_files);
    expect_same(records->updates, views->updates);
    EXPECT_EQ(views->updates[1].hash, "d\xC3\xA9"
                                      "f");
    // Paths stand in the document itself, where they can be changed, with or without escapes.
    auto in_document = [&document](std::span<char> text) {
        return text.data() > document.data() && text.data() < document.data() + document.size();
    };
    EXPECT_TRUE(in_document(views->game_files[0].path));
    EXPECT_TRUE(in_document(views->updates[0].path));
    EXPECT_TRUE(in_document(views->updates[1].path));

    // An entry with escaped line feeds followed by a heavily escaped one. The paths decode to a, a
    // line feed and b, and to a\b/c with \/ read as a slash, followed by é and a four-byte
    // character in UTF-8.
    std::string with_line_feeds =
        R"({"gameFiles":[)" + line_feed_entry + "," + escaped_entry + R"(],"updates":[]})";
    const auto line_feed_views = read_listed_files(with_line_feeds);
    ASSERT_TRUE(line_feed_views.has_value()) << line_feed_views.error();
    ASSERT_EQ(line_feed_views->game_files.size(), 2u);
    const auto &first = line_feed_views->game_files[0];
    EXPECT_EQ(std::string(first.path.data(), first.path.size()), "a\nb");
    EXPECT_EQ(first.hash, "h\n");
    const auto &second = line_feed_views->game_files[1];
    EXPECT_EQ(std::string(second.path.data(), second.path.size()),
              "a\\b/c\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(second.hash, "A");
}

// Articles are written as a compact array with keys in the order badge, title, link, order,
// description. A default Article gives empty strings and 0.
TEST(ArticleWriter, WritesCompactObjectsInKeyOrder) {
    EXPECT_EQ(write_article_list({}), "[]");
    EXPECT_EQ(write_article_list({Article{}}),
              R"([{"badge":"","title":"","link":"","order":0,"description":""}])");
    const Article news{"New", "Patch \"3\"", "https://x/y", 4294967295u,
                       "line\nnext \\ \x01 \xC3\xA9"};
    EXPECT_EQ(write_article_list({news, Article{}}),
              "[{\"badge\":\"New\",\"title\":\"Patch "
              "\\\"3\\\"\",\"link\":\"https://x/y\",\"order\":4294967295,"
              "\"description\":\"line\\nnext \\\\ \\u0001 \xC3\xA9\"},"
              "{\"badge\":\"\",\"title\":\"\",\"link\":\"\",\"order\":0,\"description\":\"\"}]");
    // What is written reads back as the same articles.
    auto back = read_articles_file("{\"articles\":" + write_article_list({news}) + "}");
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->articles[0].description, news.description);
    EXPECT_EQ(back->articles[0].title, news.title);
}

} // namespace
