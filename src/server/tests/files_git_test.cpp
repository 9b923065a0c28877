/*
 * Tests running git as a child process and deciding which git command lines a device may send. The
 * runner tests start real processes, mostly through a shell alias, and check output limits,
 * environment, time limits, cancellation and that reads start no program named by configuration.
 * Each run drives its own io_context to the end before its result is taken. The argument tests
 * start no process: they pass argument lists to match_device_git and compare the paths, remotes,
 * hashes and reach it reports. The last test resolves a login shell's environment with small
 * scripts in the shell's place.
 */
#include <signal.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "server/files/git_runner.h"
#include "server/files/git_shapes.h"
#include "server/tests/files_fixture.h"

using namespace server::files;
using namespace files_test;
namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// Runs one request to its end on a private io_context and returns the outcome. With
// operation_login set, a FROM_LOGIN variable is handed over as the login environment, so a test
// can see whether it reaches git.
std::expected<GitRunOutput, IoError> run(GitRun request, GitLimits limits = {}, bool operation_login = false) {
    asio::io_context context;
    const Environment login = operation_login ? Environment{{"FROM_LOGIN", "yes"}} : Environment{};
    auto future = asio::co_spawn(
        context, run_git(request, git_environment(process_environment(), request.operation, login), limits),
        asio::use_future);
    // Nothing else drives this context, so run has to come before get; the other way round, get
    // would wait forever.
    context.run();
    return future.get();
}

// An alias that runs a shell command: only the Mac's own connections may send these.
GitRun shell_alias(const fs::path& folder, const std::string& command) {
    // An alias value that starts with "!" is run by git as a shell command, so "t" starts the
    // command as a child of git, with the environment and pipes git has. The request is a query
    // with no input and a limit of 60 seconds, which tests change on the returned value.
    return GitRun{folder.string(), {"-c", "alias.t=!" + command, "t"}, std::nullopt, 60s, false};
}

// Gone, or dead and waiting for its new parent to reap it.
bool process_gone(pid_t pid) {
    // Polls up to 12000 times, 10 ms apart, so it gives up after about two minutes.
    for (int i = 0; i < 12000; ++i) {
        // Signal 0 delivers nothing and only asks whether the process exists. A dead process that
        // has not been reaped still counts as existing, hence the look at its state below.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        // The program name stands in parentheses and may itself contain ")", so the last one is
        // the end of it. In "123 (sleep) Z 1" that is position 10, and the state letter is two
        // further on, at 12.
        const auto end = stat.rfind(')');
        if (end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'Z') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(FilesGitRunner, ReportsStatusOutputAndErrors) {
    TempDir dir;
    make_repository(dir / "repo");
    write_file(dir / "repo/ünïcode.txt", "x");

    // By default git writes non-ASCII names as quoted octal escapes; the expectation below holds
    // because the runner turns that off.
    const auto status = run({(dir / "repo").string(), {"status", "--porcelain"}, std::nullopt, 60s, false});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 0);
    EXPECT_EQ(status->stderr_text, "");
    EXPECT_EQ(status->stdout_bytes, "?? ünïcode.txt\n");  // not quoted

    // A git that starts and then fails is still a result with a value: 128 is git's own exit
    // status for a fatal error. IoError is left for a git that could not be started.
    const auto failed = run({(dir / "repo").string(), {"rev-parse", "--verify", "nope"}, std::nullopt, 60s, false});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 128);
    EXPECT_NE(failed->stderr_text.find("fatal"), std::string::npos);

    // A folder that does not exist is reported in the same way, as a failing status and not as an
    // IoError.
    const auto missing = run({(dir / "absent").string(), {"status"}, std::nullopt, 60s, false});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 128);

    // hash-object reads until its input ends, so this finishes only if the runner closes the pipe
    // after writing the bytes. The expected value is the blob id git gives this content.
    const auto hashed = run({(dir / "repo").string(), {"hash-object", "--stdin"}, "hello\n", 60s, false});
    EXPECT_EQ(hashed->stdout_bytes, "ce013625030ba8dba906f756967f9e9ca394464a\n");
    const auto empty = run({(dir / "repo").string(), {"hash-object", "--stdin"}, "", 60s, false});
    EXPECT_EQ(empty->stdout_bytes, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");
}

TEST(FilesGitRunner, CapsOutputAndKeepsTheErrorTail) {
    TempDir dir;
    // The two limits are for stdout and stderr, in bytes. With 100 bytes against a limit of 99 the
    // output is withheld entirely, since a cut-off listing could pass for a complete one; the next
    // run shows that exactly 100 still fits.
    const auto big = run(shell_alias(dir.path(), "head -c 100 /dev/zero"), {99, 0x8000});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->stdout_bytes, std::nullopt);
    const auto exact = run(shell_alias(dir.path(), "head -c 100 /dev/zero"), {100, 0x8000});
    EXPECT_EQ(exact->stdout_bytes->size(), 100u);

    // Writes 39990 + 10 = 40000 bytes to stderr. The runner keeps the last 32768, which are 32758
    // times "a" and then the ten digits, so the end of the message, where git usually puts the
    // cause, survives.
    const auto noisy = run(shell_alias(dir.path(), "head -c 39990 /dev/zero | tr '\\0' a >&2; printf 0123456789 >&2"));
    ASSERT_TRUE(noisy);
    ASSERT_EQ(noisy->stderr_text.size(), 32768u);
    EXPECT_TRUE(noisy->stderr_text.ends_with("aa0123456789"));

    // The parent of the alias's shell is git itself. A git ended by a signal has no exit status,
    // and the runner reports -1.
    const auto signalled = run(shell_alias(dir.path(), "kill -9 $PPID"));
    EXPECT_EQ(signalled->status, -1);
}

