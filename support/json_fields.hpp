#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_write.hpp"

// A record's JSON form as one table: each field's key, how its value is read into the record and
// how it is written, in field order. Reading is the reader's own (`Read` is its function type);
// writing is the compact form below. Each JSON key is spelled once, in its record's table.
namespace support::json {

template <class Record> using WriteMember = void (*)(std::string &out, const Record &record);

template <class Record, class Read> struct Field {
    std::string_view key;
    Read read = nullptr;                 // none for a record that is only written
    WriteMember<Record> write = nullptr; // none for a record that is only read
    // When given, the member is left out of the object unless this holds.
    bool (*written)(const Record &record) = nullptr;
};

// A field of a record that is only written.
template <class Record> using WrittenField = Field<Record, std::nullptr_t>;

// The record as one compact object, its members in table order.
template <class Record, class Read, std::size_t N>
void write_object(std::string &out, const Record &record, const Field<Record, Read> (&fields)[N]) {
    out += '{';
    bool first = true;
    for (const auto &field : fields) {
        if (field.written && !field.written(record))
            continue;
        write_key(out, field.key, first);
        first = false;
        field.write(out, record);
    }
    out += '}';
}

// "[", the items separated by ",", "]".
template <class T>
void write_array(std::string &out, const std::vector<T> &items,
                 void (*write_item)(std::string &, const T &)) {
    out += '[';
    bool first = true;
    for (const auto &item : items) {
        if (!first)
            out += ',';
        first = false;
        write_item(out, item);
    }
    out += ']';
}

// Writers of one member, for the tables' `write`.
namespace member {

template <auto pointer, class R> void text(std::string &out, const R &record) {
    write_string(out, record.*pointer);
}

template <auto pointer, class R> void unsigned_number(std::string &out, const R &record) {
    write_u64(out, record.*pointer);
}

template <auto pointer, class R> void number(std::string &out, const R &record) {
    write_double(out, record.*pointer);
}

template <auto pointer, class R> void boolean(std::string &out, const R &record) {
    write_bool(out, record.*pointer);
}

// An optional number: null when absent.
template <auto pointer, class R> void unsigned_number_or_null(std::string &out, const R &record) {
    const std::optional<std::uint64_t> &value = record.*pointer;
    if (value)
        write_u64(out, *value);
    else
        out += "null";
}

// An optional text, for a field whose `written` is `present` of the same member.
template <auto pointer, class R> void present_text(std::string &out, const R &record) {
    write_string(out, *(record.*pointer));
}

template <auto pointer, class R> bool present(const R &record) {
    return (record.*pointer).has_value();
}

template <auto pointer, auto write_item, class R> void list(std::string &out, const R &record) {
    write_array(out, record.*pointer, write_item);
}

} // namespace member

} // namespace support::json
