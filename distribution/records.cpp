/*
 * Reads the distribution's JSON documents into records with the strict Reader, and writes articles
 * back out as JSON. Each record type has a Shape holding its ordered field table and the texts its
 * refusals use. read_record accepts a record either as an object keyed by field names or as an
 * array in field order, and read_document requires the record to fill the whole document. A
 * failure travels up as false while the Reader keeps the first message, which read_record places
 * after closing its bracket. read_listed_files keeps file texts as views into the caller's
 * writable buffer instead of copying them.
 */
#include "distribution/records.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "distribution/json_reader.hpp"
#include "platform/process_memory.hpp"
#include "support/json_fields.hpp"

namespace distribution {
namespace {

using json::Number;
using json::Reader;

namespace jw = support::json;

// A field's value is read at the reader's position into the record.
template <class R> using Field = jw::Field<R, bool (*)(Reader &, R &)>;

// Each record's field table in declared order (also the order of its written keys), and the
// texts that name it in refusals.
template <class R> struct Shape;

// The opening quote of a string value, after white space.
bool open_string(Reader &reader) {
    // End of input fails at the end. Any other non-quote byte goes to fail_invalid_type, which
    // reads a scalar past its end or leaves an array or object unentered.
    const int c = reader.peek_after_white_space();
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing a value");
    if (c != '"')
        return reader.fail_invalid_type("a string");
    reader.eat();
    return true;
}

// The view lives until the reader reads the next string.
bool read_text_view(Reader &reader, std::string_view &out) {
    return open_string(reader) && reader.read_string(out);
}

bool read_text(Reader &reader, std::string &out) {
    std::string_view text;
    if (!read_text_view(reader, text))
        return false;
    // Copied, because the view may point into the reader's scratch buffer, which the next string
    // overwrites.
    out.assign(text);
    return true;
}

bool read_unsigned(Reader &reader, std::uint64_t max, std::string_view expected,
                   std::uint64_t &out) {
    const int c = reader.peek_after_white_space();
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing a value");
    // A '-' passes this check, so a negative number is read in full and refused as an invalid
    // value rather than an invalid type.
    if (c != '-' && !(c >= '0' && c <= '9'))
        return reader.fail_invalid_type(expected);
    Number number;
    if (!reader.read_number(number))
        return false;
    // E.g. 4294967296 for a u32 is above max and any signed integer is refused as an invalid
    // value, both after the number. A number read as floating point (a fraction, an exponent, or
    // too large for 64 bits) is refused as the wrong type.
    switch (number.kind) {
    case Number::Kind::unsigned_integer:
        if (number.u > max)
            return reader.fail_invalid_value(number, expected);
        out = number.u;
        return true;
    case Number::Kind::signed_integer:
        return reader.fail_invalid_value(number, expected);
    case Number::Kind::floating:
        break;
    }
    return reader.fail_here(
        fmt::format("invalid type: {}, expected {}", json::describe(number), expected));
}

// These adapters bind the member pointer as a template argument, so each field reader fits the
// plain function pointer type of Field.
template <auto member, class R> bool text_field(Reader &reader, R &record) {
    return read_text(reader, record.*member);
}

template <auto member, class R> bool u64_field(Reader &reader, R &record) {
    return read_unsigned(reader, UINT64_MAX, "u64", record.*member);
}

template <auto member, class R> bool u32_field(Reader &reader, R &record) {
    std::uint64_t value = 0;
    if (!read_unsigned(reader, UINT32_MAX, "u32", value))
        return false;
    // The cast cannot truncate: read_unsigned has already refused anything above UINT32_MAX.
    record.*member = static_cast<std::uint32_t>(value);
    return true;
}

// Declared ahead because list fields of ListDistributionResult and ArticlesFile come back into
// read_record for their elements.
template <class R> bool read_record(Reader &reader, R &out);

// After the element before it (or the opening bracket): is there a further element?
bool has_next_element(Reader &reader, bool &first, bool &more) {
    // The first call only looks for ']'. Later calls require a ',' whose next byte is neither ']'
    // nor the end, e.g. [1,] fails at ']' as a trailing comma.
    const int c = reader.peek_after_white_space();
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing a list");
    if (c == ']') {
        more = false;
        return true;
    }
    if (first) {
        first = false;
        more = true;
        return true;
    }
    if (c != ',')
        return reader.fail_at_peek("expected `,` or `]`");
    reader.eat();
    const int next = reader.peek_after_white_space();
    if (next == ']')
        return reader.fail_at_peek("trailing comma");
    if (next < 0)
        return reader.fail_at_peek("EOF while parsing a value");
    more = true;
    return true;
}

// The closing bracket of an array; also run after a failure inside it, so that a failure still
// waiting for its place lands behind the bracket.
bool end_array(Reader &reader) {
    // After a finished loop the reader stands at ']'. After a failure it may stand anywhere: a ','
    // then ']' is reported as a trailing comma, anything else as trailing characters, and as the
    // first failure wins these only matter when none is kept yet.
    const int c = reader.peek_after_white_space();
    if (c == ']') {
        reader.eat();
        return true;
    }
    if (c == ',') {
        reader.eat();
        if (reader.peek_after_white_space() == ']')
            return reader.fail_at_peek("trailing comma");
        return reader.fail_at_peek("trailing characters");
    }
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing a list");
    return reader.fail_at_peek("trailing characters");
}

bool end_object(Reader &reader) {
    // Unlike end_array, a ',' here is reported as a trailing comma without looking at what
    // follows.
    const int c = reader.peek_after_white_space();
    if (c == '}') {
        reader.eat();
        return true;
    }
    if (c == ',')
        return reader.fail_at_peek("trailing comma");
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing an object");
    return reader.fail_at_peek("trailing characters");
}

bool read_file_entry(Reader &reader, FileEntry &out);
bool read_article(Reader &reader, Article &out);
// Overloads that let read_list choose the element reader by element type.
bool read_element(Reader &reader, FileEntry &out) {
    return read_file_entry(reader, out);
}
bool read_element(Reader &reader, Article &out) {
    return read_article(reader, out);
}

// An upper bound on the records written as objects in the rest of the document, to size the
// list once: growing a list of thousands of records copies it several times into fresh memory.
// Each such record opens a brace and takes at least `min_object_bytes`, which bounds a hostile
// document's reservation by its own length.
template <class R> std::size_t likely_record_count(std::string_view rest) {
    // E.g. 1000 bytes left holding 40 braces, for FileEntry (68 bytes each): min(40, 1000/68 + 1 =
    // 15) = 15. Braces inside strings or nested objects count too, and records written as arrays
    // have none.
    const auto braces = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '{'));
    return std::min(braces, rest.size() / Shape<R>::min_object_bytes + 1);
}