TEST(FilesGitRunner, EnvironmentOfQueriesAndOperations) {
    TempDir dir;
    // The command is env, so stdout lists the variables that git passes on to its children.
    const auto query = run(shell_alias(dir.path(), "env"));
    ASSERT_TRUE(query);
    const std::string& seen = *query->stdout_bytes;
    EXPECT_NE(seen.find("GIT_OPTIONAL_LOCKS=0\n"), std::string::npos);
    EXPECT_NE(seen.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
    EXPECT_EQ(seen.find("GIT_EDITOR="), std::string::npos);

    GitRun operation = shell_alias(dir.path(), "env");
    // An operation may reach a point where git opens an editor, which nobody could answer here.
    // GIT_EDITOR=: names a command that does nothing and succeeds, so git goes on with the message
    // it has.
    operation.operation = true;
    const auto changed = run(operation, {}, true);
    const std::string& op = *changed->stdout_bytes;
    EXPECT_NE(op.find("GIT_EDITOR=:\n"), std::string::npos);
    EXPECT_NE(op.find("GIT_MERGE_AUTOEDIT=no\n"), std::string::npos);
    EXPECT_NE(op.find("FROM_LOGIN=yes\n"), std::string::npos);
    // A query sets this variable to 0 so that it takes no optional locks, such as the one for
    // refreshing the index, and does not get in the way of another git. An operation leaves git's
    // default.
    EXPECT_EQ(op.find("GIT_OPTIONAL_LOCKS="), std::string::npos);
}

TEST(FilesGitRunner, TimeLimitKillsTheWholeGroup) {
    TempDir dir;
    // The shell writes its own process id and then becomes sleep through exec, which keeps the id.
    // The file therefore names a child of git and not git itself.
    GitRun hang = shell_alias(dir.path(), "echo $$ > " + quoted(dir / "pid") + "; exec sleep 60");
    hang.time_limit = 1s;
    const auto stopped = run(hang);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, -1);
    // Empty but present: a missing value is kept for output over the limit, so callers can tell
    // the two endings apart.
    EXPECT_EQ(stopped->stdout_bytes, "");
    EXPECT_EQ(stopped->stderr_text, "git ran for more than 1 seconds and was stopped.");
    EXPECT_TRUE(process_gone(std::stoi(read_file(dir / "pid"))));
}

TEST(FilesGitRunner, DroppingTheRunKillsGit) {
    using namespace asio::experimental::awaitable_operators;
    TempDir dir;
    asio::io_context context;
    const auto request = shell_alias(dir.path(), "echo $$ > " + quoted(dir / "pid") + "; exec sleep 60");
    // Stands for a client that goes away: it finishes after 300 ms, long before the sleep of the
    // command does.
    auto client_leaves = [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(context, 300ms);
        co_await timer.async_wait(asio::use_awaitable);
    };
    auto future =
        asio::co_spawn(context, run_git(request, git_environment(process_environment(), false, {})) || client_leaves(),
                       asio::use_future);
    // The || operator cancels the side that lost but still waits for it to finish, so when run
    // returns, run_git has done its own cleaning up.
    context.run();
    // Index 1 is the right-hand side, the timer. Index 0 would mean that git ended first and
    // nothing was cancelled.
    EXPECT_EQ(future.get().index(), 1u);
    // Shows that the command had really started before the run was dropped; without the file there
    // would be no process to look for.
    ASSERT_TRUE(fs::exists(dir / "pid"));
    EXPECT_TRUE(process_gone(std::stoi(read_file(dir / "pid"))));
}

TEST(FilesGitRunner, StartFailureIsAnError) {
    TempDir dir;
    asio::io_context context;
    Environment environment = process_environment();
    // The search path is a single empty folder, so git cannot be found and no process starts. That
    // gives an IoError, unlike the failing statuses of a git that ran.
    environment["PATH"] = dir.path().string();  // no git here
    auto future = asio::co_spawn(
        context, run_git({dir.path().string(), {"status"}, std::nullopt, 60s, false}, environment), asio::use_future);
    context.run();
    const auto outcome = future.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(io_error_code(outcome.error()).error, "not-found");
}

