#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hook {

// Where `tolva-hook` and `tolvad hook` part ways: the program refuses socket paths over
// 103 bytes itself, the daemon lets a path that does not fit the address fail to connect.
struct Mode {
    std::size_t max_socket_path;
};

inline constexpr Mode program_mode{103};
inline constexpr Mode daemon_mode{107};

// Reads the descriptor to its end; none when it held more than `max_payload` bytes.
std::optional<std::string> read_payload(int fd);

// One connection, one message, no answer; every failure is silent. Connecting and writing
// together wait out an upgrade's pause and take at most ten seconds, so an agent is never
// held up for long by a stuck reader.
void send_message(const Mode& mode, std::string_view socket_path, std::string_view message);

// One hook event: standard input, the environment and the parent processes in, at most
// one message out to `TOLVA_SOCKET`. The caller exits with status 0 whatever happened.
void run(const Mode& mode, std::string_view agent);

}  // namespace hook