// The opening bracket of a sequence, after white space.
bool open_sequence(Reader &reader) {
    const int c = reader.peek_after_white_space();
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing a value");
    if (c != '[')
        return reader.fail_invalid_type("a sequence");
    reader.eat();
    return true;
}

// The elements of an opened sequence, each read by `read_one`, and its closing bracket.
template <class F> bool read_each_element(Reader &reader, F read_one) {
    bool first = true;
    for (;;) {
        bool more = false;
        if (!has_next_element(reader, first, more))
            return false;
        if (!more)
            break;
        if (!read_one())
            return false;
    }
    return end_array(reader);
}

template <class R> bool read_list(Reader &reader, std::vector<R> &out) {
    if (!open_sequence(reader))
        return false;
    out.reserve(out.size() + likely_record_count<R>(reader.rest()));
    // emplace_back builds the element before it is read. A failed element stays in out, but the
    // failure makes the whole document's read fail.
    return read_each_element(reader, [&] { return read_element(reader, out.emplace_back()); });
}

// A file list read into views: the document's own bytes, writable, and where texts with escapes
// are kept.
struct ListedFilesReading {
    // Kept texts are spans into this buffer, so it must outlive the returned ListedFiles.
    std::span<char> document;
    ListedFiles files;

    // A text read from the document, whose raw form began at `raw`, as a view that outlives the
    // reader's next string.
    std::span<char> keep(std::string_view text, const char *raw, const char *raw_end) {
        // A string without escapes comes back from the reader as a view into the document itself
        // and is returned in place. The addresses are compared as integers so that a view into the
        // reader's scratch buffer can be tested too.
        const auto begin = reinterpret_cast<std::uintptr_t>(document.data());
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        if (at >= begin && at - begin <= document.size() &&
            text.size() <= document.size() - (at - begin))
            return document.subspan(at - begin, text.size());
        // Unescaped by the reader into its own buffer, which the next string reuses. The unescaped
        // text is never longer than its raw form, which the reader has passed for good, so it is
        // put there; unless it holds a line feed, which would move the line of a later refusal.
        const auto raw_at = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(raw) - begin);
        if (text.size() <= static_cast<std::size_t>(raw_end - raw) &&
            text.find('\n') == std::string_view::npos) {
            std::copy(text.begin(), text.end(),
                      document.begin() + static_cast<std::ptrdiff_t>(raw_at));
            return document.subspan(raw_at, text.size());
        }
        // Otherwise the text is copied into the list's own storage.
        auto &kept = files.unescaped.emplace_back(text);
        return std::span<char>(kept.data(), kept.size());
    }
};