// A listing that takes the read's whole time: the read is not started, and the listing's end
// is the answer.
TEST(FilesGitRunner, AReadWhoseTimeRanOutDuringTheListingIsNotStarted) {
    TempDir dir;
    write_file(dir / "bin/git", "#!/bin/sh\necho \"$*\" >> " + quoted(dir / "runs") + "\nexec sleep 30\n");
    fs::permissions(dir / "bin/git", fs::perms::owner_all);
    asio::io_context context;
    Environment environment = git_environment(process_environment(), false, {});
    environment["PATH"] = (dir / "bin").string() + ":" + environment["PATH"];
    auto future = asio::co_spawn(
        context, run_git({dir.path().string(), {"status"}, std::nullopt, 1s, false}, environment), asio::use_future);
    context.run();
    const auto outcome = future.get();
    ASSERT_TRUE(outcome);
    // The flag tells a run that used up its time apart from one that git ended by itself or that a
    // signal stopped, since those can have the same status of -1.
    EXPECT_TRUE(outcome->out_of_time);
    EXPECT_EQ(outcome->status, -1);
    EXPECT_EQ(outcome->stdout_bytes, std::string());
    const std::string runs = read_file(dir / "runs");
    // Each start of git wrote one line. A second line would mean that the read was started
    // although no time was left for it.
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1) << "one git, the listing: " << runs;
    // The option belongs to "git config", which shows that the one run was the listing and not the
    // requested status.
    EXPECT_NE(runs.find("--get-regexp"), std::string::npos) << runs;
}

