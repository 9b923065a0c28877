#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// Writes JSON text token by token, compact (the socket form) or pretty (the state files:
// two spaces per level, ": " after names, "[]" and "{}" when empty, no final line feed).
// Strings are escaped as the protocol writes them: \" \\ \b \f \n \r \t, \u00xx for other
// control characters, everything else as UTF-8 (invalid bytes become U+FFFD).
class JsonWriter {
public:
    explicit JsonWriter(bool pretty = false) : pretty_(pretty) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);
    void floating(double value);
    void string(std::string_view value);
    void json(const nlohmann::json& value);

    std::string take() { return std::move(out_); }

private:
    void open(char bracket);
    void close(char bracket);
    void before_value();
    void write_string(std::string_view value);
    void new_line();

    std::string out_;
    bool pretty_;
    std::vector<bool> empty_;  // per open container: nothing written in it yet
    bool after_key_ = false;
};

}  // namespace protocol
