/*
 * Reads text, unsigned integers and optional floats from JSON values. Each reader writes into the
 * caller's out parameter only on success and otherwise returns an error naming the value found and
 * the type expected.
 */
#include "update/record_form.hpp"

#include <fmt/format.h>

#include "distribution/json_reader.hpp"

namespace update {
namespace {

using nlohmann::json;

// What a message says about a value it found: "integer `5`", "string \"a\"", "map"...
std::string describe_json_value(const json &value) {
    using distribution::json::describe;
    using Kind = distribution::json::Number::Kind;
    // Numbers are given to describe with their matching kind and zero in the unused fields. A
    // discarded value falls through to "unknown value".
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
        return describe({Kind::signed_integer, 0, value.get<std::int64_t>(), 0});
    case json::value_t::number_unsigned:
        return describe({Kind::unsigned_integer, value.get<std::uint64_t>(), 0, 0});
    case json::value_t::number_float:
        return describe({Kind::floating, 0, 0, value.get<double>()});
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

} // namespace

// Yields "invalid type: <description>, expected <expected>".
tl::unexpected<std::string> invalid_type(const json &found, std::string_view expected) {
    return support::fail("invalid type: {}, expected {}", describe_json_value(found), expected);
}

tl::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
    return support::fail("invalid length {}, expected {}", length, expected);
}

support::Result<> read_text(const json &value, std::string &out) {
    if (!value.is_string())
        return invalid_type(value, "a string");
    out = value.get_ref<const std::string &>();
    return {};
}

support::Result<> read_u64(const json &value, std::uint64_t &out) {
    // A non-negative integer may be stored as signed or unsigned, so both are accepted. A negative
    // one is an invalid value, not an invalid type, and any float, even 3.0, is an invalid type.
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return {};
    }
    if (value.is_number_integer()) {
        const auto signed_value = value.get<std::int64_t>();
        if (signed_value < 0)
            return support::fail("invalid value: {}, expected {}", describe_json_value(value),
                                 "u64");
        out = static_cast<std::uint64_t>(signed_value);
        return {};
    }
    return invalid_type(value, "u64");
}

support::Result<> read_f64_or_none(const json &value, std::optional<double> &out) {
    // Null clears the option. Integers become doubles, so unsigned values above 2^53 can lose
    // precision.
    if (value.is_null())
        out.reset();
    else if (value.is_number_unsigned())
        out = static_cast<double>(value.get<std::uint64_t>());
    else if (value.is_number_integer())
        out = static_cast<double>(value.get<std::int64_t>());
    else if (value.is_number_float())
        out = value.get<double>();
    else
        return invalid_type(value, "f64");
    return {};
}

} // namespace update