// Each key names a program git would run on the request beside it; a read takes none of them
// from the configuration files, the user's or the repository's.
TEST(FilesGitRunner, AConfinedRunTakesNoProgramFromTheConfiguration) {
    TempDir dir;
    const fs::path repo = dir / "repo";
    const fs::path home = dir / "home";
    const fs::path marker = dir / "ran";
    make_repository(repo);
    // Lends its objects to the main repository through the alternates file written below. git
    // calls core.alternateRefsCommand only for a repository that has such an alternate.
    make_repository(dir / "shared");
    fs::create_directories(home);
    write_file(repo / "f.txt", "one\n");
    shell("git -C " + quoted(repo) + " add f.txt && git -C " + quoted(repo) +
          " -c user.name=t -c user.email=t@t commit -q -m f");
    // The file now differs from its commit, so the diff requests have content to compare and git
    // has a reason to call the clean filter or the text converter.
    write_file(repo / "f.txt", "two\n");
    // Gives every file the filter and the diff driver named x. Without this the filter.x.clean and
    // diff.x.textconv keys would be set but never used.
    write_file(repo / ".gitattributes", "* filter=x diff=x\n");
    write_file(repo / ".git/objects/info/alternates", (dir / "shared/.git/objects").string() + "\n");
    // The planted program does no real work: it leaves a marker file, and whether that file exists
    // is what each run is judged by.
    write_file(dir / "planted", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    fs::permissions(dir / "planted", fs::perms::owner_all);
    // Cuts off the newline after the 40 hex digits, which would otherwise end up inside the "want"
    // line below.
    const std::string head = shell("git -C " + quoted(repo) + " rev-parse HEAD").substr(0, 40);
    // Frames a line for git's wire protocol: four hex digits with the total length, their own four
    // bytes included, then the text. "done\n" has 5 bytes and becomes "0009done\n". The bare
    // "0000" between the two packets below is the marker that ends a section.
    const auto packet = [](const std::string& text) {
        char length[5];
        std::snprintf(length, sizeof length, "%04zx", text.size() + 4);
        return length + text;
    };
    const std::string credential = "protocol=https\nhost=example.invalid\n\n";

    struct Case {
        std::string key;
        std::vector<std::string> args;
        std::optional<std::string> input;
        fs::path config;  // where the key is set
    };
    // Each request is one during which git consults the key beside it. Most keys go into the
    // repository's configuration; the last goes into the user's, because git ignores it in the
    // repository's.
    const Case cases[] = {
        {"core.sshCommand", {"ls-remote", "ssh://127.0.0.1:1/x"}, std::nullopt, repo / ".git/config"},
        {"core.askPass", {"credential", "fill"}, credential, repo / ".git/config"},
        {"credential.helper", {"credential", "fill"}, credential, repo / ".git/config"},
        {"diff.external", {"diff"}, std::nullopt, repo / ".git/config"},
        // Picked by the attributes below.
        {"filter.x.clean", {"diff", "--numstat"}, std::nullopt, repo / ".git/config"},
        {"diff.x.textconv", {"diff", "--no-color", "--no-ext-diff", "-p"}, std::nullopt, repo / ".git/config"},
        {"core.alternateRefsCommand", {"rev-list", "--alternate-refs", "--all"}, std::nullopt, repo / ".git/config"},
        // Honoured only in the user's configuration, not the repository's.
        {"uploadpack.packObjectsHook",
         {"upload-pack", "."},
         packet("want " + head + "\n") + "0000" + packet("done\n"),
         home / ".gitconfig"},
    };
    Environment base = process_environment();
    // Variables such as GIT_SSH_COMMAND, GIT_ASKPASS and GIT_EXTERNAL_DIFF win over the matching
    // keys. Left in from the environment of whoever runs the tests, they could keep the planted
    // program from being called.
    std::erase_if(base,
                  [](const auto& entry) { return entry.first.starts_with("GIT_") || entry.first == "SSH_ASKPASS"; });
    // Makes home/.gitconfig the user's configuration, so that the last case is read and the real
    // user's settings are not.
    base["HOME"] = home.string();
    for (const auto& c : cases) {
        shell("git config --file " + quoted(c.config) + " " + c.key + " " + quoted(dir / "planted"));
        // What the user asks to change runs as git would for them; no read runs any.
        const struct {
            const char* name;
            bool operation;
            bool confined;
        } runs[] = {
            {"the user's operation", true, false}, {"the user's read", false, false}, {"a device's read", false, true}};
        for (const auto& r : runs) {
            // The operation comes first and leaves the marker behind, so it has to be removed
            // before each of the reads that must not create it.
            fs::remove(marker);
            const GitRun request{repo.string(), c.args, c.input, 60s, r.operation, r.confined};
            asio::io_context context;
            auto future = asio::co_spawn(context,
                                         run_git(request, r.confined ? confined_git_environment(base, r.operation, {})
                                                                     : git_environment(base, r.operation, {})),
                                         asio::use_future);
            context.run();
            // Only that git could be started is checked here, not its status: the planted program
            // answers nothing, so several of these requests fail even when it runs.
            ASSERT_TRUE(future.get()) << c.key;
            // The marker must appear for the operation and for neither read. The operation is the
            // control: it shows that the request really reaches the key, so a missing marker after
            // a read means something.
            EXPECT_EQ(fs::exists(marker), r.operation) << c.key << ": " << r.name;
        }
        // Removes the key again so that the next case is judged on its own key alone. The helper
        // fails the test if the key was not there to remove.
        shell("git config --file " + quoted(c.config) + " --unset " + c.key);
    }
}

// A repository naming a program in every place git reads one, filter drivers whose names hold
// "=" and a submodule's own among them: no read runs any, the user's or a device's.
TEST(FilesGitRunner, AReadRunsNoProgramAHostileRepositoryNames) {
    TempDir dir;
    const fs::path repo = dir / "repo";
    const fs::path marker = dir / "ran";
    make_hostile_repository(repo, marker);
    // The exit status is ignored, because the planted programs may break the command. What counts
    // is the marker it leaves, which the next two checks read to confirm that the repository does
    // run programs under a plain git.
    shell("git -C " + quoted(repo) + " status >/dev/null 2>&1 || true");
    ASSERT_NE(read_file(marker).find("a=b"), std::string::npos) << "a plain git runs them";
    ASSERT_NE(read_file(marker).find("inner"), std::string::npos);
    // Each read comes with a piece of text its output must contain. A read that avoided the
    // programs by returning nothing would otherwise pass.
    const struct {
        std::vector<std::string> args;
        std::string answer;
    } reads[] = {
        {{"status", "--porcelain=v2", "-z", "--untracked-files=all"}, "plain.txt"},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M"}, "equals.dat"},
        {{"diff", "-p", "HEAD"}, "+two"},
        {{"log", "-p", "--format=%H"}, "+one"},
        {{"show", "HEAD"}, "+one"},
        {{"ls-files", "-z"}, "plain.txt"},
    };
    for (const auto& read : reads)
        for (const bool device : {false, true}) {
            // Clears the names left by the plain git above and by the previous run, so that the
            // file can only come from this one.
            fs::remove(marker);
            const GitRun request{repo.string(), read.args, std::nullopt, 60s, false, device};
            asio::io_context context;
            auto future =
                asio::co_spawn(context,
                               run_git(request, device ? confined_git_environment(process_environment(), false, {})
                                                       : git_environment(process_environment(), false, {})),
                               asio::use_future);
            context.run();
            const auto outcome = future.get();
            // Both levels are checked before they are used: the run may have failed to start, and
            // output over the limit has no value.
            ASSERT_TRUE(outcome && outcome->stdout_bytes) << read.args.front();
            EXPECT_EQ(outcome->status, 0) << outcome->stderr_text;
            EXPECT_NE(outcome->stdout_bytes->find(read.answer), std::string::npos) << *outcome->stdout_bytes;
            EXPECT_FALSE(fs::exists(marker))
                << read.args.front() << (device ? " device: " : " user: ") << read_file(marker);
        }
}

TEST(FilesGitDeviceArguments, TakesOnlyTheApplicationsOwnShapes) {
    // Fields are separated by the byte 0x1f and commits end with 0x1e, characters that hardly
    // occur in names or subjects, so the answer can be split without quoting. The format is part
    // of the accepted shape.
    const std::string format = "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%D%x1f%s%x1e";
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    struct Case {
        std::vector<std::string> args;
        bool allowed;
        // The defaults let a row leave out what it does not expect, yet an omitted list is still
        // compared: the match must then report nothing of that kind.
        std::vector<std::string> paths = {};
        std::vector<std::string> remotes = {};
        std::vector<std::string> hashes = {};
    };
    // In accepted rows a path is reported without its ":(literal)" prefix, "." stands for the
    // run's folder, and a hash is found inside a range such as hash..HEAD. The glob patterns of
    // grep are accepted but not listed as paths, and the "-v" after "-e" is the text to search
    // for. The refused rows include shortened options such as "--upload-pac", because git itself
    // expands an unambiguous beginning of a long option.
    const Case cases[] = {
        {{"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all", "--", ":(literal)app/web"},
         true,
         {"app/web"}},
        {{"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all", "--", ":(literal)."}, true, {"."}},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "--cached"}, true},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--histogram", "-M", "-U1000000",
          "HEAD", "--", ":(literal)old.txt", ":(literal)new.txt"},
         true,
         {"old.txt", "new.txt"}},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--histogram", "-M", "HEAD", "--",
          ":(literal)."},
         true,
         {"."}},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--histogram", "-M", "--cached",
          "--", ":(literal)."},
         true,
         {"."}},
        {{"log",
          "--no-color",
          "--no-show-signature",
          "--decorate=full",
          format,
          "-n",
          "200",
          "--skip",
          "0",
          "--topo-order",
          "--parents",
          "-i",
          "-F",
          "--grep=fix",
          "--author=Ann",
          "--since=7.days",
          "--branches",
          "--remotes",
          "--tags",
          "HEAD",
          "--"},
         true},
        {{"log", "--no-color", "--no-show-signature", "--decorate=full", format, "-n", "200", "--skip", "0", "--follow",
          "main", "--", ":(literal)a b/[x].txt"},
         true,
         {"a b/[x].txt"}},
        {{"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--untracked", "-i", "-w", "-F", "-e", "-v", "--",
          ":(glob)**/src/**", ":(exclude,glob)**/node_modules"},
         true},
        {{"commit", "--signoff", "--no-verify", "-F", "-", "--only", "--", ":(literal)a.txt", ":(literal)b.txt"},
         true,
         {"a.txt", "b.txt"}},
        {{"commit", "--amend", "--only", "-F", "-"}, true},
        {{"push", "--set-upstream", "origin", "HEAD:refs/heads/feature/x"}, true, {}, {"origin"}},
        {{"push", "origin", "--delete", "feature"}, true, {}, {"origin"}},
        {{"stash", "push", "--include-untracked", "-m", "Tolva smart checkout"}, true},
        {{"reset", "-q", "--keep", hash, "--"}, true, {}, {}, {hash}},
        {{"-c", "core.editor=true", "cherry-pick", hash, hash}, true, {}, {}, {hash, hash}},
        {{"-c", "core.editor=true", "cherry-pick", "--continue"}, true},
        {{"rev-list", "--count", hash + "..HEAD"}, true, {}, {}, {hash}},
        {{"show", "-s", "--no-color", "--no-show-signature", "--format=%B", hash}, true, {}, {}, {hash}},
        {{"add", "-u", "--", ":(literal)."}, true, {"."}},
        // Anything else, and every spelling of it but the application's own.
        {{}, false},
        {{"status", "--porcelain=v2", "-z"}, false},
        {{"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=al"}, false},
        {{"switch", "-c", "feature"}, false},
        {{"commit", "-m", "msg"}, false},
        {{"config", "--get", "user.name"}, false},
        {{"config", "core.fsmonitor", "evil"}, false},
        {{"-c", "core.pager=evil", "log"}, false},
        {{"--config-env=core.pager=X", "log"}, false},
        {{"--exec-path=/tmp", "status"}, false},
        {{"-C", "/etc", "status"}, false},
        {{"st"}, false},
        {{"difftool"}, false},
        {{"fetch", "--upload-pack=touch /tmp/x", "origin"}, false},
        {{"fetch", "--all", "--prune", "--upload-pac=touch /tmp/x"}, false},
        {{"rebase", "--exec=make", "main"}, false},
        {{"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--untracked", "-F", "--open-files-in-pag=vi",
          "-e", "x", "--"},
         false},
        // Paths and revisions that would leave the folder, or pass for options.
        {{"add", "--", ":(literal)../outside"}, false},
        {{"checkout", "-q", "HEAD", "--", ":(top,literal)outside.c"}, false},
        {{"add", "--", ":(literal)/etc/passwd"}, false},
        {{"add", "--", "outside"}, false},
        {{"checkout", "-q", "--output=x"}, false},
        {{"checkout", "-q", "/etc/passwd", "--"}, false},
        {{"checkout", "-q", "../x", "--"}, false},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "-p", "--histogram", "-M",
          "/etc/passwd", "/etc/hosts"},
         false},
        {{"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--no-index", "--exclude-standard", "-F", "-e",
          "x", "--", ":(glob)../**"},
         false},
        {{"push", "../elsewhere", "main"}, false},
        {{"push", "/tmp/elsewhere", "main"}, false},
        {{"push", "ext::sh -c touch% /tmp/x", "main"}, false},
        // Objects by a part of their hash: a sweep of the prefixes names every one.
        {{"show", "-s", "--no-color", "--no-show-signature", "--format=%B", "abcd"}, false},
        {{"show", "-s", "--no-color", "--no-show-signature", "--format=%B", hash.substr(0, 39)}, false},
        {{"rev-list", "--parents", "-n", "1", hash.substr(0, 12)}, false},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& arg : c.args) text += arg + " ";
        const auto found = match_device_git(c.args);
        // Stops the test on a mismatch in either direction. Refused rows end at the next line,
        // since there is no match to take lists from.
        ASSERT_EQ(found.has_value(), c.allowed) << text;
        if (!found) continue;
        EXPECT_EQ(found->paths, c.paths) << text;
        EXPECT_EQ(found->remotes, c.remotes) << text;
        EXPECT_EQ(found->hashes, c.hashes) << text;
    }
}

