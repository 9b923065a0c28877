// What a real tolvad's children start with, whatever the daemon set for itself, and that
// they end with it.
#include "handoff_daemon.h"
#include "session_clients.h"

#include "TestSupport/Waiting.h"
#include "base/base64.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>

using namespace tolvad_test;

namespace {

const std::vector<std::string> daemon_environment{"TOLVA_SHELL=/bin/sh", "TOLVAD_PLAIN_ENVIRONMENT=1"};

// The test and what it starts get this soft open-file limit while it lives, as a desktop
// session gives one below the hard limit.
class StartedLimit {
public:
    explicit StartedLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~StartedLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    rlim_t hard() const { return saved_.rlim_max; }

private:
    rlimit saved_{};
};

std::string status_field(pid_t pid, const std::string& name) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find(name + ":\t");
    return at == std::string::npos ? ""
                                   : status.substr(at + name.size() + 2, status.find('\n', at) - at - name.size() - 2);
}

bool ignores_sigpipe(const std::string& ignored_mask) {
    return !ignored_mask.empty() && ((std::stoull(ignored_mask, nullptr, 16) >> (SIGPIPE - 1)) & 1) != 0;
}

std::string soft_open_files(pid_t pid) {
    const std::string limits = read_file("/proc/" + std::to_string(pid) + "/limits");
    std::smatch found;
    return std::regex_search(limits, found, std::regex("Max open files +([0-9]+)")) ? found[1].str() : "";
}

// What a command prints in a new /bin/sh session.
std::string in_a_shell(Daemon& daemon, const std::string& session, const std::filesystem::path& cwd,
                       const std::string& command) {
    AttachClient shell(daemon.socket(), attach_hello(session, sh_create(cwd)));
    // The quotes keep the typed line's echo from looking like the answer.
    shell.type("echo \"<\"\"$(" + command + ")\"\">\"\r");
    std::smatch found;
    if (!shell.output_until(">\r\n")) return "(no answer)";
    return std::regex_search(shell.output, found, std::regex("<([^<>\"\r\n]*)>\r\n")) ? found[1].str() : "(no answer)";
}

// The body of a git run's answer through a workspace request in `dir`.
std::string git_output(Daemon& daemon, const std::filesystem::path& dir, const std::string& alias) {
    Client client(daemon.socket());
    const json request{{"op", "git"}, {"dir", dir.string()}, {"args", {"-c", "alias.run=!" + alias, "run"}}};
    client.send(json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n");
    const auto line = client.line();
    if (!line) return "(no answer)";
    const json answer = json::parse(*line, nullptr, false);
    if (!answer.contains("length")) return *line;
    return client.bytes(answer["length"].get<std::size_t>()).value_or("(cut short)");
}

}  // namespace

// SIGPIPE keeps its default in the daemon and its children; a git that ends without reading
// the input it was given is an error of that run, not the daemon's end.
TEST(DaemonChildren, BrokenPipesKeepTheirDefaultAndAGitThatReadsNoInputEndsOnlyItsRun) {
    Daemon daemon{daemon_environment};
    TempDir work;
    EXPECT_FALSE(ignores_sigpipe(status_field(daemon.process().pid(), "SigIgn")));
    EXPECT_FALSE(ignores_sigpipe(in_a_shell(daemon, "S1", work.path(), "grep SigIgn /proc/self/status | cut -f2")));
    EXPECT_FALSE(ignores_sigpipe(git_output(daemon, work.path(), "grep SigIgn /proc/self/status | cut -f2")));

    Client client(daemon.socket());
    const json request{{"op", "git"},
                       {"dir", work.path().string()},
                       {"args", {"-c", "alias.run=!exit 0", "run"}},
                       {"input", base::base64_encode(std::string(8 << 20, 'x'))}};
    client.send(json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n");
    EXPECT_TRUE(client.line().has_value());
    EXPECT_EQ(git_output(daemon, work.path(), "echo alive"), "alive\n");
    EXPECT_TRUE(daemon.process().running());
}

TEST(DaemonChildren, ShellsAndGitGetTheOpenFileLimitTheDaemonStartedWithAlsoAfterAnUpgrade) {
    const StartedLimit started(1000);
    if (started.hard() <= 1000) GTEST_SKIP() << "the hard limit leaves the daemon nothing to raise";
    Daemon daemon{daemon_environment};
    TempDir work;
    EXPECT_EQ(soft_open_files(daemon.process().pid()), std::to_string(started.hard()));
    EXPECT_EQ(in_a_shell(daemon, "S1", work.path(), "ulimit -Sn"), "1000");
    EXPECT_EQ(git_output(daemon, work.path(), "ulimit -Sn"), "1000\n");

    ASSERT_TRUE(upgrade_to(daemon, newer_build(daemon.dir().parent_path())));
    EXPECT_EQ(soft_open_files(daemon.process().pid()), std::to_string(started.hard()));
    EXPECT_EQ(in_a_shell(daemon, "S2", work.path(), "ulimit -Sn"), "1000");
    EXPECT_EQ(git_output(daemon, work.path(), "ulimit -Sn"), "1000\n");
    // Nor does a child see what carried the limit over.
    EXPECT_EQ(git_output(daemon, work.path(), "env | grep -c ^TOLVAD_STARTED"), "0\n");
}

TEST(DaemonChildren, GitRunsEndWithTheDaemon) {
    std::optional<Daemon> daemon(std::in_place, daemon_environment);
    TempDir work;
    const auto pid_file = work.path() / "pid";
    Client client(daemon->socket());
    const json request{{"op", "git"},
                       {"dir", work.path().string()},
                       {"args", {"-c", "alias.hang=!echo $$ > '" + pid_file.string() + "'; exec sleep 600", "hang"}},
                       {"timeout", 3600}};
    client.send(json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n");
    ASSERT_TRUE(Testing::until([&] { return read_file(pid_file).ends_with("\n"); }));
    const std::string pid = read_file(pid_file).substr(0, read_file(pid_file).size() - 1);

    daemon.reset();
    EXPECT_TRUE(Testing::until([&] {
        const std::string stat = read_file("/proc/" + pid + "/stat");
        return stat.empty() || stat[stat.rfind(')') + 2] == 'Z';
    }));
}
