#include "server/protocol/json_writer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "server/protocol/buffered_value.h"

namespace protocol {

void JsonWriter::new_line() {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    if (pretty_) new_line();
}

void JsonWriter::open(char bracket) {
    before_value();
    out_ += bracket;
    empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (pretty_ && !was_empty) new_line();
    out_ += bracket;
}

void JsonWriter::key(std::string_view name) {
    before_value();
    write_string(name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::signed_integer(std::int64_t value) {
    before_value();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::floating(double value) {
    if (!std::isfinite(value)) return null();
    before_value();
    out_ += format_float(value);
}

void JsonWriter::string(std::string_view value) {
    before_value();
    write_string(value);
}

void JsonWriter::write_string(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t i = 0;
    while (i < value.size()) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            // Copy a well-formed sequence, replace anything else.
            if (const std::size_t n = base::utf8_sequence_length(value, i)) {
                out_.append(value.substr(i, n));
                i += n;
            } else {
                out_ += "\xEF\xBF\xBD";
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
            } else {
                out_ += static_cast<char>(c);
            }
        }
        ++i;
    }
    out_ += '"';
}

void JsonWriter::json(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded: return null();
    case Type::boolean: return boolean(value.get<bool>());
    case Type::number_unsigned: return unsigned_integer(value.get<std::uint64_t>());
    case Type::number_integer: return signed_integer(value.get<std::int64_t>());
    case Type::number_float: return floating(value.get<double>());
    case Type::string: return string(value.get_ref<const std::string&>());
    case Type::array:
        begin_array();
        for (const auto& item : value) json(item);
        return end_array();
    case Type::object:
        begin_object();
        for (const auto& [name, item] : value.items()) {
            key(name);
            json(item);
        }
        return end_object();
    case Type::binary:
        begin_array();
        for (auto byte : value.get_binary()) unsigned_integer(byte);
        return end_array();
    }
}

}  // namespace protocol
