#include "support/text.hpp"

#include <gtest/gtest.h>

#include "support/json_write.hpp"

namespace {

TEST(TrimWhiteSpace, RemovesTheUnicodeWhiteSpaceSetAtBothEnds) {
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  a b  ", "a b"},
        {"\xC2\xA0v1\xE3\x80\x80", "v1"},   // no-break space, ideographic space
        {"\xE2\x80\xA8x\xE2\x80\xAF", "x"}, // line separator, narrow no-break space
        {"\xC2\x85x\xE1\x9A\x80", "x"},     // next line, ogham space mark
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"}, // a byte-order mark is not white space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"}, // nor is a zero-width space
        {"x\xFF ", "x\xFF"},                // invalid bytes stay
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(support::trim_white_space(c.input), c.expected);
    }
}

TEST(Utf8, ValidityAndLowerCase) {
    EXPECT_TRUE(support::is_valid_utf8("plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_FALSE(support::is_valid_utf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(support::is_valid_utf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(support::is_valid_utf8("\xE2\x82"));     // cut short
    EXPECT_EQ(support::to_lower("ABCDEF0123 \xC3\x89\xD0\x96\xCE\xA3"),
              "abcdef0123 \xC3\xA9\xD0\xB6\xCF\x83");
}

TEST(JsonWrite, CompactValues) {
    std::string out;
    support::json::write_string(out, "a\"b\\c\n\x01/\xC3\xA9");
    EXPECT_EQ(out, R"("a\"b\\c\n\u0001/)"
                   "\xC3\xA9\"");
    // Escapes at the ends of a text and next to each other, between plain runs.
    struct Text {
        std::string text;
        const char *json;
    } texts[] = {
        {"", R"("")"},
        {"\"", R"("\"")"},
        {"\\\"\n", R"("\\\"\n")"},
        {"\tab\r", R"("\tab\r")"},
        {std::string("\0x\x1f\x7f", 4), R"("\u0000x\u001f)"
                                        "\x7f\""},
        {"\b\f plain run \xC3\xA9/\x01", R"("\b\f plain run )"
                                         "\xC3\xA9"
                                         R"(/\u0001")"},
    };
    for (const auto &c : texts) {
        SCOPED_TRACE(c.json);
        std::string text = "[";
        support::json::write_string(text, c.text);
        EXPECT_EQ(text, std::string("[") + c.json);
    }

    struct Case {
        double value;
        const char *text;
    } doubles[] = {{100.0, "100"},         {0.0, "0"},
                   {0.1, "0.1"},           {1.0 / 3, "0.3333333333333333"},
                   {1e300 * 1e10, "null"}, {-2.5, "-2.5"}};
    for (const auto &c : doubles) {
        std::string text;
        support::json::write_double(text, c.value);
        EXPECT_EQ(text, c.text);
    }
}

} // namespace
