// What a paired device may do with git and with git's own files, on a real tolvad reached
// through its direct link: only the application's own git requests, run with settings
// that keep git from running planted programs, and no writes into ".git".

#include "server/tests/files_fixture.h"
#include "server/tests/network_linked_daemon.h"

using namespace tolvad_test;
using files_test::quoted;
using files_test::read_file;
using files_test::Reply;
using files_test::shell;
using files_test::write_file;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Folders {
    files_test::TempDir files;
    const fs::path project = files / "project";
    const fs::path outside = files / "outside";
    const fs::path marker = files / "ran";

    // A setting git reads from its environment, which a device's git must not inherit.
    std::vector<std::string> daemon_env() const {
        return {"TOLVAD_PLAIN_ENVIRONMENT=1", "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=core.fsmonitor",
                "GIT_CONFIG_VALUE_0=touch " + marker.string()};
    }
};

struct LinkedDeviceWorkspace : ::testing::Test, Folders, LinkedDaemon {
    std::unique_ptr<LinkClient> device;

    LinkedDeviceWorkspace() : LinkedDaemon(daemon_env()) {
        files_test::make_repository(project);
        shell("git -C " + quoted(project) + " config user.name t && git -C " + quoted(project) +
              " config user.email t@t");
        write_file(project / "README", "hello\n");
        write_file(outside / "secret.txt", "outside\n");
        shell("git init -q --bare " + quoted(files / "remote.git") + " && git -C " + quoted(project) +
              " remote add origin " + quoted(files / "remote.git"));
        request(json{{"type", "layout"},
                     {"projects", {{{"id", "P"}, {"name", "p"}, {"path", project.string()}, {"sessions", json::array()}}}}}
                    .dump());
        if (!next_event("layout")) throw std::runtime_error("no layout");
        device = paired_device("WORKSPACE");
    }

    // One workspace request from the device, and the daemon's whole answer.
    Reply ask(const json& request, const std::string& body = {}) {
        const auto stream =
            device->open_stream(json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n");
        if (!body.empty()) device->send(stream, body);
        EXPECT_TRUE(device->stream_ended(stream, std::chrono::seconds(60))) << request.dump();
        return files_test::split_reply(device->received[stream]);
    }
    Reply git(const std::vector<std::string>& args, const std::string& input = {}) {
        json request{{"op", "git"}, {"dir", project.string()}, {"args", args}, {"operation", true}};
        if (!input.empty()) request["input"] = server::base64_encode(input);
        return ask(request);
    }
    // The same request on the daemon's own socket, as the Mac's application sends it.
    Reply ask_locally(const json& request, const std::string& body = {}) {
        files_test::Connection connection(daemon_.socket());
        connection.send_request(request);
        connection.send(body);
        return files_test::split_reply(connection.receive());
    }
    std::string at(const std::string& name) const { return (project / name).string(); }
    std::vector<std::string> outside_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside)) names.push_back(entry.path().string());
        return names;
    }
};

}  // namespace

