// The tolvad executable: the session daemon, and the small jobs that share its binary.

#include "attach_client.h"
#include "bridge.h"
#include "server/core/command_line.h"
#include "server/core/paths.h"
#include "server/daemon/start.h"
#include "tolva_hook/hook_mode.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Args = std::span<const std::string>;  // the arguments after the subcommand

struct Subcommand {
    std::string_view name;
    int (*run)(Args args);
};

int run_server(Args args) { return server::start(args); }

int run_attach(Args args) {
    const auto dir = server::option_value(args, "--dir");
    auto session = server::option_value(args, "--session");
    if (!dir || !session) {
        server::print_usage();
        return 2;
    }
    const attach::Options options{server::daemon_paths(*dir), std::move(*session), server::has_flag(args, "--remote"),
                                  server::has_flag(args, "--guest"), server::option_value(args, "--cwd")};
    return attach::run(options);
}

int run_bridge(Args args) {
    const auto dir = server::option_value(args, "--dir");
    if (!dir) {
        server::print_usage();
        return 2;
    }
    return bridge::run(server::daemon_paths(*dir));
}

int print_version(Args) {
    std::printf("%.*s\n", static_cast<int>(server::version_line.size()), server::version_line.data());
    return 0;
}

// Whether this build reads hand-off files of format version n.
int handoff_check(Args args) {
    auto version = args.empty() ? std::nullopt : server::parse_decimal_u32(args.front());
    if (!version) {
        server::print_usage();
        return 2;
    }
    return *version == 1 ? 0 : 3;
}

// One agent hook event; never fails, whatever happens to it.
int run_hook(Args args) {
    hook::run(hook::daemon_mode, args.empty() ? "" : args.front());
    return 0;
}

constexpr Subcommand subcommands[] = {
    {"hook", run_hook},         {"server", run_server},       {"attach", run_attach},           {"bridge", run_bridge},
    {"version", print_version}, {"--version", print_version}, {"handoff-check", handoff_check},
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_DFL);
    const std::vector<std::string> all(argv, argv + argc);
    // On hosts the hook program is a link to this executable.
    if (!all.empty() && std::string_view(all[0]).substr(all[0].rfind('/') + 1) == "tolva-hook")
        std::exit(run_hook(Args(all).subspan(1)));
    if (all.size() < 2) {
        server::print_usage();
        std::exit(2);
    }
    const Args rest = Args(all).subspan(2);
    for (const auto& subcommand : subcommands)
        if (all[1] == subcommand.name) std::exit(subcommand.run(rest));
    server::print_usage();
    std::exit(2);
}
