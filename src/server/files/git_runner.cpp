/*
 * Runs git as a child process in a folder and gathers its exit status, its standard output and the
 * tail of its standard error within one time limit. The caller builds the environment first, with
 * git_environment or confined_git_environment. run_git then turns away a folder whose ".git" leads
 * elsewhere, settles the arguments and settings of a read, and hands over to run_child, which
 * races collect_output against the deadline. For operations, login_environment supplies the
 * variables of the user's login shell, asked once and kept for the process. run_git_to_end is the
 * same run for a thread that may block.
 */
#include "server/files/git_runner.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "base/git_confinement.h"
#include "base/xdg.h"
#include "server/core/log.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <set>

#include "server/files/text.h"
#include "server/core/user.h"

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;

namespace server::files {
namespace {

// An alias template, because confined_read_awaited takes the coroutine type as a template
// argument.
template <typename T>
using Task = awaitable<T>;

constexpr std::size_t read_buffer = 0x10000;

// Takes the pipe and the input by value: it runs detached, so it has to own both. An error ends
// the write quietly, since git may exit without reading all its input.
awaitable<void> write_stdin(Child::Input pipe, std::string input) {
    boost::system::error_code ec;
    co_await asio::async_write(pipe, asio::buffer(input), asio::redirect_error(use_awaitable, ec));
}

// Standard output as git writes it, or none past the limit or the room; either way git
// then meets a closed pipe instead of a full one.
struct StdoutRead {
    // Absent means cut off; a git that printed nothing leaves an empty string.
    std::optional<std::string> bytes;
    // Tells the two reasons for absent bytes apart: git_request answers "busy" for this one and
    // "too-large" otherwise.
    bool out_of_room = false;
    // Moves along with the bytes into GitRunOutput, so the room stays counted while the output
    // waits for its client.
    runtime::BudgetShare held;
};

// Outputs that fit one read buffer are not counted: a capacity of 65536 counts as 0, one of 131072
// counts in full.
std::size_t counted_capacity(std::size_t capacity) { return capacity > read_buffer ? capacity : 0; }

awaitable<StdoutRead> read_stdout_capped(Child::Pipe& pipe, const GitLimits& limits) {
    StdoutRead read{std::string(), false, runtime::BudgetShare(limits.held_output.all, limits.held_output.party)};
    std::string& out = *read.bytes;
    std::vector<char> buffer(read_buffer);
    for (;;) {
        boost::system::error_code ec;
        const std::size_t got =
            co_await pipe.async_read_some(asio::buffer(buffer), asio::redirect_error(use_awaitable, ec));
        // The end of the stream and a read error both end here with what has arrived; the exit
        // status tells whether git succeeded.
        if (ec) co_return read;
        const std::size_t size = out.size() + got;
        const bool too_large = size > limits.max_stdout;
        if (!too_large && size > out.capacity()) {
            // At least double, to a power of two: the string then allocates exactly what is
            // counted, whatever the sizes git's output arrives in.
            const std::size_t grown = std::bit_ceil(std::max(size, 2 * out.capacity()));
            // Only the difference is asked for. Growing from 65536 to 131072 takes 131072, as the
            // first buffer counted as 0; growing on to 262144 takes another 131072. The room is
            // taken before the string allocates, so a refusal costs no memory.
            read.out_of_room = !read.held.try_grow(counted_capacity(grown) - counted_capacity(out.capacity()));
            if (!read.out_of_room) out.reserve(grown);
        }
        if (too_large || read.out_of_room) {
            // collect_output still waits for the child, which would otherwise hang on a full pipe
            // until the deadline.
            pipe.close(ec);
            read.bytes.reset();
            co_return read;
        }
        out.append(buffer.data(), got);
    }
}

awaitable<std::string> read_stderr_tail(Child::Pipe& pipe, std::size_t tail) {
    std::string kept;
    std::vector<char> buffer(read_buffer);
    for (;;) {
        boost::system::error_code ec;
        const std::size_t got =
            co_await pipe.async_read_some(asio::buffer(buffer), asio::redirect_error(use_awaitable, ec));
        if (ec) break;
        kept.append(buffer.data(), got);
        // Trims only after a good deal has piled up, so that a chatty git does not shift the tail
        // at each read. With a tail of 4096 bytes it cuts once more than 73728 are held.
        if (kept.size() > 2 * tail + read_buffer) kept.erase(0, kept.size() - tail);
    }
    if (kept.size() > tail) kept.erase(0, kept.size() - tail);
    // Converted after the last cut, which may fall inside a UTF-8 sequence.
    co_return lossy_utf8(kept);
}

awaitable<GitRunOutput> collect_output(Child& child, const GitLimits& limits) {
    using namespace asio::experimental::awaitable_operators;
    // Both pipes are drained while the child is awaited: read one after the other, git could block
    // on the full one and never exit.
    auto [out, err, status] = co_await (read_stdout_capped(*child.stdout_pipe(), limits) &&
                                        read_stderr_tail(*child.stderr_pipe(), limits.stderr_tail) && child.wait());
    co_return GitRunOutput{status, std::move(out.bytes), std::move(err), out.out_of_room, std::move(out.held)};
}

Environment without_git_variables(Environment environment) {
    std::erase_if(environment, [](const auto& entry) { return entry.first.starts_with("GIT_"); });
    return environment;
}

}  // namespace

// `login` counts for operations only and wins over `base`; the fixed settings come last, so
// neither can undo them. The editor ":" does nothing and succeeds, which makes git take a prepared
// message as it is. Without optional locks, a read such as status does not take the index lock
// from a git running beside it. With prompts off, git fails instead of waiting for a password.
Environment git_environment(const Environment& base, bool operation, const Environment& login) {
    Environment out = base;
    if (operation) {
        for (const auto& [name, value] : login) out[name] = value;
        out["GIT_EDITOR"] = ":";
        out["GIT_MERGE_AUTOEDIT"] = "no";
    } else {
        out["GIT_OPTIONAL_LOCKS"] = "0";
    }
    out["GIT_TERMINAL_PROMPT"] = "0";
    return out;
}

// Both sources lose their "GIT_" variables before the merge, since the login shell could bring
// back what was taken from `base`. The variables set by git_environment are added afterwards and
// stay.
Environment confined_git_environment(const Environment& base, bool operation, const Environment& login) {
    Environment out = git_environment(without_git_variables(base), operation, without_git_variables(login));
    out["GIT_CONFIG_NOSYSTEM"] = "1";
    // Git would read a relative one from the folder it runs in: a project's file, unguarded.
    if (const auto config_home = out.find("XDG_CONFIG_HOME");
        config_home != out.end() && !::base::counts_as_xdg_folder(config_home->second))
        out.erase(config_home);
    return out;
}

namespace {

// The child is stopped `time_limit` after `started`, which may be before it starts.
awaitable<std::expected<GitRunOutput, IoError>> run_child(ChildSpec child_spec, std::optional<std::string> input,
                                                          std::chrono::steady_clock::time_point started,
                                                          std::chrono::milliseconds time_limit, GitLimits limits) {
    using namespace asio::experimental::awaitable_operators;
    const auto executor = co_await asio::this_coro::executor;
    auto child = Child::spawn(executor, child_spec);
    if (!child) co_return std::unexpected(child.error());
    // Written beside the reading of the output: git may print before it has read everything, and
    // both sides would then wait on full pipes.
    if (input)
        asio::co_spawn(executor, write_stdin(std::move(*child->take_stdin()), std::move(*input)), asio::detached);

    // Counted from `started`: with a limit of 10 seconds and a listing that took 3, the read has 7
    // left.
    asio::steady_timer deadline(executor, started + time_limit);
    boost::system::error_code ignored;
    auto finished =
        co_await (collect_output(*child, limits) || deadline.async_wait(asio::redirect_error(use_awaitable, ignored)));
    if (auto* output = std::get_if<0>(&finished)) co_return std::move(*output);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time_limit).count();
    // The output is empty, not absent: git_request takes an absent one for too large and would
    // drop this message.
    GitRunOutput stopped{-1, std::string(),
                         "git ran for more than " + std::to_string(seconds) + " seconds and was stopped."};
    stopped.out_of_time = true;
    co_return stopped;
}

// The environment with the confined settings, after any it already hands git.
Environment with_settings(Environment environment, const std::vector<base::git_confinement::Setting>& settings) {
    // Git reads the numbered settings from 0 up to this count. With a count of 2, numbers 0 and 1
    // are taken, so the inherited count is passed on. A confined environment has none, its "GIT_"
    // variables being gone.
    const auto count = environment.find("GIT_CONFIG_COUNT");
    const auto inherited = count == environment.end() ? std::nullopt : std::optional<std::string>(count->second);
    for (auto& [name, value] : base::git_confinement::environment(settings, inherited))
        environment[name] = std::move(value);
    return environment;
}

// A read's listing of filter drivers, run within the read's time; what it gave is kept in `output`.
awaitable<std::optional<base::git_confinement::Listed>> run_listing(std::string folder, Environment environment,
                                                                    base::git_confinement::ListingRun listing,
                                                                    std::chrono::steady_clock::time_point started,
                                                                    std::chrono::milliseconds time_limit,
                                                                    std::optional<GitRunOutput>& output) {
    ChildSpec child_spec{"git",
                         {"-C", std::move(folder)},
                         with_settings(std::move(environment), listing.settings),
                         std::nullopt,
                         false,
                         true,
                         true};
    child_spec.args.insert(child_spec.args.end(), listing.arguments.begin(), listing.arguments.end());
    auto listed = co_await run_child(std::move(child_spec), std::nullopt, started, time_limit,
                                     GitLimits{.max_stdout = listing.max_output});
    // The listing did not start; `output` stays as it was.
    if (!listed) co_return std::nullopt;
    output = std::move(*listed);
    co_return base::git_confinement::Listed{output->status, output->stdout_bytes.value_or(std::string()),
                                            !output->stdout_bytes.has_value(), output->out_of_time};
}

// A device's diffs show the bytes git holds: no textconv program of the repository runs. Every
// diff a device may ask for that prints contents carries "--no-ext-diff".
void without_textconv(std::vector<std::string>& args) {
    // The option goes right behind the one found, ahead of revisions and paths: "diff
    // --no-ext-diff HEAD" becomes "diff --no-ext-diff --no-textconv HEAD". Arguments without
    // "--no-ext-diff" stay unchanged, and so do those that already have the pair.
    const auto external = std::find(args.begin(), args.end(), "--no-ext-diff");
    if (external != args.end() && (external + 1 == args.end() || *(external + 1) != "--no-textconv"))
        args.insert(external + 1, "--no-textconv");
}

}  // namespace

