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
    // The capital sigma ends a word here, so it takes its final form.
    EXPECT_EQ(support::to_lower("ABCDEF0123 \xC3\x89\xD0\x96\xCE\xA3"),
              "abcdef0123 \xC3\xA9\xD0\xB6\xCF\x82");
}

TEST(Utf8, TheFullLowerCaseMapping) {
    struct Case {
        const char *input;
        const char *lower;
    } const cases[] = {
        {"\xC4\xB0", "i\xCC\x87"},                // capital I with dot: two code points
        {"\xC7\x84", "\xC7\x86"},                 // DZ with caron
        {"\xE1\x82\xA0", "\xE2\xB4\x80"},         // Georgian
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"}, // Deseret, outside the first plane
        {"\xE2\x84\xAA", "k"},                    // Kelvin sign
        {"\xCE\xA3", "\xCF\x83"},                 // a sigma alone is no word's end
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"}, // at the end of a word only
        {"\xCE\x91\xCE\xA3' x", "\xCE\xB1\xCF\x82' x"},           // an apostrophe is skipped
        {"\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"},
        {"A\xFF-B", "a\xFF-b"}, // invalid bytes stay as they are
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(support::to_lower(c.input), c.lower);
    }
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
