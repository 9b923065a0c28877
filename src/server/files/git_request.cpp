#include "server/files/git_request.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/base64.h"
#include "server/connection.h"
#include "server/files/connection_io.h"
#include "server/files/git_runner.h"

#include <algorithm>
#include <set>

namespace server::files {
namespace {

using protocol::WorkspaceReply;
using runtime::Task;

constexpr std::uint64_t default_time_limit = 60;
constexpr std::uint64_t max_time_limit = 3600;

// Whether the repository has all these remotes: git takes a name it lacks for a path.
Task<bool> has_remotes(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    if (names.empty()) co_return true;
    GitRun run{dir.string(), {"remote"}, std::nullopt, std::chrono::seconds(10), false, true};
    const auto listed = co_await run_git(std::move(run), confined_git_environment(process_environment(), false, {}));
    if (!listed || listed->status != 0 || !listed->stdout_bytes) co_return false;
    std::set<std::string, std::less<>> known;
    std::string_view rest = *listed->stdout_bytes;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        known.emplace(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    co_return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return known.contains(name); });
}

}  // namespace

std::chrono::seconds git_time_limit(std::optional<std::uint64_t> requested) {
    return std::chrono::seconds(std::clamp<std::uint64_t>(requested.value_or(default_time_limit), 1, max_time_limit));
}

Task<void> git_request(const std::filesystem::path& dir, const protocol::WorkspaceRequest::Git& request,
                       const std::optional<GitShapeMatch>& device, ByteWriter& writer, BufferedReader& reader) {
    using namespace boost::asio::experimental::awaitable_operators;
    if (device && !co_await has_remotes(dir, device->remotes))
        co_return co_await finish(writer, error_reply("not-allowed"));
    std::optional<std::string> input;
    if (request.input) {
        input = base64_decode(*request.input);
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
    GitRun run{dir.string(), request.args, std::move(input), git_time_limit(request.timeout), request.operation,
               device.has_value()};
    auto raced = co_await (run_git(std::move(run), std::move(environment)) || watch_client_close(reader));
    if (raced.index() == 1) co_return;  // the client left: no reply
    auto& outcome = std::get<0>(raced);
    if (!outcome) co_return co_await finish(writer, error_reply("failed", outcome.error().text));
    if (!outcome->stdout_bytes) co_return co_await finish(writer, error_reply("too-large"));
    WorkspaceReply reply;
    reply.length = outcome->stdout_bytes->size();
    reply.status = outcome->status;
    reply.stderr_text = std::move(outcome->stderr_text);
    if (co_await write_reply_line(writer, reply)) co_await writer.write_all(*outcome->stdout_bytes);
    writer.shutdown();
}

}  // namespace server::files
