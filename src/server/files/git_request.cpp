#include "server/files/git_request.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/base64.h"
#include "server/core/replies.h"
#include "server/files/confine.h"
#include "server/files/connection_io.h"
#include "server/files/git_runner.h"
#include "server/files/paths.h"

#include <algorithm>
#include <set>

namespace server::files {
namespace {

using protocol::WorkspaceReply;
using runtime::Task;

constexpr std::uint64_t default_time_limit = 60;
constexpr std::uint64_t max_time_limit = 3600;

// A confined git query in `dir` that git finished; its output when it succeeded.
struct Answer {
    std::int32_t status = -1;
    std::optional<std::string> output;
};

Task<Answer> query(const std::filesystem::path& dir, std::vector<std::string> args,
                   std::optional<std::string> input = std::nullopt) {
    GitRun run{dir.string(), std::move(args), std::move(input), std::chrono::seconds(10), false, true};
    auto found = co_await run_git(std::move(run), confined_git_environment(process_environment(), false, {}));
    if (!found) co_return Answer{};
    if (found->status != 0) co_return Answer{found->status, std::nullopt};
    co_return Answer{0, std::move(found->stdout_bytes)};
}

// Whether the repository has all these remotes: git takes a name it lacks for a path.
Task<bool> has_remotes(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    if (names.empty()) co_return true;
    std::vector<std::string> list{"remote"};
    const auto listed = co_await query(dir, std::move(list));
    if (!listed.output) co_return false;
    std::set<std::string, std::less<>> known;
    std::string_view rest = *listed.output;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        known.emplace(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    co_return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return known.contains(name); });
}

// Whether every hash names a commit: a tree or a blob in its place would print files from
// anywhere in the repository.
Task<bool> all_commits(const std::filesystem::path& dir, const std::vector<std::string>& hashes) {
    if (hashes.empty()) co_return true;
    std::string listed;
    for (const auto& hash : hashes) listed += hash + "\n";
    std::vector<std::string> check{"cat-file", "--batch-check=%(objecttype)"};
    const auto types = co_await query(dir, std::move(check), std::move(listed));
    std::string commits;
    for (std::size_t i = 0; i < hashes.size(); ++i) commits += "commit\n";
    co_return types.output == commits;
}

// The outermost project folder holding `dir`, resolved; in a linked worktree of a project's
// repository, the worktree's folder that stands for the project.
std::optional<std::filesystem::path> project_folder(const std::filesystem::path& dir,
                                                    const std::vector<std::string>& roots) {
    const auto real = resolved_path(dir);
    std::optional<std::filesystem::path> out;
    for (const auto& root : roots) {
        auto real_root = resolved_path(root);
        if (lies_within(real, real_root) && (!out || lies_within(*out, real_root))) out = std::move(real_root);
    }
    if (!out) out = linked_worktree_folder(real, roots);
    return out;
}

// Whether the top level of the repository git finds from `dir` lies above its project
// folder; none when git could not tell (it did not start or finish), which refuses the run.
// Outside a work tree git answers 128 and there is no top level.
Task<std::optional<bool>> in_enclosing_repository(const std::filesystem::path& dir,
                                                  const std::vector<std::string>& roots) {
    const auto project = project_folder(dir, roots);
    if (!project) co_return false;
    std::vector<std::string> show{"rev-parse", "--show-toplevel"};
    auto top = co_await query(dir, std::move(show));
    if (top.status == 128) co_return false;
    if (!top.output || top.output->empty()) co_return std::nullopt;
    if (top.output->back() == '\n') top.output->pop_back();
    const auto real_top = resolved_path(*top.output);
    co_return lies_within(*project, real_top) && !same_components(*project, real_top);
}

// A device's arguments as they run; none when refused. Inside a larger repository a
// listing that names no paths is kept to the run's folder, inside the project.
Task<std::optional<std::vector<std::string>>>
device_args(const std::filesystem::path& dir, const std::vector<std::string>& args, const DeviceGit& device) {
    if (!co_await has_remotes(dir, device.shape.remotes)) co_return std::nullopt;
    if (!co_await all_commits(dir, device.shape.hashes)) co_return std::nullopt;
    std::vector<std::string> out = args;
    if (device.shape.reach == GitReach::named_paths) co_return out;
    const auto enclosing = co_await in_enclosing_repository(dir, device.roots);
    if (!enclosing) co_return std::nullopt;
    if (!*enclosing) co_return out;
    if (device.shape.reach == GitReach::tree_change) co_return std::nullopt;
    if (device.shape.paths.empty()) out.insert(out.end(), {"--", ":(literal)."});
    co_return out;
}

}  // namespace

std::chrono::seconds git_time_limit(std::optional<std::uint64_t> requested) {
    return std::chrono::seconds(std::clamp<std::uint64_t>(requested.value_or(default_time_limit), 1, max_time_limit));
}

Task<void> git_request(const std::filesystem::path& dir, const protocol::WorkspaceRequest::Git& request,
                       const std::optional<DeviceGit>& device, HeldOutput held_output, ByteWriter& writer,
                       BufferedReader& reader) {
    using namespace boost::asio::experimental::awaitable_operators;
    std::optional<std::vector<std::string>> args = request.args;
    if (device) args = co_await device_args(dir, request.args, *device);
    if (!args) co_return co_await finish(writer, not_allowed());
    std::optional<std::string> input;
    if (request.input) {
        input = base::base64_decode(*request.input);
        if (!input) co_return co_await finish(writer, error_reply("bad-request"));
    }

    std::optional<Environment> login = Environment{};
    if (request.operation) {
        try {
            login = co_await runtime::blocking([] { return login_environment(); });
        } catch (...) {
            login.reset();
        }
    }
    if (!login) co_return co_await finish(writer, error_reply("failed"));
    Environment environment = device ? confined_git_environment(process_environment(), request.operation, *login)
                                     : git_environment(process_environment(), request.operation, *login);
    GitRun run{dir.string(),      std::move(*args),  std::move(input), git_time_limit(request.timeout),
               request.operation, device.has_value()};
    const GitLimits limits{.held_output = held_output};
    auto raced = co_await (run_git(std::move(run), std::move(environment), limits) || watch_client_close(reader));
    if (raced.index() == 1) co_return;  // the client left: no reply
    auto& outcome = std::get<0>(raced);
    if (!outcome) co_return co_await finish(writer, error_reply("failed", outcome.error().text));
    if (outcome->out_of_room) co_return co_await finish(writer, error_reply("busy"));
    if (!outcome->stdout_bytes) co_return co_await finish(writer, error_reply("too-large"));
    WorkspaceReply reply;
    reply.length = outcome->stdout_bytes->size();
    reply.status = outcome->status;
    reply.stderr_text = std::move(outcome->stderr_text);
    if (co_await write_reply_line(writer, reply)) co_await write_within_stall_limit(writer, *outcome->stdout_bytes);
    writer.shutdown();
}

}  // namespace server::files
