#pragma once

// "handoff.json": what a daemon hands to the newer build that replaces it by exec.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fd.h"
#include "server/protocol/file_io.h"
#include "server/protocol/codec.h"
#include "server/protocol/records.h"

namespace protocol {

inline constexpr std::uint32_t kHandoffVersion = 1;

struct SessionHandoff {
    std::string id{};
    std::int32_t master_fd = -1;
    std::int32_t pid = 0;  // the child, also its process group
    Size size{};
    std::optional<Size> client_size{};
    std::optional<std::string> project{};
    std::string snapshot{};  // base64 of the terminal state in VT form
    std::optional<std::string> startup{};
    bool prompt_seen = false;
    std::optional<std::string> pwd{};
    bool closing = false;
    std::optional<std::int32_t> exited{};  // read back, null is a child that has not ended
    std::optional<std::int32_t> foreground{};
    std::optional<ProcessInfo> process{};
    std::optional<std::string> directory{};
    std::vector<std::string> hooks{};  // event log payloads, oldest first
    std::vector<std::optional<std::uint64_t>> hook_times{};

    static constexpr std::string_view record_name = "SessionHandoff";
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &SessionHandoff::id),
                          schema::required("master_fd", &SessionHandoff::master_fd),
                          schema::required("pid", &SessionHandoff::pid),
                          schema::required("size", &SessionHandoff::size),
                          schema::optional("client_size", &SessionHandoff::client_size).written_null(),
                          schema::optional("project", &SessionHandoff::project).written_null(),
                          schema::required("snapshot", &SessionHandoff::snapshot),
                          schema::optional("startup", &SessionHandoff::startup).written_null(),
                          schema::required("prompt_seen", &SessionHandoff::prompt_seen),
                          schema::optional("pwd", &SessionHandoff::pwd).written_null(),
                          schema::required("closing", &SessionHandoff::closing),
                          schema::optional("exited", &SessionHandoff::exited).written_null(),
                          schema::optional("foreground", &SessionHandoff::foreground).written_null(),
                          schema::optional("process", &SessionHandoff::process).written_null(),
                          schema::optional("directory", &SessionHandoff::directory).written_null(),
                          schema::required("hooks", &SessionHandoff::hooks),
                          schema::defaulted("hook_times", &SessionHandoff::hook_times)};
    }
    bool operator==(const SessionHandoff&) const = default;
};

struct Handoff {
    std::uint32_t version = kHandoffVersion;
    std::int32_t daemon_fd = -1;  // listening "daemon.sock"
    std::int32_t hooks_fd = -1;   // listening "hooks.sock"
    std::int32_t lock_fd = -1;    // holds the lock on "tolvad.lock"
    std::vector<SessionHandoff> sessions{};

    static constexpr std::string_view record_name = "Handoff";
    static constexpr auto fields() {
        return std::tuple{
            schema::required("version", &Handoff::version), schema::required("daemon_fd", &Handoff::daemon_fd),
            schema::required("hooks_fd", &Handoff::hooks_fd), schema::required("lock_fd", &Handoff::lock_fd),
            schema::required("sessions", &Handoff::sessions)};
    }
    bool operator==(const Handoff&) const = default;
};

// The file is written and read a session at a time, so that what is held at once is one
// session's record and a piece of its snapshot, whatever the number and size of the sessions.

// The next bytes of a session's terminal state; empty once it is all given.
using SnapshotPieces = std::function<std::string()>;

// Writes the compact record to a fresh file of mode 0600, in place once it is whole; no flush.
class HandoffWriter {
public:
    // Writes the members before "sessions"; the head's own sessions are not written.
    static base::Result<HandoffWriter> open(const std::string& path, const Handoff& head);
    // Writes one record, its "snapshot" the base64 of the pieces (the record's own is not used).
    base::Result<> write(const SessionHandoff& record, const SnapshotPieces& snapshot);
    // Closes the record and puts the file in place.
    base::Result<> finish();

private:
    HandoffWriter(std::string path, PrivateFile file) : path_(std::move(path)), file_(std::move(file)) {}
    base::Result<> put(std::string_view bytes);
    std::string path_;
    PrivateFile file_;
    bool first_ = true;
};

// Reads the record and removes the file at once, whether or not it can be read or decoded.
class HandoffReader {
public:
    // Reads the file through once, checking every record one at a time as a whole file
    // would be checked but for its snapshot, which is only read through (it is decoded when
    // its session is rebuilt), and keeps the members before "sessions" and each session's
    // record without its snapshot.
    static base::Result<HandoffReader> open(const std::string& path);
    // The file's record without its sessions.
    const Handoff& head() const { return head_; }
    // The sessions' records in file order, each with an empty snapshot; given once.
    std::vector<SessionHandoff> take_sessions() { return std::move(sessions_); }
    // Reads the record at `index` of the file's order again, snapshot and all.
    base::Result<SessionHandoff> session(std::size_t index);

private:
    HandoffReader(base::Fd file, Handoff head, std::vector<SessionHandoff> sessions, std::vector<std::uint64_t> offsets)
        : file_(std::move(file)), head_(std::move(head)), sessions_(std::move(sessions)), offsets_(std::move(offsets)) {
    }
    base::Fd file_;  // removed from the directory already
    Handoff head_;
    std::vector<SessionHandoff> sessions_;
    std::vector<std::uint64_t> offsets_;  // where each record begins
};

}  // namespace protocol
