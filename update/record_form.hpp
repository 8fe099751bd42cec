#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/json_fields.hpp"
#include "support/result.hpp"

// The records of this folder in JSON: each one's field table, read from a JSON value (the argument
// of a command call, already parsed) and written in the compact form of support/json_fields.hpp.
namespace update {

template <class R> using ReadMember = support::Result<> (*)(const nlohmann::json &value, R &record);
template <class R> using Field = support::json::Field<R, ReadMember<R>>;

// What reading a record needs beside its fields.
template <class R> struct Form {
    std::span<const Field<R>> fields;   // at most 32
    std::size_t required;               // the first fields must be given; the others may be absent
    std::string_view expectation;       // a value that is neither an object nor an array
    std::string_view array_expectation; // an array with fewer elements than `required`
};

// "invalid type: {found}, expected {expected}".
tl::unexpected<std::string> invalid_type(const nlohmann::json &found, std::string_view expected);
tl::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected);

support::Result<> read_text(const nlohmann::json &value, std::string &out);
support::Result<> read_u64(const nlohmann::json &value, std::uint64_t &out);
// Null gives none; any number its floating-point value.
support::Result<> read_f64_or_none(const nlohmann::json &value, std::optional<double> &out);

// Readers of one member, for the tables' `read`.
namespace member {

template <auto pointer, class R> support::Result<> text(const nlohmann::json &value, R &record) {
    return read_text(value, record.*pointer);
}

template <auto pointer, class R> support::Result<> u64(const nlohmann::json &value, R &record) {
    return read_u64(value, record.*pointer);
}

template <auto pointer, class R>
support::Result<> f64_or_none(const nlohmann::json &value, R &record) {
    return read_f64_or_none(value, record.*pointer);
}

// A JSON array whose elements are read in turn; the first refused element refuses the list.
template <auto pointer, auto read_item, class R>
support::Result<> list(const nlohmann::json &value, R &record) {
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    auto &items = record.*pointer;
    items.reserve(value.size());
    for (const auto &element : value) {
        auto item = read_item(element);
        if (!item)
            return support::fail_text(std::move(item.error()));
        items.push_back(std::move(*item));
    }
    return {};
}

} // namespace member

// Members are examined in the object's own order (ascending key bytes); a key that names no
// field is skipped. Then the first required field not given, in field order, is missing.
template <class R>
support::Result<> read_members(const nlohmann::json &object, const Form<R> &form, R &record) {
    std::uint32_t given = 0;
    for (auto member = object.begin(); member != object.end(); ++member) {
        const std::string &key = member.key();
        for (std::size_t index = 0; index < form.fields.size(); ++index) {
            if (form.fields[index].key != key)
                continue;
            if (auto read = form.fields[index].read(*member, record); !read)
                return read;
            given |= 1u << index;
            break;
        }
    }
    for (std::size_t index = 0; index < form.required; ++index)
        if (!(given & (1u << index)))
            return support::fail("missing field `{}`", form.fields[index].key);
    return {};
}

// The elements against the fields in field order; the optional fields may be left out at the end.
template <class R>
support::Result<> read_elements(const nlohmann::json &array, const Form<R> &form, R &record) {
    const std::size_t length = array.size();
    for (std::size_t index = 0; index < form.fields.size() && index < length; ++index)
        if (auto read = form.fields[index].read(array[index], record); !read)
            return read;
    if (length < form.required)
        return invalid_length(length, form.array_expectation);
    if (length > form.fields.size())
        return invalid_length(length, "fewer elements in array");
    return {};
}

// An object by its members, an array by its elements; any other value is refused.
template <class R>
support::Result<R> read_record(const nlohmann::json &value, const Form<R> &form) {
    R record;
    support::Result<> read;
    if (value.is_object())
        read = read_members(value, form, record);
    else if (value.is_array())
        read = read_elements(value, form, record);
    else
        return invalid_type(value, form.expectation);
    if (!read)
        return support::fail_text(std::move(read.error()));
    return record;
}

} // namespace update