// Pairs one file with its list, so that the field readers of an element can reach keep().
struct ListedFileReading {
    ListedFilesReading *list = nullptr;
    ListedFile file;
};

// A text field kept as a view, where it stands in the document.
bool kept_text(Reader &reader, ListedFileReading &element, std::span<char> &out) {
    if (!open_string(reader))
        return false;
    // Taken after the opening quote, so keep() knows where the raw text begins; the end passed
    // below is one byte before the reader's position after the string, at the closing quote, so
    // both quotes are excluded.
    const char *raw = reader.rest().data();
    std::string_view text;
    if (!reader.read_string(text))
        return false;
    out = element.list->keep(text, raw, reader.rest().data() - 1); // before the closing quote
    return true;
}

// Fields the list does not keep are still required and checked as strings, but nothing is kept of
// them.
bool ignored_text_field(Reader &reader, ListedFileReading &) {
    std::string_view text;
    return read_text_view(reader, text);
}

bool read_listed_file_list(Reader &reader, ListedFilesReading &list, std::vector<ListedFile> &out) {
    if (!open_sequence(reader))
        return false;
    out.reserve(out.size() + likely_record_count<FileEntry>(reader.rest()));
    // A fraction of the document's own size at most.
    platform::map_for_writing(out.data() + out.size(),
                              (out.capacity() - out.size()) * sizeof(ListedFile));
    // Each element is read into a fresh ListedFileReading and appended only after it has been
    // fully read, so a failed element adds nothing to out.
    return read_each_element(reader, [&] {
        ListedFileReading element{&list, {}};
        if (!read_record(reader, element))
            return false;
        out.push_back(element.file);
        return true;
    });
}

bool read_file_entry(Reader &reader, FileEntry &out) {
    return read_record(reader, out);
}
bool read_article(Reader &reader, Article &out) {
    return read_record(reader, out);
}
bool read_file_entry_list(Reader &reader, std::vector<FileEntry> &out) {
    return read_list(reader, out);
}
bool read_article_list(Reader &reader, std::vector<Article> &out) {
    return read_list(reader, out);
}

// first tells a leading ',' apart from a missing one; seen holds one bit per field in table order,
// hence at most 32 fields.
template <class R> bool read_members(Reader &reader, R &out) {
    constexpr auto fields = std::span(Shape<R>::fields);
    static_assert(fields.size() <= 32);
    std::uint32_t seen = 0;
    bool first = true;
    for (;;) {
        int c = reader.peek_after_white_space();
        if (c == '}')
            break;
        // A ',' is accepted only after a member, and the byte after it must open a key. E.g.
        // {"a":1,} fails at '}' as a trailing comma, {,} fails at ',' as a key that is not a
        // string, and {"a":1 "b":2} fails at the second quote.
        if (c == ',' && !first) {
            reader.eat();
            c = reader.peek_after_white_space();
        } else if (c >= 0) {
            if (!first)
                return reader.fail_at_peek("expected `,` or `}`");
            first = false;
        } else {
            return reader.fail_at_peek("EOF while parsing an object");
        }
        if (c == '}')
            return reader.fail_at_peek("trailing comma");
        if (c < 0)
            return reader.fail_at_peek("EOF while parsing a value");
        if (c != '"')
            return reader.fail_at_peek("key must be a string");
        reader.eat();
        std::string_view key;
        if (!reader.read_string(key))
            return false;

        // index equal to fields.size() marks an unknown key, whose value is skipped after the
        // colon, so unknown fields are allowed; a repeated unknown key is not tracked.
        std::size_t index = 0;
        while (index < fields.size() && fields[index].key != key)
            ++index;
        if (index < fields.size() && (seen & (1u << index)))
            return reader.fail_unplaced(fmt::format("duplicate field `{}`", fields[index].key));

        const int colon = reader.peek_after_white_space();
        if (colon < 0)
            return reader.fail_at_peek("EOF while parsing an object");
        if (colon != ':')
            return reader.fail_at_peek("expected `:`");
        reader.eat();

        if (index == fields.size()) {
            if (!reader.skip_value())
                return false;
            continue;
        }
        if (!fields[index].read(reader, out))
            return false;
        // The bit is set only after a successful read; a failed read has already ended the record.
        seen |= 1u << index;
    }
    // Only the first missing field in table order is reported, e.g. an Article without title and
    // order gives `missing field `title``.
    for (std::size_t index = 0; index < fields.size(); ++index)
        if (!(seen & (1u << index)))
            return reader.fail_unplaced(fmt::format("missing field `{}`", fields[index].key));
    return true;
}

