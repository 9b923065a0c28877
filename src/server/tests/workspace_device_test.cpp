// Workspace requests of a paired device, whose connections may reach only the projects of
// the layout (and the linked worktrees of their repositories).

#include <sys/socket.h>

#include "server/files/service.h"
#include "server/runtime/channels.h"
#include "server/daemon/state.h"
#include "server/core/stream.h"
#include "server/tests/files_fixture.h"

using namespace files_test;
using nlohmann::json;

namespace {

class DeviceConnection : public ::testing::Test {
protected:
    // Declared first so that it outlives the state and the folders, which are destroyed before it.
    server::runtime::Runtime runtime{2, 4};
    TempDir state_dir;
    TempDir files;
    std::shared_ptr<server::ServerState> state;

    void SetUp() override {
        auto [sender, receiver] = server::runtime::unbounded_channel<server::UpgradeRequest>(runtime.executor());
        state = std::make_shared<server::ServerState>(runtime.executor(), state_dir.path(), "hooks.sock", std::nullopt,
                                                      std::move(sender));
        fs::create_directories(files / "project/src");
        fs::create_directories(files / "other");
        // The layout is guarded by this mutex. Only "project" is added, so "other" exists on disk
        // but lies outside what the device may reach.
        server::Lock lock(state->registry_mutex);
        state->registry.layout.push_back(protocol::LayoutProject{});
        state->registry.layout.back().path = (files / "project").string();
    }

