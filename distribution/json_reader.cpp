/*
 * Implements a JSON reader that works directly on a text buffer, consuming it from index_ and
 * keeping no value tree. Strings without escapes are answered as views into the text. Escaped
 * strings are built in scratch_. Integers stay unsigned or signed when they fit, and every other
 * number goes through to_double. The skip_ methods check a value's syntax without building
 * anything. Every failure path ends in a fail_ method, which keeps only the first message and its
 * position. failure_text then renders that as "message at line L column C".
 */
#include "distribution/json_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "distribution/printable.hpp"
#include "support/json_write.hpp"
#include "support/text.hpp"

namespace distribution::json {
namespace {

// These texts are the messages a caller sees before the position is appended.
constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";

// Exact, correctly rounded powers of ten (as literals: repeated multiplication would drift).
constexpr double powers_of_ten[] = {
    1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,
    1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,
    1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,
    1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,
    1e52,  1e53,  1e54,  1e55,  1e56,  1e57,  1e58,  1e59,  1e60,  1e61,  1e62,  1e63,  1e64,
    1e65,  1e66,  1e67,  1e68,  1e69,  1e70,  1e71,  1e72,  1e73,  1e74,  1e75,  1e76,  1e77,
    1e78,  1e79,  1e80,  1e81,  1e82,  1e83,  1e84,  1e85,  1e86,  1e87,  1e88,  1e89,  1e90,
    1e91,  1e92,  1e93,  1e94,  1e95,  1e96,  1e97,  1e98,  1e99,  1e100, 1e101, 1e102, 1e103,
    1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116,
    1e117, 1e118, 1e119, 1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129,
    1e130, 1e131, 1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142,
    1e143, 1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151, 1e152, 1e153, 1e154, 1e155,
    1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167, 1e168,
    1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179, 1e180, 1e181,
    1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191, 1e192, 1e193, 1e194,
    1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207,
    1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220,
    1e221, 1e222, 1e223, 1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233,
    1e234, 1e235, 1e236, 1e237, 1e238, 1e239, 1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246,
    1e247, 1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254, 1e255, 1e256, 1e257, 1e258, 1e259,
    1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271, 1e272,
    1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283, 1e284, 1e285,
    1e286, 1e287, 1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298,
    1e299, 1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308,
};
// 309 entries, covering exponents 0 through 308. to_double reaches larger negative magnitudes in
// steps of 1e308.
constexpr std::size_t power_count = sizeof powers_of_ten / sizeof powers_of_ten[0];

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Would value * 10 + digit overflow limit?
template <class T> bool overflows(T value, T digit, T limit) {
    // The test never computes value * 10 + digit, which could wrap. For UINT64_MAX, limit / 10 is
    // 1844674407370955161 and limit % 10 is 5. So that value followed by digit 6 overflows, while
    // digit 5 still fits.
    return value >= limit / 10 && (value > limit / 10 || digit > limit % 10);
}

// Pure ASCII passes after one byte scan; the full UTF-8 check runs only once a byte at or above
// 0x80 appears.
bool valid_utf8(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return support::is_valid_utf8(text);
    return true;
}

// Shortest digits that read back as the same double, laid out without an exponent for moderate
// magnitudes ("1.0", "0.001", "12340000.0") and with one otherwise ("1e30", "1.5e-7").
std::string format_double(double value) {
    // Zero keeps its sign as "-0.0", and NaN and the infinities get fixed spellings before
    // to_chars is involved.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
    char buffer[64];
    // Scientific to_chars without a precision gives the shortest round-trip digits, for example
    // "1.234e+07" for 12340000.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // A leading '+' is stepped over because from_chars does not accept one, while a '-' is read as
    // part of the number.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1; // digits before the decimal point
    // Traced: "1.234e+07" gives digits "1234", exponent 7, point 8 and k 4, so the first branch
    // writes "12340000.0". "1e-03" gives point -2, so the third branch writes "0.001".
    const int k = point - length;
    if (k >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        fmt::format_to(std::back_inserter(out), "e{}", point - 1);
    } else {
        out += digits[0];
        out += '.';
        out += digits.substr(1);
        fmt::format_to(std::back_inserter(out), "e{}", point - 1);
    }
    return out;
}

} // namespace

// Names a number for the "invalid type" and "invalid value" messages. Floats go through
// format_double, so 1e30 reads "floating point `1e30`".
std::string describe(const Number &number) {
    switch (number.kind) {
    case Number::Kind::unsigned_integer:
        return fmt::format("integer `{}`", number.u);
    case Number::Kind::signed_integer:
        return fmt::format("integer `{}`", number.i);
    case Number::Kind::floating:
        return fmt::format("floating point `{}`", format_double(number.f));
    }
    return {};
}

std::string describe_string(std::string_view text) {
    std::string out = "string \"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The text has been checked as UTF-8 already.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The clamp keeps a truncated sequence at the end of the text from reading past it.
        length = std::min(length, text.size() - i);
        // The lead byte keeps 7 - length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t j = 1; j < length; ++j)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        switch (cp) {
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            if (is_shown_escaped(cp))
                fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", cp);
            else
                out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

// Only the first failure is recorded. Later calls keep the original message and position but still
// answer false, so every reading step can simply return their result. The position is the current
// index, which is normally just past the offending character because callers eat it before
// failing.
bool Reader::fail_here(std::string_view message) {
    if (!failed_) {
        failed_ = true;
        placed_ = true;
        failure_index_ = index_;
        failure_ = message;
    }
    return false;
}

// Used when the offending character has only been peeked. The position is one past the current
// index, capped at size_, so it falls just after that character as if it had been eaten.
bool Reader::fail_at_peek(std::string_view message) {
    if (!failed_) {
        failed_ = true;
        placed_ = true;
        failure_index_ = std::min(size_, index_ + 1);
        failure_ = message;
    }
    return false;
}

// For a failure whose position is not known when it is detected. place_failure later pins it to
// wherever the reader stands at that time.
bool Reader::fail_unplaced(std::string message) {
    if (!failed_) {
        failed_ = true;
        placed_ = false;
        failure_ = std::move(message);
    }
    return false;
}

void Reader::place_failure() {
    if (failed_ && !placed_) {
        placed_ = true;
        failure_index_ = index_;
    }
}

std::string Reader::failure_text() const {
    const std::string_view before(text_, failure_index_);
    const auto last_line_feed = before.rfind('\n');
    const std::size_t line_start =
        last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
    const auto line =
        1 +
        std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    return fmt::format("{} at line {} column {}", failure_, line, failure_index_ - line_start);
}

// The fast path skips bytes that needs_escape does not flag, and an unescaped string is answered
// as a view into text_. After the first backslash, the plain runs and the decoded escapes are
// gathered in scratch_. out then points into scratch_ and stays valid only until the next escaped
// string is read.
bool Reader::read_string(std::string_view &out) {
    std::size_t start = index_;
    bool copied = false;
    for (;;) {
        while (index_ < size_ &&
               !support::json::needs_escape[static_cast<unsigned char>(text_[index_])])
            ++index_;
        if (index_ == size_)
            return fail_here(eof_string);
        const char c = text_[index_];
        if (c == '"') {
            std::string_view text(text_ + start, index_ - start);
            if (copied) {
                scratch_.append(text);
                text = scratch_;
            }
            ++index_;
            // UTF-8 is checked on the final text, after escapes are decoded, so raw multibyte
            // bytes are validated here.
            if (!valid_utf8(text))
                return fail_here("invalid unicode code point");
            out = text;
            return true;
        }
        if (c == '\\') {
            if (!copied)
                scratch_.clear();
            copied = true;
            scratch_.append(text_ + start, index_ - start);
            ++index_;
            if (!read_escape())
                return false;
            start = index_;
            continue;
        }
        // Any other byte that needs_escape flags is reported as a control character, with the
        // position just after it.
        ++index_;
        return fail_here(control_character);
    }
}

// Entered with index_ just past the backslash. The decoded character is appended to scratch_.
bool Reader::read_escape() {
    if (index_ == size_)
        return fail_here(eof_string);
    const char c = text_[index_++];
    switch (c) {
    case '"':
        scratch_ += '"';
        return true;
    case '\\':
        scratch_ += '\\';
        return true;
    case '/':
        scratch_ += '/';
        return true;
    case 'b':
        scratch_ += '\b';
        return true;
    case 'f':
        scratch_ += '\f';
        return true;
    case 'n':
        scratch_ += '\n';
        return true;
    case 'r':
        scratch_ += '\r';
        return true;
    case 't':
        scratch_ += '\t';
        return true;
    case 'u':
        return read_unicode_escape();
    default:
        return fail_here(invalid_escape);
    }
}

bool Reader::read_hex4(unsigned &out) {
    // When fewer than four bytes remain, index_ jumps to the end so the EOF failure is placed at
    // the end of the text. Each digit is eaten before it is checked, so a bad digit is reported
    // just after itself.
    if (size_ - index_ < 4) {
        index_ = size_;
        return fail_here(eof_string);
    }
    unsigned value = 0;
    for (int n = 0; n < 4; ++n) {
        const int digit = support::hex_value(text_[index_]);
        ++index_;
        if (digit < 0)
            return fail_here(invalid_escape);
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    out = value;
    return true;
}

bool Reader::read_unicode_escape() {
    unsigned first = 0;
    if (!read_hex4(first))
        return false;
    // A low surrogate cannot start a pair, so it fails at once.
    if (first >= 0xDC00 && first <= 0xDFFF)
        return fail_here("lone leading surrogate in hex escape");
    // Every code point outside the surrogate ranges is appended as UTF-8 directly.
    if (first < 0xD800 || first > 0xDBFF) {
        support::append_utf8(scratch_, first);
        return true;
    }
    for (const char expected : {'\\', 'u'}) {
        if (index_ == size_)
            return fail_here(eof_string);
        const bool matches = text_[index_] == expected;
        ++index_;
        if (!matches)
            return fail_here("unexpected end of hex escape");
    }
    unsigned second = 0;
    if (!read_hex4(second))
        return false;
    if (second < 0xDC00 || second > 0xDFFF)
        return fail_here("lone leading surrogate in hex escape");
    support::append_utf8(scratch_, (((first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
    return true;
}

// Matches the rest of a literal whose first letter has already been eaten. A wrong letter is
// reported just after itself.
bool Reader::read_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (index_ == size_)
            return fail_here(eof_value);
        const char c = text_[index_++];
        if (c != expected)
            return fail_here("expected ident");
    }
    return true;
}

// A leading '-' is eaten here and passed down as positive = false, so the digit readers never see
// it.
bool Reader::read_number(Number &out) {
    if (peek() == '-') {
        eat();
        return read_integer(false, out);
    }
    return read_integer(true, out);
}

// A leading zero may not be followed by a digit, so "01" fails with the position after the 1.
// Digits accumulate in a uint64_t until one more would overflow, and read_long_integer then takes
// over without losing that digit.
bool Reader::read_integer(bool positive, Number &out) {
    if (index_ == size_)
        return fail_here(eof_value);
    const char c = text_[index_++];
    if (c == '0') {
        if (is_digit(peek()))
            return fail_at_peek(invalid_number);
        return read_after_integer(positive, 0, out);
    }
    if (c < '1' || c > '9')
        return fail_here(invalid_number);
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
        const int next = peek();
        if (!is_digit(next))
            return read_after_integer(positive, significand, out);
        const auto digit = static_cast<std::uint64_t>(next - '0');
        if (overflows<std::uint64_t>(significand, digit, UINT64_MAX))
            return read_long_integer(positive, significand, out);
        eat();
        significand = significand * 10 + digit;
    }
}

bool Reader::read_after_integer(bool positive, std::uint64_t significand, Number &out) {
    const int next = peek();
    if (next == '.')
        return read_decimal(positive, significand, 0, out);
    if (next == 'e' || next == 'E')
        return read_exponent(positive, significand, 0, out);
    if (positive) {
        out = Number{Number::Kind::unsigned_integer, significand, 0, 0};
        return true;
    }
    // The negation is done in unsigned arithmetic and then cast. Significand 5 gives -5, and 2^63
    // gives INT64_MIN, which stays an integer. Zero and anything above 2^63 come out non-negative
    // and take the double branch.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    // -0 and magnitudes beyond the signed range become doubles.
    if (negated >= 0) {
        out = Number{Number::Kind::floating, 0, 0, -static_cast<double>(significand)};
        return true;
    }
    out = Number{Number::Kind::signed_integer, 0, negated, 0};
    return true;
}

// Digits beyond what the uint64_t holds are eaten but not kept; each one adds one to the decimal
// exponent instead. For example, 25 digits whose first 20 fit keep those 20 and get exponent 5.
bool Reader::read_long_integer(bool positive, std::uint64_t significand, Number &out) {
    int exponent = 0;
    for (;;) {
        const int next = peek();
        if (is_digit(next)) {
            eat();
            ++exponent;
        } else if (next == '.') {
            return read_decimal(positive, significand, exponent, out);
        } else if (next == 'e' || next == 'E') {
            return read_exponent(positive, significand, exponent, out);
        } else {
            return to_double(positive, significand, exponent, out);
        }
    }
}

// Each fraction digit taken into the significand lowers the exponent by one, so "12.5" becomes
// significand 125 with exponent -1. Once the significand is full, further digits are eaten and
// ignored.
bool Reader::read_decimal(bool positive, std::uint64_t significand, int exponent, Number &out) {
    eat();
    int after_point = 0;
    bool overflowed = false;
    while (is_digit(peek())) {
        const auto digit = static_cast<std::uint64_t>(peek() - '0');
        if (overflowed || overflows<std::uint64_t>(significand, digit, UINT64_MAX)) {
            // Further digits cannot change the double any more.
            overflowed = true;
            eat();
            continue;
        }
        eat();
        significand = significand * 10 + digit;
        --after_point;
    }
    // A point with no digit after it fails: just after the next character if there is one,
    // otherwise at the end of the text.
    if (after_point == 0 && !overflowed) {
        if (index_ < size_)
            return fail_at_peek(invalid_number);
        return fail_at_peek(eof_value);
    }
    const int next = peek();
    if (next == 'e' || next == 'E')
        return read_exponent(positive, significand, exponent + after_point, out);
    return to_double(positive, significand, exponent + after_point, out);
}

// `starting` is the exponent implied by the digits read so far, and the written exponent is added
// to it or taken from it. The sum is clamped to the int range before to_double sees it.
bool Reader::read_exponent(bool positive, std::uint64_t significand, int starting, Number &out) {
    eat();
    bool positive_exponent = true;
    if (peek() == '+') {
        eat();
    } else if (peek() == '-') {
        eat();
        positive_exponent = false;
    }
    if (index_ == size_)
        return fail_here(eof_value);
    const char first = text_[index_++];
    if (!is_digit(first))
        return fail_here(invalid_number);
    int exponent = first - '0';
    while (is_digit(peek())) {
        const int digit = peek() - '0';
        eat();
        if (overflows<int>(exponent, digit, INT32_MAX)) {
            // A written exponent beyond INT32_MAX fails only when it is positive and the
            // significand is non-zero. Otherwise its remaining digits are skipped and the result
            // is a zero carrying the number's sign.
            if (significand != 0 && positive_exponent)
                return fail_here("number out of range");
            while (is_digit(peek()))
                eat();
            out = Number{Number::Kind::floating, 0, 0, positive ? 0.0 : -0.0};
            return true;
        }
        exponent = exponent * 10 + digit;
    }
    const long long total = positive_exponent ? static_cast<long long>(starting) + exponent
                                              : static_cast<long long>(starting) - exponent;
    return to_double(positive, significand,
                     static_cast<int>(std::clamp<long long>(total, INT32_MIN, INT32_MAX)), out);
}

// Significand times a power of ten, computed the simple way (one multiply or divide per 308
// decades), which is how the documents' numbers have always been read.
bool Reader::to_double(bool positive, std::uint64_t significand, int exponent, Number &out) {
    // Exponents from -308 to 308 need one table multiply or divide, so 125 with exponent -1 gives
    // 125 / 10 = 12.5. A product that reaches infinity fails. Below -308 the value is divided by
    // 1e308 until the rest fits the table or the value reaches zero: exponent -400 divides by
    // 1e308 and then by 1e92. A positive exponent above 308 fails unless the significand is zero.
    double value = static_cast<double>(significand);
    for (;;) {
        const unsigned magnitude =
            exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
        if (magnitude < power_count) {
            if (exponent >= 0) {
                value *= powers_of_ten[magnitude];
                if (std::isinf(value))
                    return fail_here("number out of range");
            } else {
                value /= powers_of_ten[magnitude];
            }
            break;
        }
        if (value == 0)
            break;
        if (exponent >= 0)
            return fail_here("number out of range");
        value /= 1e308;
        exponent += 308;
    }
    out = Number{Number::Kind::floating, 0, 0, positive ? value : -value};
    return true;
}

// Reads the value actually present so the message can name it, for example "invalid type: boolean
// `true`, expected ...". A bracket is named without being read. A malformed value reports its own
// parse failure instead, and the type failure is placed just after the value.
bool Reader::fail_invalid_type(std::string_view expected) {
    std::string found;
    const int c = peek();
    switch (c) {
    case 'n':
        eat();
        if (!read_ident("ull"))
            return false;
        found = "null";
        break;
    case 't':
        eat();
        if (!read_ident("rue"))
            return false;
        found = "boolean `true`";
        break;
    case 'f':
        eat();
        if (!read_ident("alse"))
            return false;
        found = "boolean `false`";
        break;
    case '"': {
        eat();
        std::string_view text;
        if (!read_string(text))
            return false;
        found = describe_string(text);
        break;
    }
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default: {
        if (c != '-' && !is_digit(c))
            return fail_at_peek(expected_value);
        Number number;
        if (!read_number(number))
            return false;
        found = describe(number);
    }
    }
    return fail_here(fmt::format("invalid type: {}, expected {}", found, expected));
}

// For a number that parsed but that the caller cannot accept, such as one outside its range; the
// number is named through describe.
bool Reader::fail_invalid_value(const Number &found, std::string_view expected) {
    return fail_here(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

// Uses the same scan as read_string but collects nothing and checks no UTF-8.
bool Reader::skip_string() {
    for (;;) {
        while (index_ < size_ &&
               !support::json::needs_escape[static_cast<unsigned char>(text_[index_])])
            ++index_;
        if (index_ == size_)
            return fail_here(eof_string);
        const char c = text_[index_];
        if (c == '"') {
            ++index_;
            return true;
        }
        if (c != '\\')
            return fail_here(control_character);
        ++index_;
        if (!skip_escape())
            return false;
    }
}

bool Reader::skip_escape() {
    if (index_ == size_)
        return fail_here(eof_string);
    switch (text_[index_++]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    case 'u': {
        unsigned ignored = 0;
        return read_hex4(ignored);
    }
    default:
        return fail_here(invalid_escape);
    }
}

// Entered at the first digit; skip_value has already eaten any '-'. The leading-zero rule matches
// read_integer.
bool Reader::skip_integer() {
    const int c = peek();
    // A negative peek means the end of the text, and nothing is eaten in that case.
    if (c >= 0)
        eat();
    if (c == '0') {
        if (is_digit(peek()))
            return fail_at_peek(invalid_number);
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek()))
            eat();
    } else {
        return fail_here(invalid_number);
    }
    const int next = peek();
    if (next == '.')
        return skip_decimal();
    if (next == 'e' || next == 'E')
        return skip_exponent();
    return true;
}

bool Reader::skip_decimal() {
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
        eat();
        any_digit = true;
    }
    if (!any_digit)
        return fail_at_peek(invalid_number);
    const int next = peek();
    if (next == 'e' || next == 'E')
        return skip_exponent();
    return true;
}

bool Reader::skip_exponent() {
    eat();
    if (peek() == '+' || peek() == '-')
        eat();
    const int c = peek();
    if (c >= 0)
        eat();
    if (!is_digit(c))
        return fail_here(invalid_number);
    while (is_digit(peek()))
        eat();
    return true;
}

// Iterative, so that deep nesting in a dropped value costs memory in frames_, not stack.
bool Reader::skip_value() {
    // frames_ holds one '[' or '{' per open container, innermost last. It is cleared so each skip
    // starts at depth zero.
    frames_.clear();
    for (;;) {
        const int c = peek_after_white_space();
        bool opened = false;
        switch (c) {
        case -1:
            return fail_at_peek(eof_value);
        case 'n':
            eat();
            if (!read_ident("ull"))
                return false;
            break;
        case 't':
            eat();
            if (!read_ident("rue"))
                return false;
            break;
        case 'f':
            eat();
            if (!read_ident("alse"))
                return false;
            break;
        case '-':
            eat();
            if (!skip_integer())
                return false;
            break;
        case '"':
            eat();
            if (!skip_string())
                return false;
            break;
        case '[':
        case '{':
            eat();
            frames_ += static_cast<char>(c);
            opened = true;
            break;
        default:
            if (!is_digit(c))
                return fail_at_peek(expected_value);
            if (!skip_integer())
                return false;
        }

        // After a value (or an opening bracket): close what ends here, then find the next value.
        bool accept_comma = !opened;
        if (frames_.empty())
            return true;
        for (;;) {
            const char frame = frames_.back();
            const int next = peek_after_white_space();
            // A comma ends this round, and the outer loop then reads the next value, preceded by a
            // key in an object. A trailing comma such as "[1,]" therefore fails with "expected
            // value".
            if (next == ',' && accept_comma) {
                eat();
                break;
            }
            // A matching closer pops its frame and counts as a finished value of the enclosing
            // container, so a comma becomes acceptable again.
            if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
                eat();
                frames_.pop_back();
                if (frames_.empty())
                    return true;
                accept_comma = true;
                continue;
            }
            if (next == -1)
                return fail_at_peek(frame == '[' ? eof_list : eof_object);
            if (accept_comma)
                return fail_at_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
            // Reached only right after an opening bracket that is not closed at once; the code
            // goes on to read the first key or element.
            break;
        }
        // In an object, each value is preceded by a string key and a colon, and both are checked
        // here.
        if (frames_.back() == '{') {
            const int quote = peek_after_white_space();
            if (quote == -1)
                return fail_at_peek(eof_object);
            if (quote != '"')
                return fail_at_peek("key must be a string");
            eat();
            if (!skip_string())
                return false;
            const int colon = peek_after_white_space();
            if (colon == -1)
                return fail_at_peek(eof_object);
            if (colon != ':')
                return fail_at_peek("expected `:`");
            eat();
        }
    }
}

} // namespace distribution::json
