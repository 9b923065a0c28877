#pragma once

// The daemon's log: one line per event in "tolvad.log",
//   <UTC time, RFC 3339 with microseconds>Z <level, 5 columns> <target>: <message> name=value ...
// filtered by directives such as "info" or "warn,tolvad::server=debug" (TOLVAD_LOG).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace server::log {

enum class Level { error = 1, warn, info, debug, trace };

// A value as the log shows it: control characters escaped, at most `max_value_bytes` bytes
// (cut on a character boundary, then "…"), so that no peer can forge lines or fill the disk.
inline constexpr std::size_t max_value_bytes = 200;
std::string bounded_value(std::string_view value);

struct Field {
    std::string_view name;
    std::string value;
    template <typename T>
    Field(std::string_view name, const T& value) : name(name), value(bounded_value(fmt::format("{}", value))) {}
};

// Past this size the log becomes "<name>.1" (replacing the one before) and a new file starts.
inline constexpr std::uint64_t rotation_bytes = 16u << 20;

// Opens `path` for appending and sends events there, filtered by `directives` ("info"
// when they do not parse). False when the file cannot be opened or is not a regular file
// of this user (a link is never followed): logging stays off.
bool open(const std::filesystem::path& path, std::string_view directives, std::uint64_t rotate_at = rotation_bytes);

// Ends logging and releases the file (for tests).
void close();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

// The line for one event, as written to the file (without its line feed).
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields);

inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::debug, target, message, fields);
}

// Lets a warning a peer can repeat at will through at most once a second, so a flood of
// them cannot push every other line out of the log. Each line let through carries how many
// were held back since the one before. Safe from any thread.
class RepeatLimit {
public:
    using Clock = std::chrono::steady_clock;
    // None while the line is held back; otherwise the number held back before it.
    std::optional<std::uint64_t> admit(Clock::time_point now);

private:
    std::mutex mutex_;
    std::optional<Clock::time_point> last_;
    std::uint64_t held_ = 0;
};

// Targets of the daemon's modules.
inline constexpr std::string_view entry = "tolvad";
inline constexpr std::string_view core = "tolvad::server";
inline constexpr std::string_view network = "tolvad::server::network";
inline constexpr std::string_view session = "tolvad::server::session";
inline constexpr std::string_view files = "tolvad::server::files";
inline constexpr std::string_view transcript = "tolvad::server::transcript";

}  // namespace server::log