TEST(FilesGitDeviceArguments, TakesEveryRequestTheApplicationSends) {
    // Must stay the same, character for character, as the format the matcher knows; a changed
    // field or separator makes every log row below fail.
    const std::string format = "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%D%x1f%s%x1e";
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    const std::string parent = "89abcdef0123456789abcdef0123456789abcdef";
    const std::vector<std::string> log = {"log", "--no-color", "--no-show-signature", "--decorate=full", format};
    const std::vector<std::string> diff = {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff"};
    const std::vector<std::string> root_diff = {"diff-tree", "--no-color", "--no-ext-diff",
                                                "--root",    "-r",         "--no-commit-id"};
    // Takes the start by value and appends to that copy, so the shared beginnings above can be
    // used for many rows without changing.
    auto with = [](std::vector<std::string> start, const std::vector<std::string>& rest) {
        start.insert(start.end(), rest.begin(), rest.end());
        return start;
    };
    // Only acceptance is checked for these; what a match reports is covered by the tests before
    // and after. A command line the application starts sending belongs here, since one the matcher
    // does not know is refused for devices.
    const std::vector<std::vector<std::string>> requests = {
        // Reading the repository's state and its diffs.
        {"rev-parse", "--show-toplevel", "--show-prefix", "--git-dir"},
        {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "--", ":(literal)app"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "--cached"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "HEAD", "--", ":(literal)app"},
        {"worktree", "list", "--porcelain"},
        with(diff, {"--histogram", "-M", "-U1000000", "HEAD", "--", ":(literal)a.txt"}),
        with(diff, {"-p", "--histogram", "-M", "-U1000000", parent, hash, "--", ":(literal)a.txt"}),
        with(root_diff, {"-p", "--histogram", "-M", "-U1000000", hash, "--", ":(literal)old", ":(literal)new"}),
        with(diff, {"-p", "--histogram", "-M", parent, hash, "--", ":(literal)app"}),
        with(root_diff, {"-p", "--histogram", "-M", hash}),
        with(diff, {"--histogram", "-M", "HEAD"}),
        with(diff, {"--histogram", "-M", "--cached", "--", ":(literal)app"}),
        with(diff, {"--histogram", "-M"}),
        with(diff, {"--name-status", "-z", "-M", parent, hash}),
        with(root_diff, {"--numstat", "-z", "-M", hash, "--", ":(literal)app"}),
        // History, branches, remotes and search.
        {"log", "--no-color", "--no-show-signature", "--topo-order", "--parents", "--decorate=full", format, "-n", "50",
         "--skip", "50", "HEAD", "--", ":(literal)a.txt"},
        with(log, {"-n", "500", "@{upstream}..HEAD"}),
        with(log, {"-n", "500", "HEAD", "--not", "--remotes"}),
        with(log, {"-n", "1", "abc123", "--"}),
        with(log, {"-n", "200", "--skip", "0", "--topo-order", "--parents", "--branches", "--remotes", "--tags", "HEAD",
                   "--"}),
        with(log, {"-n", "200", "--skip", "200", "--topo-order", "--parents", "-i", "-F", "--author=", "HEAD", "--"}),
        with(log,
             {"-n", "200", "--skip", "0", "--follow", "--since=30.days", "refs/heads/dev", "--", ":(literal)src/a.c"}),
        {"for-each-ref", "--format=%(refname)%1f%(objectname)%1f%(upstream:short)%1f%(HEAD)", "refs/heads",
         "refs/remotes", "refs/tags"},
        {"rev-list", "@{upstream}..HEAD"},
        {"branch", "-a", "--no-color", "--contains", hash},
        {"rev-list", "--parents", "-n", "1", hash},
        {"show", "-s", "--no-color", "--no-show-signature", "--format=%B", hash},
        {"remote"},
        {"remote", "get-url", "origin"},
        {"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--no-index", "--exclude-standard", "-E", "-e",
         "a|b", "--"},
        // Changes, commits and the operations on branches, tags and history.
        {"add", "--", ":(literal)b.txt"},
        {"add", "-A", "--", ":(literal)a.txt", ":(literal)b.txt"},
        {"commit", "-F", "-", "--only", "--", ":(literal)a.txt"},
        {"commit", "--amend", "-F", "-", "--only"},
        {"commit", "-F", "-"},
        {"checkout", "-q", "HEAD", "--", ":(literal)m.txt"},
        {"rm", "-q", "--cached", "-f", "--", ":(literal)n.txt"},
        {"clean", "-f", "-q", "--", ":(literal)x"},
        {"push"},
        {"push", "--force-with-lease"},
        {"push", "--force-with-lease", "--set-upstream", "fork", "HEAD:refs/heads/x"},
        {"push", "origin", "main:refs/heads/main"},
        {"push", "--set-upstream", "origin", "dev:refs/heads/dev"},
        {"pull", "--rebase", "--autostash"},
        {"pull", "--no-rebase"},
        {"rev-list", "--count", hash + "..HEAD"},
        {"fetch", "--all", "--prune"},
        {"init", "-q"},
        {"checkout", "-q", "main"},
        {"checkout", "-q", "--track", "origin/main"},
        {"checkout", "-f", "-q", "--track", "origin/main"},
        {"checkout", "-q", "v1.0", "--"},
        {"checkout", "-q", "-b", "my-feature", "main"},
        {"stash", "pop"},
        {"branch", "my-feature"},
        {"branch", "-m", "old", "new"},
        {"branch", "-D", "dev"},
        {"merge", "--no-edit", "dev"},
        {"-c", "core.editor=true", "rebase", "--autostash", "main"},
        {"tag", "v1", hash},
        {"tag", "-a", "v1", "-F", "-", hash},
        {"reset", "-q", "--hard", hash, "--"},
        {"reset", "-q", "--soft", "HEAD~1", "--"},
        {"-c", "core.editor=true", "revert", "--no-edit", hash, parent},
        {"cherry-pick", "--abort"},
        {"-c", "core.editor=true", "revert", "--continue"},
        {"-c", "core.editor=true", "rebase", "--skip"},
        {"rev-parse", "--verify", "-q", "HEAD"},
        {"log", "-1", "--no-color", "--no-show-signature", "--format=%B", hash},
        {"log", "-1", "--no-color", "--no-show-signature", "--format=%B"},
        {"rev-parse", "--git-path", "MERGE_MSG"},
        {"rev-parse", "--verify", "-q", "refs/stash"},
        // Names after "--end-of-options", where git would otherwise take one for an option.
        {"checkout", "-q", "--end-of-options", "main"},
        {"checkout", "-f", "-q", "--track", "--end-of-options", "origin/main"},
        {"checkout", "-q", "--end-of-options", "v1.0", "--"},
        {"checkout", "-q", "-b", "my-feature", "--end-of-options", "main"},
        {"branch", "--end-of-options", "my-feature", "main"},
        {"branch", "-m", "--end-of-options", "old", "new"},
        {"branch", "-d", "--end-of-options", "dev"},
        {"merge", "--no-edit", "--end-of-options", "dev"},
        {"-c", "core.editor=true", "rebase", "--autostash", "--end-of-options", "main"},
        {"tag", "--end-of-options", "v1", hash},
        {"tag", "-a", "-F", "-", "--end-of-options", "v1", hash},
        {"push", "--force-with-lease", "--set-upstream", "--end-of-options", "fork", "HEAD:refs/heads/x"},
        {"push", "--set-upstream", "--end-of-options", "origin", "HEAD:refs/heads/feature/x"},
        {"push", "--set-upstream", "--end-of-options", "origin", "dev:refs/heads/dev"},
        {"push", "origin", "--delete", "--end-of-options", "feature"},
    };
    for (const auto& args : requests) {
        // Joins the arguments into one line for the failure message, as the rows have no names of
        // their own.
        std::string text;
        for (const auto& arg : args) text += arg + " ";
        EXPECT_TRUE(match_device_git(args)) << text;
    }
}

TEST(FilesGitDeviceArguments, SaysWhatARequestReachesBeyondItsPaths) {
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    const std::vector<std::string> diff = {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff"};
    auto with = [](std::vector<std::string> start, const std::vector<std::string>& rest) {
        start.insert(start.end(), rest.begin(), rest.end());
        return start;
    };
    struct Case {
        std::vector<std::string> args;
        GitReach reach;
    };
    // The same command can change its reach with its arguments. A diff lists the tree until paths
    // narrow it, and a commit of the index is a change of the tree while one with "--only" and
    // paths is not. "checkout -b feature" moves no files, but with a starting point it may. A
    // plain push counts as named paths; forcing, deleting, or a refspec like main:refs/heads/main
    // makes it a change of the tree.
    const Case cases[] = {
        {{"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"}, GitReach::tree_listing},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "HEAD"}, GitReach::tree_listing},
        {with(diff, {"--histogram", "-M", "HEAD"}), GitReach::tree_listing},
        {with(diff, {"--name-status", "-z", "-M", hash, hash}), GitReach::tree_listing},
        {{"diff-tree", "--no-color", "--no-ext-diff", "--root", "-r", "--no-commit-id", "-p", "--histogram", "-M",
          hash},
         GitReach::tree_listing},
        {with(diff, {"--histogram", "-M", "-U1000000", "HEAD", "--", ":(literal)a.txt"}), GitReach::named_paths},
        {{"rev-parse", "--show-toplevel", "--show-prefix", "--git-dir"}, GitReach::named_paths},
        {{"add", "--", ":(literal)a.txt"}, GitReach::named_paths},
        {{"commit", "-F", "-", "--only", "--", ":(literal)a.txt"}, GitReach::named_paths},
        {{"commit", "-F", "-"}, GitReach::tree_change},
        {{"checkout", "-q", "HEAD", "--", ":(literal)a.txt"}, GitReach::named_paths},
        {{"checkout", "-q", "-b", "feature"}, GitReach::named_paths},
        {{"checkout", "-q", "-b", "feature", "main"}, GitReach::tree_change},
        {{"checkout", "-q", "main"}, GitReach::tree_change},
        {{"checkout", "-q", hash, "--"}, GitReach::tree_change},
        {{"clean", "-f", "-q", "--", ":(literal)x"}, GitReach::named_paths},
        {{"stash", "push", "--include-untracked", "-m", "Tolva smart checkout"}, GitReach::tree_change},
        {{"stash", "pop"}, GitReach::tree_change},
        {{"reset", "-q", "--hard", hash, "--"}, GitReach::tree_change},
        {{"reset", "-q", "--mixed", hash, "--"}, GitReach::tree_change},
        // Rewrites of what other commits stand on count as changes of the whole tree.
        {{"reset", "-q", "--soft", hash, "--"}, GitReach::tree_change},
        {{"reset", "-q", "--soft", "HEAD~1", "--"}, GitReach::tree_change},
        {{"commit", "--amend", "-F", "-", "--only"}, GitReach::tree_change},
        {{"commit", "--amend", "-F", "-", "--only", "--", ":(literal)a.txt"}, GitReach::tree_change},
        {{"push", "--force-with-lease"}, GitReach::tree_change},
        {{"push", "origin", "--delete", "feature"}, GitReach::tree_change},
        {{"branch", "-D", "dev"}, GitReach::tree_change},
        {{"branch", "-d", "dev"}, GitReach::tree_change},
        {{"push"}, GitReach::named_paths},
        {{"merge", "--no-edit", "dev"}, GitReach::tree_change},
        {{"pull", "--rebase", "--autostash"}, GitReach::tree_change},
        {{"-c", "core.editor=true", "cherry-pick", hash}, GitReach::tree_change},
        {{"merge", "--abort"}, GitReach::tree_change},
        {{"tag", "v1", hash}, GitReach::named_paths},
        {{"push", "origin", "main"}, GitReach::named_paths},
        {{"push", "--set-upstream", "origin", "HEAD:refs/heads/feature"}, GitReach::named_paths},
        // A refspec may force, delete or land on another branch; a rename moves what stands on one.
        {{"push", "origin", "main:refs/heads/main"}, GitReach::tree_change},
        {{"push", "origin", "+" + hash + ":refs/heads/main"}, GitReach::tree_change},
        {{"push", "origin", "+main"}, GitReach::tree_change},
        {{"push", "origin", ":refs/heads/x"}, GitReach::tree_change},
        {{"push", "--set-upstream", "--end-of-options", "origin", "+main"}, GitReach::tree_change},
        {{"branch", "-m", "old", "new"}, GitReach::tree_change},
        {{"fetch", "--all", "--prune"}, GitReach::named_paths},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& arg : c.args) text += arg + " ";
        const auto found = match_device_git(c.args);
        ASSERT_TRUE(found) << text;
        EXPECT_EQ(found->reach, c.reach) << text;
        // Only listings go on to the last check: narrowing one to a folder by adding "--" and a
        // path must give a command line that is itself accepted.
        if (c.reach != GitReach::tree_listing) continue;
        // The restriction kept to the run's folder is one of the listing's own shapes.
        EXPECT_TRUE(match_device_git(with(c.args, {"--", ":(literal)."}))) << text;
    }
}