TEST_F(LinkedDeviceWorkspace, GitOfAnyOtherShapeIsRefusedAndRunsNothing) {
    fs::create_symlink(outside, project / "escape");
    shell("git init -q --bare " + quoted(project / "planted"));
    write_file(project / "planted/hooks/pre-receive", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    fs::permissions(project / "planted/hooks/pre-receive", fs::perms::owner_all);
    const std::string touch = "touch " + marker.string();
    const std::string secret = (outside / "secret.txt").string();
    const std::string hash = shell("git -C " + quoted(project) + " rev-parse HEAD").substr(0, 40);
    const std::vector<std::vector<std::string>> refused = {
        // Abbreviations git would accept.
        {"ls-remote", "--upload-pac=" + touch, "."},
        {"fetch", "--upload-pac=" + touch, "."},
        {"grep", "--open-files-in-pag=" + touch, "-e", "hello"},
        {"fetch", "--all", "--prun"},
        // Options that read, write or run anything anywhere.
        {"-c", "core.fsmonitor=" + touch, "status"},
        {"-c", "alias.x=!" + touch, "x"},
        {"diff", "--no-index", secret, at("README")},
        {"blame", "--contents", secret, "README"},
        {"hash-object", "-w", secret},
        {"log", "--output=" + (outside / "log").string()},
        {"diff", "--output=" + (outside / "diff").string()},
        {"show", "--output=" + (outside / "show").string()},
        {"format-patch", "-o", outside.string(), "HEAD"},
        {"apply", "--unsafe-paths", "--directory=" + outside.string(), "x.patch"},
        {"worktree", "add", (outside / "tree").string()},
        {"clone", ".", (outside / "clone").string()},
        {"config", "core.fsmonitor", touch},
        // The application's own shapes with a way out in every position.
        {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all", "--", ":(literal)../outside"},
        {"add", "--", ":(literal)" + secret},
        {"add", "--", ":(literal)escape/secret.txt"},
        {"add", "--", "escape/secret.txt"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--histogram", "-M", "-U1000000",
         "HEAD", "--", ":(literal)README", ":(literal)../outside/secret.txt"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "-p", "--histogram", "-M", secret,
         at("README")},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "-p", "--histogram", "-M", hash,
         "../outside"},
        {"checkout", "-q", secret, "--"},
        {"branch", "-m", "main", "../../outside/x"},
        {"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--no-index", "--exclude-standard", "-F", "-e",
         "outside", "--", ":(glob)../outside/**"},
        {"push", (outside / "pushed.git").string(), "main"},
        {"push", "planted", "main"},  // a repository the device made, not a remote of the project
        {"remote", "get-url", "ext::sh -c " + touch},
    };
    for (const auto& args : refused) {
        const Reply reply = git(args);
        EXPECT_EQ(reply.line, R"({"error":"not-allowed"})") << json(args).dump();
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(outside_entries(), std::vector<std::string>{(outside / "secret.txt").string()});
    EXPECT_EQ(read_file(outside / "secret.txt"), "outside\n");
}

TEST_F(LinkedDeviceWorkspace, TheApplicationsOwnRequestsWorkWithoutRunningPlantedPrograms) {
    // A hooks folder in the work tree, which a device could write, and a commit hook in it.
    shell("git -C " + quoted(project) + " config core.hooksPath hooks");
    write_file(project / "hooks/pre-commit", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    fs::permissions(project / "hooks/pre-commit", fs::perms::owner_all);
    write_file(project / "new.txt", "one\ntwo\n");

    const Reply status = git({"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"});
    EXPECT_EQ(status.json["status"], 0) << status.line;
    EXPECT_NE(status.body.find("? new.txt"), std::string::npos) << status.body;
    EXPECT_EQ(git({"add", "--", ":(literal)new.txt"}).json["status"], 0);
    const Reply commit = git({"commit", "-F", "-", "--only", "--", ":(literal)new.txt"}, "from the phone\n");
    EXPECT_EQ(commit.json["status"], 0) << commit.line;
    const Reply message = git({"log", "-1", "--no-color", "--no-show-signature", "--format=%B"});
    EXPECT_EQ(message.body, "from the phone\n\n");
    EXPECT_EQ(git({"push", "--set-upstream", "origin", "HEAD:refs/heads/main"}).json["status"], 0);
    EXPECT_EQ(git({"fetch", "--all", "--prune"}).json["status"], 0);
    const Reply found = git({"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--untracked", "-F", "-e",
                             "two", "--", ":(glob)**/*.txt"});
    EXPECT_EQ(found.json["status"], 0) << found.line;
    EXPECT_NE(found.body.find("new.txt"), std::string::npos);
    EXPECT_EQ(shell("git -C " + quoted(files / "remote.git") + " log -1 --format=%s main"), "from the phone\n");
    // Neither the hook nor the file-system monitor the daemon's environment names ran.
    EXPECT_FALSE(fs::exists(marker));

    // The Mac's own application runs git as before, inherited settings included.
    const Reply local = ask_locally({{"op", "git"}, {"dir", project.string()}, {"args", {"status", "--porcelain"}}});
    EXPECT_EQ(local.json["status"], 0) << local.line;
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(LinkedDeviceWorkspace, WritesIntoGitsOwnFilesAreRefusedAndReadsAreNot) {
    fs::create_symlink(project / ".git", project / "gitlink");
    fs::create_directories(project / "sub");
    write_file(project / "hook", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    const std::string config = read_file(project / ".git/config");
    const json refused[] = {
        {{"op", "write"}, {"path", at(".git/config")}, {"length", 4}},
        {{"op", "write"}, {"path", at(".git/hooks/pre-commit")}, {"length", 4}},
        {{"op", "write"}, {"path", at("gitlink/config")}, {"length", 4}},
        {{"op", "write"}, {"path", at("sub/.git")}, {"length", 4}},
        {{"op", "upload"}, {"dir", at(".git/hooks")}, {"name", "pre-commit"}, {"length", 4}},
        {{"op", "upload"}, {"dir", at("sub")}, {"name", ".git"}, {"length", 4}},
        {{"op", "create"}, {"path", at(".git/hooks/post-checkout")}, {"directory", false}},
        {{"op", "create"}, {"path", at("sub/.git")}, {"directory", true}},
        {{"op", "move"}, {"path", at("hook")}, {"to", at(".git/hooks/pre-commit")}},
        {{"op", "move"}, {"path", at("hook")}, {"to", at("gitlink/hooks/pre-commit")}},
        {{"op", "move"}, {"path", at(".git/config")}, {"to", at("config")}},
        {{"op", "delete"}, {"path", at(".git/HEAD")}},
        {{"op", "delete"}, {"path", at(".git")}},
    };
    for (const auto& request : refused) {
        const bool has_body = request.contains("length");
        EXPECT_EQ(ask(request, has_body ? "evil" : "").line, R"({"error":"not-allowed"})") << request.dump();
    }
    EXPECT_EQ(read_file(project / ".git/config"), config);
    for (const char* name : {".git/hooks/pre-commit", ".git/hooks/post-checkout", "sub/.git", "config"})
        EXPECT_FALSE(fs::exists(project / name)) << name;
    EXPECT_TRUE(fs::exists(project / "hook"));
    EXPECT_TRUE(fs::exists(project / ".git/HEAD"));

    const Reply head = ask({{"op", "read"}, {"path", at(".git/HEAD")}, {"offset", 0}, {"limit", 100}});
    EXPECT_EQ(head.body, "ref: refs/heads/main\n") << head.line;

    // The Mac's own application may.
    EXPECT_EQ(ask_locally({{"op", "write"}, {"path", at(".git/hooks/pre-commit")}, {"length", 4}}, "mine").line, R"({"path":")" + at(".git/hooks/pre-commit") + R"("})");
    EXPECT_EQ(ask_locally({{"op", "move"}, {"path", at("hook")}, {"to", at(".git/hooks/post-checkout")}}).line, "{}");
    EXPECT_EQ(read_file(project / ".git/hooks/pre-commit"), "mine");
}
