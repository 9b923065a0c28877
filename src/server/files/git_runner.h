#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "server/files/child_process.h"
#include "server/files/io_error.h"
#include "server/runtime/channels.h"

namespace server::files {

struct GitRunOutput {
    std::int32_t status = -1;
    std::optional<std::string> stdout_bytes;  // none when over the output limit or out of room
    std::string stderr_text;                  // the tail, as UTF-8
    bool out_of_room = false;                 // the output did not fit in the room for held output
    runtime::BudgetShare held{};              // what `stdout_bytes` takes of that room
    bool out_of_time = false;                 // stopped at the run's time limit
};

// Where the output that runs hold is counted: in the room of all runs, and within it in the
// share of the party the run serves, so that one party cannot fill the room for the others.
// None counts nothing.
struct HeldOutput {
    runtime::Budget* all = nullptr;
    runtime::Budget* party = nullptr;
};

struct GitLimits {
    std::size_t max_stdout = 0x4000000;
    std::size_t stderr_tail = 0x8000;
    // Counted past a first read buffer of each run, so that small answers never depend on the
    // room large ones take.
    HeldOutput held_output{};
};

struct GitRun {
    std::string folder;
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::chrono::milliseconds time_limit{60000};
    bool operation = false;
    bool confined = false;  // a paired device's run: confined even as an operation
};

// The child's environment: `base` with the git settings of a query, or of an operation
// run over the login shell's variables.
Environment git_environment(const Environment& base, bool operation, const Environment& login);

// The environment of a paired device's run: as above, but with no GIT_* variable of the
// daemon or the login shell and without the system's git configuration.
Environment confined_git_environment(const Environment& base, bool operation, const Environment& login);

// Runs "git -C <folder> -c core.quotePath=false <args>"; a read, and any run of a device, with
// settings that keep git from running programs a repository names; a start failure is the error.
// A read's listing of filter drivers takes of its time; when that runs out during the listing,
// the read is not started and the listing's end is the answer. Dropping the coroutine (a
// cancelled race) kills git and its process group.
boost::asio::awaitable<std::expected<GitRunOutput, IoError>> run_git(GitRun run, Environment environment,
                                                                     GitLimits limits = {});

// The same run to its end on the calling thread, which it blocks: for work on a blocking pool.
std::expected<GitRunOutput, IoError> run_git_to_end(GitRun run, Environment environment, GitLimits limits = {});

// The login shell's variables, resolved once per process by the first caller (blocking).
const Environment& login_environment();

struct LoginShellRun {
    std::string shell;
    Environment environment;  // the daemon's, to which the marker variable is added
    std::string directory;
    std::chrono::milliseconds time_limit{10000};
};

// The environment the login shell reports, over `base`; none when the shell failed.
std::optional<Environment> resolve_login_environment(const LoginShellRun& run, const Environment& base);

}  // namespace server::files