// Status 128 is git's own answer outside a repository, so callers that check for it, such as
// in_enclosing_repository, need no extra case.
awaitable<std::expected<GitRunOutput, IoError>> run_git(GitRun run, Environment environment, GitLimits limits) {
    // A ".git" file naming another repository's folder would lead git there.
    if (const auto foreign = base::git_confinement::foreign_git_folder(run.folder))
        co_return GitRunOutput{128, std::string(),
                               "fatal: not a git repository: its .git names another repository's folder, " +
                                   foreign->string()};
    // With quotePath off, git prints the bytes of a non-ASCII path as they are instead of octal
    // escapes.
    ChildSpec child_spec{"git",
                         {"-C", run.folder, "-c", "core.quotePath=false"},
                         std::move(environment),
                         std::nullopt,
                         run.input.has_value(),
                         true,
                         true};
    // The listing of a read's filters takes of the read's time.
    const auto started = std::chrono::steady_clock::now();
    std::vector<base::git_confinement::Setting> settings = base::git_confinement::settings();
    if (!run.operation) {
        std::optional<GitRunOutput> listing_end;
        // Uses the folder and the time limit of `run` but not its arguments, which are moved away
        // in the call below. Each listing gets a copy of the environment, so its settings do not
        // pile up in the read's.
        const auto list_drivers = [&](const base::git_confinement::ListingRun& listing) {
            return run_listing(run.folder, child_spec.environment, listing, started, run.time_limit, listing_end);
        };
        auto read = co_await base::git_confinement::confined_read_awaited<Task>(std::move(run.args), list_drivers);
        if (!read && read.error() == base::git_confinement::Unstarted::listing_cut)
            co_return GitRunOutput{-1, std::string(), "The repository's filter settings are too long to read."};
        if (!read) {
            // What the listing wrote is none of the read's.
            listing_end->stdout_bytes = std::string();
            co_return std::move(*listing_end);
        }
        settings = std::move(read->settings);
        run.args = std::move(read->arguments);
    }
    // Only an unconfined operation runs without these settings, with the environment its caller
    // built.
    if (run.confined || !run.operation)
        child_spec.environment = with_settings(std::move(child_spec.environment), settings);
    // Has to follow the read's preparation above, which replaces the arguments.
    if (run.confined) without_textconv(run.args);
    child_spec.args.insert(child_spec.args.end(), run.args.begin(), run.args.end());
    co_return co_await run_child(std::move(child_spec), std::move(run.input), started, run.time_limit, limits);
}

