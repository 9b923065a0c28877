/*
 * Supplies the non-template side of decoding: the wording of errors, the decoders for strings,
 * booleans and free JSON, and the choice of an enum's variant. Input is a BufferedValue that has
 * already been parsed, and decoders move its contents out instead of copying where they can.
 * Variant names come in as an array and go out as an index into it, so the order of that array is
 * what callers depend on. Errors carry the end of the value or member name at fault, so a position
 * can be worked out later from the text.
 */
#include "server/protocol/codec.h"

namespace protocol {

// With an enum name, the variant's name is turned from snake case to capitalised words: "key_sent"
// becomes "KeySent". Underscores are dropped, and just the letters a to z are raised.
std::string Expecting::text() const {
    if (enum_name.empty()) return "struct " + std::string(name);
    std::string out = "struct variant " + std::string(enum_name) + "::";
    bool start = true;
    for (char c : name) {
        if (c == '_') {
            start = true;
            continue;
        }
        out += start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        start = false;
    }
    return out;
}

std::string Expecting::array_text(std::size_t members) const {
    return text() + " with " + std::to_string(members) + (members == 1 ? " element" : " elements");
}

namespace errors {

// For a value of the wrong JSON type; range below is for one of an acceptable type whose content
// doesn't fit. Both quote the value, so they must run before its contents are moved out.
std::unexpected<ProtocolDecodeError> kind(const BufferedValue& value, std::string_view expected) {
    return decode_error("invalid type: " + value.describe() + ", expected " + std::string(expected), value.consumed());
}

std::unexpected<ProtocolDecodeError> range(const BufferedValue& value, std::string_view expected) {
    return decode_error("invalid value: " + value.describe() + ", expected " + std::string(expected), value.consumed());
}

std::unexpected<ProtocolDecodeError> length(std::size_t position, const std::string& expected, std::size_t consumed) {
    return decode_error("invalid length " + std::to_string(position) + ", expected " + expected, consumed);
}

std::unexpected<ProtocolDecodeError> surplus(std::size_t total, std::size_t members, std::size_t consumed) {
    return decode_error("invalid length " + std::to_string(total) + ", expected " + std::to_string(members) +
                            (members == 1 ? " element in sequence" : " elements in sequence"),
                        consumed);
}

std::unexpected<ProtocolDecodeError> missing(std::string_view name, std::size_t consumed) {
    return decode_error("missing field `" + std::string(name) + "`", consumed);
}

std::unexpected<ProtocolDecodeError> duplicate(std::string_view name, std::size_t consumed) {
    return decode_error("duplicate field `" + std::string(name) + "`", consumed);
}

std::unexpected<ProtocolDecodeError> past_bound(std::string_view name, std::size_t consumed) {
    auto error = decode_error("field `" + std::string(name) + "` holds more than it may", consumed);
    // The flag lets a caller tell an oversized member from a malformed one without looking at the
    // message.
    error.error().past_bound = true;
    return error;
}

std::unexpected<ProtocolDecodeError> unknown_variant(std::string_view found, const std::string_view* names,
                                                     std::size_t count, std::size_t consumed) {
    std::string message = "unknown variant `" + std::string(found) + "`, ";
    if (count == 0) {
        message += "there are no variants";
    } else {
        message += "expected ";
        // One name reads "expected `a`", two read "expected `a` or `b`", and three read "expected
        // one of `a`, `b`, `c`".
        if (count > 2) message += "one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) message += count == 2 ? " or " : ", ";
            message += "`" + std::string(names[i]) + "`";
        }
    }
    return decode_error(std::move(message), consumed);
}

}  // namespace errors

Decoded<std::string> Codec<kind::String>::decode(BufferedValue&& value) {
    if (auto* s = value.string()) return std::move(*s);
    return errors::kind(value, "a string");
}

Decoded<bool> Codec<kind::Boolean>::decode(BufferedValue&& value) {
    if (auto* b = value.boolean()) return *b;
    return errors::kind(value, "a boolean");
}