// A short array fails with its length, e.g. the FileEntry ["a","b"] gives `invalid length 2,
// expected struct FileEntry with 6 elements`. Extra elements are left to end_array, which reports
// them at the ','.
template <class R> bool read_elements(Reader &reader, R &out) {
    constexpr auto fields = std::span(Shape<R>::fields);
    bool first = true;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        bool more = false;
        if (!has_next_element(reader, first, more))
            return false;
        if (!more)
            return reader.fail_unplaced(
                fmt::format("invalid length {}, expected {}", index, Shape<R>::array_expectation));
        if (!fields[index].read(reader, out))
            return false;
    }
    return true;
}

// A record as an object of its fields or as an array of them in field order.
template <class R> bool read_record(Reader &reader, R &out) {
    const int c = reader.peek_after_white_space();
    if (c < 0)
        return reader.fail_at_peek("EOF while parsing a value");
    bool read = false;
    if (c == '{') {
        reader.eat();
        read = read_members(reader, out);
        // The closing call comes first in the &&, so it runs even after the members failed and the
        // reader passes the bracket when it can, before place_failure.
        read = end_object(reader) && read;
    } else if (c == '[') {
        reader.eat();
        read = read_elements(reader, out);
        read = end_array(reader) && read;
    } else {
        return reader.fail_invalid_type(Shape<R>::expectation);
    }
    if (!read)
        reader.place_failure();
    return read;
}

template <class R> support::Result<R> read_document(std::string_view document) {
    Reader reader(document);
    R record;
    // The trailing check runs only after a successful record. failed() decides the result, because
    // the check records a failure without returning one.
    if (read_record(reader, record) && reader.peek_after_white_space() >= 0)
        reader.fail_at_peek("trailing characters");
    if (reader.failed())
        return support::fail_text(reader.failure_text());
    return record;
}

template <> struct Shape<VersionFile> {
    static constexpr std::string_view expectation = "struct VersionFile";
    static constexpr std::string_view array_expectation = "struct VersionFile with 1 element";
    // A single field, so the array form is a one-element array.
    static constexpr Field<VersionFile> fields[] = {
        {"version", &text_field<&VersionFile::version>},
    };
};

template <> struct Shape<FileEntry> {
    static constexpr std::string_view expectation = "struct FileEntry";
    static constexpr std::string_view array_expectation = "struct FileEntry with 6 elements";
    // {"name":"","path":"","size":0,"modified":"","hash":"","fileType":""}
    static constexpr std::size_t min_object_bytes = 68;
    static constexpr Field<FileEntry> fields[] = {
        {"name", &text_field<&FileEntry::name>}, {"path", &text_field<&FileEntry::path>},
        {"size", &u64_field<&FileEntry::size>},  {"modified", &text_field<&FileEntry::modified>},
        {"hash", &text_field<&FileEntry::hash>}, {"fileType", &text_field<&FileEntry::file_type>},
    };
};

// Both lists use FileEntry's rules, so either form of FileEntry is accepted inside them.
template <> struct Shape<ListDistributionResult> {
    static constexpr std::string_view expectation = "struct ListDistributionResult";
    static constexpr std::string_view array_expectation =
        "struct ListDistributionResult with 2 elements";
    static constexpr Field<ListDistributionResult> fields[] = {
        {"gameFiles",
         [](Reader &r, ListDistributionResult &l) {
             return read_file_entry_list(r, l.game_files);
         }},
        {"updates",
         [](Reader &r, ListDistributionResult &l) { return read_file_entry_list(r, l.updates); }},
    };
};