std::expected<GitRunOutput, IoError> run_git_to_end(GitRun run, Environment environment, GitLimits limits) {
    asio::io_context context;
    auto future =
        asio::co_spawn(context, run_git(std::move(run), std::move(environment), std::move(limits)), asio::use_future);
    // Holds the calling thread until the run and its detached input writer are done; the result is
    // then ready, and get() rethrows what the run threw.
    context.run();
    return future.get();
}

std::optional<Environment> resolve_login_environment(const LoginShellRun& run, const Environment& base) {
    // The marker parts the variables from whatever the startup files print before it. They are
    // separated by null bytes because a value may hold line breaks.
    ChildSpec child_spec{run.shell,
                         {"-l", "-i", "-c", "printf '%s\\n' tolva-env:1; env -0"},
                         run.environment,
                         run.directory,
                         false,
                         true,
                         false};
    child_spec.environment["TOLVA_RESOLVING_ENVIRONMENT"] = "1";
    const auto finished = run_to_end(std::move(child_spec), run.time_limit);
    if (!finished || finished->status != 0) return std::nullopt;

    // Starts from `base`, so a variable the shell does not list keeps its value there.
    Environment out = base;
    const std::string& text = finished->stdout_bytes;
    const auto marker = text.find("tolva-env:1\n");
    if (marker == std::string::npos) return out;
    // These describe the resolving shell itself, not the user's setup; the empty name drops a
    // piece that begins with "=".
    static const std::set<std::string, std::less<>> skipped = {"",      "_",      "PWD",
                                                               "SHLVL", "OLDPWD", "TOLVA_RESOLVING_ENVIRONMENT"};
    // Past the 12 bytes of the marker and its line break.
    std::size_t start = marker + 12;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = lossy_utf8(std::string_view(text).substr(start, end - start));
        start = end + 1;
        // The first "=" ends the name: "A=b=c" sets A to "b=c".
        const auto equals = piece.find('=');
        if (equals == std::string::npos) continue;
        std::string name = piece.substr(0, equals);
        if (skipped.contains(name)) continue;
        out[std::move(name)] = piece.substr(equals + 1);
    }
    return out;
}

const Environment& login_environment() {
    // The first call may block for as long as the shell is given, 10 seconds, and calls made
    // meanwhile wait for it; git_request therefore makes it on the blocking pool. The fallback is
    // kept too, so a later change to the startup files or a shell that recovers shows only after a
    // restart.
    static const Environment resolved = [] {
        Environment base = process_environment();
        // Being set is enough, even to an empty value.
        if (std::getenv("TOLVAD_PLAIN_ENVIRONMENT") != nullptr) return base;
        const LoginShellRun run{user_shell().value_or("/bin/sh").string(), base, user_home().value_or("/").string(),
                                std::chrono::seconds(10)};
        auto environment = resolve_login_environment(run, base);
        if (!environment) {
            log::warn(log::files, "登录 shell 没给出环境变量，提交、推送用 tolvad 自己的", {{"shell", run.shell}});
            return base;
        }
        return std::move(*environment);
    }();
    return resolved;
}

}  // namespace server::files