    // One request from the device "phone", answered by the workspace service.
    Reply ask(const json& request_json, const std::string& body = {}) {
        // The request is parsed from its JSON text, as one from outside would be, but goes
        // straight to the handler without the role and protocol envelope that send_request puts
        // around it.
        auto request = protocol::WorkspaceRequest::deserialize(request_json.dump());
        EXPECT_TRUE(request) << request_json.dump();
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // The socket object takes over fds[0]. The other end, fds[1], stays with this function,
        // which closes it after the answer.
        server::UnixSocket daemon_side(runtime.executor(), boost::asio::local::stream_protocol(), fds[0]);
        auto [reader, writer] = server::split_socket(std::move(daemon_side));
        auto shared = server::shared_part(state, &server::ServerState::files_shared);
        // The handler runs on the threads of the runtime, so this thread is free to send the body
        // and wait for the answer.
        server::runtime::spawn(runtime.executor(),
                               server::files::handle_request(
                                   std::make_unique<server::BufferedReader>(std::move(reader)), std::move(writer),
                                   std::move(*request), "phone", "device phone", std::move(shared)));
        std::string_view rest = body;
        while (!rest.empty()) {
            const ssize_t n = ::send(fds[1], rest.data(), rest.size(), MSG_NOSIGNAL);
            // The service may answer and hang up before it has read the whole body. MSG_NOSIGNAL
            // turns that into an error return in place of SIGPIPE, and the answer is still read
            // below.
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        std::string received;
        char buffer[4096];
        // The end of the stream marks the end of the answer, so this blocks until the service has
        // let go of its side.
        for (ssize_t n; (n = ::recv(fds[1], buffer, sizeof buffer, 0)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[1]);
        return split_reply(received);
    }
    std::string at(const std::string& name) const { return (files / name).string(); }
};

}  // namespace

TEST_F(DeviceConnection, ReachesOnlyItsProjects) {
    write_file(files / "project/src/a.txt", "inside");
    write_file(files / "other/b.txt", "outside");
    // By its name the link lies inside the project, but its target does not, so a check of the
    // path text alone would let it through.
    fs::create_symlink(files / "other", files / "project/escape");

    EXPECT_EQ(ask({{"op", "read"}, {"path", at("project/src/a.txt")}, {"limit", 100}}).body, "inside");
    EXPECT_TRUE(ask({{"op", "list"}, {"path", at("project")}}).json.contains("entries"));
    // These cover a direct path, paths through the link, the parent of the project, a move whose
    // source is allowed but whose destination is not, and a git folder outside.
    const json refused[] = {
        {{"op", "read"}, {"path", at("other/b.txt")}, {"limit", 100}},
        {{"op", "read"}, {"path", at("project/escape/b.txt")}, {"limit", 100}},
        {{"op", "write"}, {"path", at("project/escape/new.txt")}, {"length", 0}},
        {{"op", "list"}, {"path", files.path().string()}},
        {{"op", "move"}, {"path", at("project/src/a.txt")}, {"to", at("other/a.txt")}},
        {{"op", "delete"}, {"path", at("project/escape/b.txt")}},
        {{"op", "git"}, {"dir", at("other")}, {"args", {"status"}}},
    };
    // The whole line is compared, so a refusal looks the same whether the target exists, as b.txt
    // does, or not, as new.txt.
    for (const auto& request : refused) EXPECT_EQ(ask(request).line, R"({"error":"not-allowed"})") << request.dump();
    // The refused delete went through the link to this very file, so its content shows that
    // nothing was touched before the refusal.
    EXPECT_EQ(read_file(files / "other/b.txt"), "outside");
    EXPECT_FALSE(fs::exists(files / "other/new.txt"));

    // A link that leads out is out of reach as a whole; one that stays inside is deleted as a link.
    EXPECT_EQ(ask({{"op", "delete"}, {"path", at("project/escape")}}).line, R"({"error":"not-allowed"})");
    fs::create_symlink(files / "project/src", files / "project/inner");
    EXPECT_EQ(ask({{"op", "delete"}, {"path", at("project/inner")}}).line, "{}");
    // Proves two things: the refused move left its source in place, and deleting the link did not
    // follow it into src.
    EXPECT_TRUE(fs::exists(files / "project/src/a.txt"));
    EXPECT_FALSE(fs::is_symlink(files / "project/inner"));
}

TEST_F(DeviceConnection, WithoutProjectsEverythingIsRefused) {
    {
        // The lock ends with this block. ask waits for work on other threads, which could not get
        // at the layout while it was held here.
        server::Lock lock(state->registry_mutex);
        state->registry.layout.clear();
    }
    // The folder itself still exists, so the refusal can only come from the empty layout.
    EXPECT_EQ(ask({{"op", "list"}, {"path", at("project")}}).line, R"({"error":"not-allowed"})");
}

TEST_F(DeviceConnection, ProjectPathsMayStartWithTheHomeFolder) {
    ::setenv("HOME", files.path().c_str(), 1);
    {
        server::Lock lock(state->registry_mutex);
        // Replaces the only project, so "other" becomes reachable and "project", allowed until
        // now, does not stay so.
        state->registry.layout.back().path = "~/other";
    }
    write_file(files / "other/b.txt", "reached");
    // The tilde stands in the request as well as in the layout, and both have to lead to the same
    // folder under HOME.
    EXPECT_EQ(ask({{"op", "read"}, {"path", "~/other/b.txt"}, {"limit", 100}}).body, "reached");
    EXPECT_EQ(ask({{"op", "read"}, {"path", at("project/src")}, {"limit", 100}}).line, R"({"error":"not-allowed"})");
}

TEST_F(DeviceConnection, GitCannotBeMadeToRunOtherPrograms) {
    make_repository(files / "project");
    const json status_args = {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"};
    const Reply status = ask({{"op", "git"}, {"dir", at("project")}, {"args", status_args}});
    // The inner status is the exit code of git, so the plain form of the command is shown to work
    // before its variants are refused.
    EXPECT_EQ(status.json["status"], 0) << status.line;
    // An alias starting with an exclamation mark runs a shell command, --exec-path changes where
    // git looks for its own programs, -C leaves the project, and --upload-pack names the program
    // that serves a fetch.
    for (const json& args :
         {json{"-c", "alias.x=!touch " + at("ran"), "x"}, json{"--exec-path=" + at("other"), "status"},
          json{"-C", at("other"), "status"}, json{"fetch", "--upload-pack=touch " + at("ran"), "."}}) {
        EXPECT_EQ(ask({{"op", "git"}, {"dir", at("project")}, {"args", args}}).line, R"({"error":"not-allowed"})")
            << args.dump();
    }
    // The commands name this file by its absolute path, so it would appear here whatever folder
    // they ran in.
    EXPECT_FALSE(fs::exists(files / "ran"));

    // A task worktree elsewhere of the project's repository is reachable.
    shell("git -C " + quoted(files / "project") + " worktree add -q -b task " + quoted(files / "tasks/one"));
    // The worktree lies outside the project's folder and is allowed only through the repository it
    // belongs to.
    EXPECT_EQ(ask({{"op", "git"}, {"dir", at("tasks/one")}, {"args", status_args}}).json["status"], 0);
}

TEST_F(DeviceConnection, GitInALargerRepositoryIsRefusedWhenItsTopLevelIsUnknown) {
    make_repository(files.path());  // the project's folder lies inside this repository
    const json status = {{"op", "git"},
                         {"dir", at("project")},
                         {"args", {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"}}};
    // The baseline: while git can name the top level, status is allowed from a folder below it.
    EXPECT_EQ(ask(status).json["status"], 0);

    // A git that cannot name the top level, and runs everything else.
    std::string real_git = shell("command -v git");
    // The output ends in a line feed, which would otherwise become part of the quoted path.
    // Without one, erase throws and the test fails here.
    real_git.erase(real_git.find('\n'));
    // The script matches its joined arguments, so --show-toplevel fails at any position. It calls
    // the real git by its full path, since a lookup by name would find the script again and never
    // end.
    write_file(files / "bin/git", "#!/bin/sh\ncase \"$*\" in *--show-toplevel*) exit 1;; esac\nexec " +
                                      files_test::quoted(fs::path(real_git)) + " \"$@\"\n");
    // The execute bit is needed for the script to be picked up through PATH.
    fs::permissions(files / "bin/git", fs::perms::owner_all);
    // Copied into a string, because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", ((files / "bin").string() + ":" + path).c_str(), 1);
    EXPECT_EQ(ask(status).line, R"({"error":"not-allowed"})");
    // Under the same script another command still passes, so the refusal above depends on what is
    // asked and does not shut off git as a whole.
    EXPECT_EQ(ask({{"op", "git"}, {"dir", at("project")}, {"args", {"remote"}}}).json["status"], 0);
    ::setenv("PATH", path.c_str(), 1);
}
