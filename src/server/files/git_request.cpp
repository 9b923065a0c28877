#include "server/files/git_request.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/base64.h"
#include "server/connection.h"
#include "server/files/connection_io.h"
#include "server/files/git_runner.h"

namespace server::files {
namespace {

using protocol::WorkspaceReply;
using runtime::Task;

constexpr std::uint64_t default_time_limit = 60;
constexpr std::uint64_t max_time_limit = 3600;

}  // namespace

std::chrono::seconds git_time_limit(std::optional<std::uint64_t> requested) {
    return std::chrono::seconds(std::clamp<std::uint64_t>(requested.value_or(default_time_limit), 1, max_time_limit));
}

Task<void> git_request(const std::filesystem::path& dir, const protocol::WorkspaceRequest::Git& request,
                       bool from_device, ByteWriter& writer, BufferedReader& reader) {
    using namespace boost::asio::experimental::awaitable_operators;
    // A paired device may not make git run other programs or leave the folder.
    if (from_device && !device_may_run_git(request.args)) co_return co_await finish(writer, error_reply("not-allowed"));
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
    Environment environment = git_environment(process_environment(), request.operation, *login);
    GitRun run{dir.string(), request.args, std::move(input), git_time_limit(request.timeout), request.operation};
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