// Has a result for every kind of value and returns no error, which is why the recursive calls are
// dereferenced without a check. Nesting is as deep as the value given, so the reader's depth limit
// also bounds this recursion.
Decoded<nlohmann::json> Codec<kind::Json>::decode(BufferedValue&& value) {
    if (value.is_null()) return nullptr;
    if (auto* b = value.boolean()) return *b;
    if (auto* u = value.unsigned_integer()) return *u;
    if (auto* n = value.negative_integer()) return n->value;
    if (auto* f = value.floating()) return *f;
    if (auto* s = value.string()) return std::move(*s);
    if (auto* items = value.array()) {
        nlohmann::json out = nlohmann::json::array();
        for (auto& item : *items) out.push_back(*decode(std::move(item)));
        return out;
    }
    // The other kinds have been ruled out above, so object() isn't null here. Of repeated names
    // the last one wins, because each assignment replaces the one before.
    nlohmann::json out = nlohmann::json::object();
    for (auto& member : *value.object()) out[member.name] = *decode(std::move(member.value));
    return out;
}

namespace detail {

namespace {
// Exact, case-sensitive comparison in array order; the first match is returned.
std::optional<std::size_t> find_name(std::string_view name, const std::string_view* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}
}  // namespace

// Accepts a variant without data as "a", {"a":null} or {"a":{}}. An object with more or fewer than
// one member, or with any other inner value, is refused.
Decoded<std::size_t> unit_index(BufferedValue&& value, const std::string_view* names, std::size_t count) {
    if (auto* s = value.string()) {
        if (auto i = find_name(*s, names, count)) return *i;
        return errors::unknown_variant(*s, names, count, value.consumed());
    }
    if (auto* members = value.object()) {
        if (members->size() != 1) return errors::range(value, "map with a single key");
        auto& member = members->front();
        auto i = find_name(member.name, names, count);
        if (!i) return errors::unknown_variant(member.name, names, count, member.name_consumed);
        const auto* inner = member.value.object();
        if (!member.value.is_null() && !(inner && inner->empty())) return errors::kind(member.value, "unit");
        return *i;
    }
    return errors::kind(value, "string or map");
}

Decoded<std::size_t> tag_index(const BufferedValue& tag, const std::string_view* names, std::size_t count,
                               bool catch_all) {
    if (auto* s = tag.string()) {
        if (auto i = find_name(*s, names, count)) return *i;
        // `count` is one past the last index and stands for "none of the names"; a caller that
        // sets `catch_all` must handle it before indexing the names.
        if (catch_all) return count;
        return errors::unknown_variant(*s, names, count, tag.consumed());
    }
    // An index is accepted in place of a name unless there is a catch-all: with three names 0 to 2
    // pass and 3 is out of range.
    if (auto* u = tag.unsigned_integer(); u && !catch_all) {
        if (*u < count) return static_cast<std::size_t>(*u);
        return errors::range(tag, "variant index 0 <= i < " + std::to_string(count));
    }
    return errors::kind(tag, "variant identifier");
}

// Separates the tag from the rest, which keeps its order and the original end position for later
// errors. {"t":"a","x":1} with tag "t" leaves {"x":1}, and ["a",1] leaves [1].
Decoded<TagSplit> split_tag(BufferedValue&& value, std::string_view tag_member, std::string_view enum_name,
                            const std::string_view* names, std::size_t count, bool catch_all) {
    if (auto* members = value.object()) {
        std::optional<std::size_t> index;
        BufferedValue::Object rest;
        rest.reserve(members->size());
        for (auto& member : *members) {
            if (member.name != tag_member) {
                rest.push_back(std::move(member));
                continue;
            }
            // The loop goes on after the tag is found, so it may stand anywhere among the members
            // and a second one is still caught.
            if (index) return errors::duplicate(tag_member, member.name_consumed);
            auto found = tag_index(member.value, names, count, catch_all);
            if (!found) return std::unexpected(std::move(found.error()));
            index = *found;
        }
        if (!index) return errors::missing(tag_member, value.consumed());
        return TagSplit{*index, BufferedValue(std::move(rest), value.consumed())};
    }
    if (auto* items = value.array()) {
        if (items->empty()) return errors::missing(tag_member, value.consumed());
        auto found = tag_index(items->front(), names, count, catch_all);
        if (!found) return std::unexpected(std::move(found.error()));
        // Skipping the first item relies on the empty array having been refused above.
        BufferedValue::Array rest(std::make_move_iterator(items->begin() + 1), std::make_move_iterator(items->end()));
        return TagSplit{*found, BufferedValue(std::move(rest), value.consumed())};
    }
    return errors::kind(value, "internally tagged enum " + std::string(enum_name));
}

}  // namespace detail

}  // namespace protocol
