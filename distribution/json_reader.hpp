#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace distribution::json {

// A number as the reader found it: an integer when it had neither fraction nor exponent and fit
// 64 bits, otherwise a double.
struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::unsigned_integer;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// The text that refusals use for a value: "null", "integer `5`", "floating point `1.5`", ...
std::string describe(const Number &number);
std::string describe_string(std::string_view text);

// A strict pull reader over the bytes of one JSON document. It never reads past the buffer.
//
// Every failure is kept with the byte index at which the reader stopped; the first failure wins,
// so code that tidies up after a failure cannot replace it. Record-level failures (a missing
// field, say) are first recorded without a place and placed later, once the record's closing
// bracket has been passed, so that they point behind the whole record.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text.data()), size_(text.size()) {}

    // Skips JSON white space and answers the next byte without taking it, or -1 at the end.
    int peek_after_white_space() {
        while (index_ < size_) {
            const char c = text_[index_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
                return static_cast<unsigned char>(c);
            ++index_;
        }
        return -1;
    }
    int peek() const { return index_ < size_ ? static_cast<unsigned char>(text_[index_]) : -1; }
    // The text not read yet.
    std::string_view rest() const { return std::string_view(text_ + index_, size_ - index_); }
    void eat() { ++index_; }

    // Failures; each returns false so callers can `return fail_...(...)`.
    bool fail_here(std::string_view message);    // where the reader stands
    bool fail_at_peek(std::string_view message); // the offending byte included
    bool fail_unplaced(std::string message);     // placed by place_failure()
    void place_failure();
    bool failed() const { return failed_; }
    // "{message} at line {} column {}".
    std::string failure_text() const;

    // After the opening quote: the string's text, unescaped and checked as UTF-8. The view lives
    // until the next string is read.
    bool read_string(std::string_view &out);
    // At '-' or a digit (the sign not yet taken).
    bool read_number(Number &out);
    // At any value: reads and drops it without building anything.
    bool skip_value();
    // At a value that the caller cannot take: reads a scalar past its end and fails with
    // "invalid type: {found}, expected {expected}". Arrays and objects are not entered.
    bool fail_invalid_type(std::string_view expected);
    // Fails with "invalid value: {found}, expected {expected}" where the reader stands.
    bool fail_invalid_value(const Number &found, std::string_view expected);

private:
    bool read_ident(std::string_view rest);
    bool read_integer(bool positive, Number &out);
    bool read_after_integer(bool positive, std::uint64_t significand, Number &out);
    bool read_long_integer(bool positive, std::uint64_t significand, Number &out);
    bool read_decimal(bool positive, std::uint64_t significand, int exponent, Number &out);
    bool read_exponent(bool positive, std::uint64_t significand, int starting, Number &out);
    bool to_double(bool positive, std::uint64_t significand, int exponent, Number &out);
    bool read_escape();
    bool read_unicode_escape();
    bool read_hex4(unsigned &out);
    bool skip_string();
    bool skip_escape();
    bool skip_integer();
    bool skip_decimal();
    bool skip_exponent();

    const char *text_;
    std::size_t size_;
    std::size_t index_ = 0;

    bool failed_ = false;
    bool placed_ = false;
    std::size_t failure_index_ = 0;
    std::string failure_;

    std::string scratch_; // unescaped text of the last string that had escapes
    std::string frames_;  // open arrays and objects while skipping a value
};

} // namespace distribution::json
