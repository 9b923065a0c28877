#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace protocol {

// The one error value of protocol decoding. `message` carries no position; `consumed`
// says how many bytes of the text had been read when the failure was found, where known.
struct ProtocolDecodeError {
    std::string message;
    std::optional<std::size_t> consumed;
    bool past_bound = false;  // a member held more than its bound

    // The message followed by " at line L column C" within `text` (when the position is known).
    std::string with_position(std::string_view text) const;
};

template <class T>
using Decoded = std::expected<T, ProtocolDecodeError>;

inline std::unexpected<ProtocolDecodeError> decode_error(std::string message,
                                                         std::optional<std::size_t> consumed = {}) {
    return std::unexpected(ProtocolDecodeError{std::move(message), consumed});
}

// One JSON value held in memory after parsing. Numbers keep the reader's classification:
// unsigned, negative (never zero) or float; objects keep their members in arrival order,
// repeated names included.
class BufferedValue {
public:
    struct Member;
    using Array = std::vector<BufferedValue>;
    using Object = std::vector<Member>;
    struct Negative {
        std::int64_t value;
    };

    using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, Negative, double, std::string, Array, Object>;

    // Defined below, where `Member` is complete.
    BufferedValue();
    template <class V>
        requires(!std::is_same_v<std::remove_cvref_t<V>, BufferedValue> && std::is_constructible_v<Storage, V &&>)
    BufferedValue(V&& value, std::size_t end = 0);

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const std::uint64_t* unsigned_integer() const { return std::get_if<std::uint64_t>(&storage_); }
    const Negative* negative_integer() const { return std::get_if<Negative>(&storage_); }
    const double* floating() const { return std::get_if<double>(&storage_); }
    std::string* string() { return std::get_if<std::string>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    Array* array() { return std::get_if<Array>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }
    Object* object() { return std::get_if<Object>(&storage_); }
    const Object* object() const { return std::get_if<Object>(&storage_); }

    // Bytes of the text read up to and including this value's last character.
    std::size_t consumed() const { return end_; }

    // What an error message calls this value: "integer `5`", "string \"a\"", "map" ...
    std::string describe() const;

private:
    static std::uint32_t clamp(std::size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n); }

    Storage storage_;
    std::uint32_t end_ = 0;
};

struct BufferedValue::Member {
    std::string name;
    BufferedValue value;
    std::uint32_t name_consumed = 0;  // bytes read up to the name's closing quote
};

inline BufferedValue::BufferedValue() : storage_(nullptr) {}

template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, BufferedValue> &&
             std::is_constructible_v<BufferedValue::Storage, V &&>)
BufferedValue::BufferedValue(V&& value, std::size_t end) : storage_(std::forward<V>(value)), end_(clamp(end)) {}

struct ReadLimits {
    std::size_t max_depth = 128;        // nested arrays and objects
    std::size_t max_values = 1u << 20;  // values of every kind in one text
    // Files other programs write: invalid UTF-8 and lone surrogate escapes read as U+FFFD
    // (one for each maximal ill-formed sequence) instead of failing the text.
    bool replace_invalid = false;
};

// Reads exactly one JSON value; only space, tab, line feed and carriage return may surround it.
Decoded<BufferedValue> read_json(std::string_view text, const ReadLimits& limits = {});

// Shortest text that reads back to the same double, laid out as "2.0", "0.001", "1e20", "-0.0".
std::string format_float(double value);

// A string as it appears in error texts: quoted, with \" \\ \t \r \n \0 and \u{..} escapes.
std::string debug_quoted(std::string_view text);

}  // namespace protocol