// The shapes of FileEntry and ListDistributionResult, with their texts, read into views.
template <> struct Shape<ListedFileReading> {
    // Same refusal texts as FileEntry, so a listed-file read refuses a record with the same
    // messages as read_list_distribution_result.
    static constexpr std::string_view expectation = Shape<FileEntry>::expectation;
    static constexpr std::string_view array_expectation = Shape<FileEntry>::array_expectation;
    static constexpr Field<ListedFileReading> fields[] = {
        {"name", &ignored_text_field},
        {"path", [](Reader &r, ListedFileReading &e) { return kept_text(r, e, e.file.path); }},
        {"size",
         [](Reader &r, ListedFileReading &e) {
             return read_unsigned(r, UINT64_MAX, "u64", e.file.size);
         }},
        {"modified", &ignored_text_field},
        {"hash",
         [](Reader &r, ListedFileReading &e) {
             std::span<char> kept;
             if (!kept_text(r, e, kept))
                 return false;
             // Only the path is kept as a writable span; the hash is a read-only view of the same
             // kept storage.
             e.file.hash = std::string_view(kept.data(), kept.size());
             return true;
         }},
        {"fileType", &ignored_text_field},
    };
};
// Keeps the field count equal to FileEntry's, so the array form of a listed file has the same
// length as a FileEntry's.
static_assert(std::size(Shape<ListedFileReading>::fields) == std::size(Shape<FileEntry>::fields));

template <> struct Shape<ListedFilesReading> {
    static constexpr std::string_view expectation = Shape<ListDistributionResult>::expectation;
    static constexpr std::string_view array_expectation =
        Shape<ListDistributionResult>::array_expectation;
    static constexpr Field<ListedFilesReading> fields[] = {
        {"gameFiles",
         [](Reader &r, ListedFilesReading &l) {
             return read_listed_file_list(r, l, l.files.game_files);
         }},
        {"updates",
         [](Reader &r, ListedFilesReading &l) {
             return read_listed_file_list(r, l, l.files.updates);
         }},
    };
};

template <> struct Shape<Article> {
    static constexpr std::string_view expectation = "struct Article";
    static constexpr std::string_view array_expectation = "struct Article with 5 elements";
    // {"badge":"","title":"","link":"","order":0,"description":""}
    static constexpr std::size_t min_object_bytes = 60;
    // write_article passes this table to write_object, so the keys are written in this order
    // through each field's third entry.
    static constexpr Field<Article> fields[] = {
        {"badge", &text_field<&Article::badge>, &jw::member::text<&Article::badge>},
        {"title", &text_field<&Article::title>, &jw::member::text<&Article::title>},
        {"link", &text_field<&Article::link>, &jw::member::text<&Article::link>},
        {"order", &u32_field<&Article::order>, &jw::member::unsigned_number<&Article::order>},
        {"description", &text_field<&Article::description>,
         &jw::member::text<&Article::description>},
    };
};

template <> struct Shape<ArticlesFile> {
    static constexpr std::string_view expectation = "struct ArticlesFile";
    static constexpr std::string_view array_expectation = "struct ArticlesFile with 1 element";
    static constexpr Field<ArticlesFile> fields[] = {
        {"articles", [](Reader &r, ArticlesFile &a) { return read_article_list(r, a.articles); }},
    };
};

} // namespace

support::Result<VersionFile> read_version_file(std::string_view document) {
    return read_document<VersionFile>(document);
}

support::Result<ListDistributionResult> read_list_distribution_result(std::string_view document) {
    return read_document<ListDistributionResult>(document);
}

support::Result<ListedFiles> read_listed_files(std::span<char> document) {
    // Same flow as read_document, but the record holding the document's span is built here and
    // only its files are returned; read_record may overwrite parts of document with unescaped
    // texts.
    Reader reader(std::string_view(document.data(), document.size()));
    ListedFilesReading reading{document, {}};
    if (read_record(reader, reading) && reader.peek_after_white_space() >= 0)
        reader.fail_at_peek("trailing characters");
    if (reader.failed())
        return support::fail_text(reader.failure_text());
    // Moving returns the files with their unescaped storage, to which some kept spans may point.
    return std::move(reading.files);
}

support::Result<ArticlesFile> read_articles_file(std::string_view document) {
    return read_document<ArticlesFile>(document);
}

support::Result<FileEntry> read_file_entry_document(std::string_view document) {
    return read_document<FileEntry>(document);
}

support::Result<Article> read_article_document(std::string_view document) {
    return read_document<Article>(document);
}

void write_article(std::string &out, const Article &article) {
    jw::write_object(out, article, Shape<Article>::fields);
}

std::string write_article_list(const std::vector<Article> &articles) {
    std::string out;
    // Each article goes through write_article; fetch_article_list returns this text as the
    // command's result.
    jw::write_array(out, articles, &write_article);
    return out;
}

} // namespace distribution