TEST(FilesGitDeviceArguments, TakesAnyNumberOfPaths) {
    std::vector<std::string> args{"add", "--"};
    // Keeps "add" and "--" and fills up with the same path to 300000 arguments, which makes 299998
    // paths. A matcher that recursed once for every argument could run out of stack at this
    // length.
    args.resize(300000, ":(literal)a.txt");
    const auto found = match_device_git(args);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->paths.size(), args.size() - 2);
    // One path that leaves the folder, in the very last place, must refuse the whole request; a
    // check that stopped early or looked at a sample would miss it.
    args.back() = ":(literal)../a.txt";
    EXPECT_FALSE(match_device_git(args));
}

TEST(FilesLoginEnvironment, ReadsTheShellsVariablesAfterTheMarker) {
    TempDir dir;
    struct Case {
        std::string script;
        std::optional<std::string> expected_path;  // none: the shell failed
    };
    // The scripts take the place of the user's shell, and "$4" is the command the resolver passes
    // to it. The first prints noise, extends PATH and runs that command, so the noise has to be
    // skipped. The second succeeds without running it, and the base environment is returned as it
    // was. The third fails, and the fourth outlasts the limit of 1 second; neither gives an
    // environment.
    const Case cases[] = {
        {"echo profile noise\nexport PATH=/login/bin:$PATH\nexec /bin/sh -c \"$4\"", "/login/bin:"},
        {"echo no marker here", "/base/bin"},
        {"exit 3", std::nullopt},
        {"sleep 30", std::nullopt},
    };
    for (const auto& c : cases) {
        const fs::path shell = dir / "shell";
        write_file(shell, "#!/bin/sh\n" + c.script + "\n");
        fs::permissions(shell, fs::perms::owner_all);
        // PATH is there to be replaced by the shell's value, and KEEP to show that a variable from
        // the base survives the merge.
        Environment base{{"PATH", "/base/bin"}, {"KEEP", "1"}};
        // The shell starts with the test's own environment, in the root folder, and has 1 second
        // to answer.
        const LoginShellRun run{shell.string(), process_environment(), "/", 1s};
        const auto resolved = resolve_login_environment(run, base);
        ASSERT_EQ(resolved.has_value(), c.expected_path.has_value()) << c.script;
        if (!resolved) continue;
        // Only the beginning is compared, because the script puts its folder in front of whatever
        // search path it inherited.
        EXPECT_TRUE(resolved->at("PATH").starts_with(*c.expected_path)) << resolved->at("PATH");
        EXPECT_EQ(resolved->at("KEEP"), "1");
        // This variable belongs to the resolving itself, and the two after it are set by a shell
        // for its own use. None of them may pass into the environment that later commands are
        // given.
        EXPECT_FALSE(resolved->contains("TOLVA_RESOLVING_ENVIRONMENT"));
        EXPECT_FALSE(resolved->contains("PWD"));
        EXPECT_FALSE(resolved->contains("SHLVL"));
    }
}
