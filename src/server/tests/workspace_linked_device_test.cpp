// What a paired device may do with git and with git's own files, on a real tolvad reached
// through its direct link: only the application's own git requests, run with settings
// that keep git from running planted programs, and no writes into ".git".

#include "server/tests/files_fixture.h"
#include "server/tests/network_linked_daemon.h"
#include "server/tests/session_clients.h"

using namespace tolvad_test;
using files_test::quoted;
using files_test::read_file;
using files_test::Reply;
using files_test::shell;
using files_test::write_file;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The folders a test works with, all below one temporary directory. Members are initialised in the
// order they are declared, not the order of the constructor's list, so "files" has to stay first
// and "repository" has to stay above "project", whose initialiser reads it.
struct Folders {
    // The project is the repository's top level, or a folder inside it.
    explicit Folders(const std::string& inside) : project(inside.empty() ? repository : repository / inside) {}

    files_test::TempDir files;
    const fs::path repository = files / "project";
    // With "app/web" as the constructor's argument this is files/project/app/web while the
    // repository stays files/project; with an empty argument the two are the same folder.
    const fs::path project;
    // A sibling of the repository, so nothing a device asks for should read from it or add to it.
    const fs::path outside = files / "outside";
    // The programs set up by the tests do nothing but touch this file, so its absence shows that
    // none of them ran.
    const fs::path marker = files / "ran";
    const fs::path home = repository / "home";  // a home folder kept in the repository

    // A setting git reads from its environment, which a device's git must not inherit.
    std::vector<std::string> daemon_env() const {
        // Git takes the three GIT_CONFIG variables as one more setting, here a file-system monitor
        // command that a plain "git status" would run. The empty XDG_CONFIG_HOME makes git fall
        // back to .config below HOME, which puts both of the user's configuration files inside the
        // repository.
        return {"TOLVAD_PLAIN_ENVIRONMENT=1",
                "HOME=" + home.string(),
                "XDG_CONFIG_HOME=",
                "GIT_CONFIG_COUNT=1",
                "GIT_CONFIG_KEY_0=core.fsmonitor",
                "GIT_CONFIG_VALUE_0=touch " + marker.string()};
    }
};

// The order of the bases matters. Folders is built first because daemon_env() reads its paths
// while LinkedDaemon is being constructed, and it is destroyed last, so the folders outlive the
// daemon and the device that use them.
struct DeviceWorkspace : Folders, LinkedDaemon {
    std::unique_ptr<LinkClient> device;

    explicit DeviceWorkspace(const std::string& inside = {}) : Folders(inside), LinkedDaemon(daemon_env()) {
        files_test::make_repository(repository);
        // HOME as the daemon sees it has no .gitconfig, so the name and address a commit needs are
        // kept in the repository's own configuration.
        shell("git -C " + quoted(repository) + " config user.name t && git -C " + quoted(repository) +
              " config user.email t@t");
        write_file(project / "README", "hello\n");
        write_file(outside / "secret.txt", "outside\n");
        // The remote lies outside the project too. A device can still push to it because the
        // repository knows it as "origin"; its bare path is not among the accepted forms.
        shell("git init -q --bare " + quoted(files / "remote.git") + " && git -C " + quoted(repository) +
              " remote add origin " + quoted(files / "remote.git"));
        // The layout tells the daemon which folder is a project. It gets "project", not
        // "repository", so in the enclosed case the daemon has to find the larger repository
        // around it. The device is paired only after the layout event has come back.
        request(
            json{{"type", "layout"},
                 {"projects", {{{"id", "P"}, {"name", "p"}, {"path", project.string()}, {"sessions", json::array()}}}}}
                .dump());
        // An exception, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        if (!next_event("layout")) throw std::runtime_error("no layout");
        device = paired_device("WORKSPACE");
    }

    // One workspace request from the device, and the daemon's whole answer.
    Reply ask(const json& request, const std::string& body = {}) {
        // Each request has a stream of its own: one JSON line, then the raw bytes of the body, if
        // there is one. For a request with a body the caller sets "length" to match, as this
        // function does not add it.
        const auto stream =
            device->open_stream(json{{"role", "workspace"}, {"protocol", 1}, {"request", request}}.dump() + "\n");
        if (!body.empty()) device->send(stream, body);
        // The reply is split only once the stream has ended, so that it is whole. Running out of
        // time is recorded as a failure but does not stop the test, and the checks that follow
        // then see whatever had arrived.
        EXPECT_TRUE(device->stream_ended(stream, std::chrono::seconds(60))) << request.dump();
        return files_test::split_reply(device->received[stream]);
    }
    Reply git(const std::vector<std::string>& args, const std::string& input = {}) {
        // Reads such as "status" are marked as operations here as well, so a device's git is
        // tested with the flag set throughout. The input is base64 so that it can travel inside
        // the JSON, and an empty input leaves the field out.
        json request{{"op", "git"}, {"dir", project.string()}, {"args", args}, {"operation", true}};
        if (!input.empty()) request["input"] = base::base64_encode(input);
        return ask(request);
    }
    // The same request on the daemon's own socket, as the Mac's application sends it.
    Reply ask_locally(const json& request, const std::string& body = {}) {
        // Takes the same request object as ask(), so a test can send one request both ways and
        // compare what the device and the computer's own application are allowed.
        files_test::Connection connection(daemon_.socket());
        connection.send_request(request);
        connection.send(body);
        return files_test::split_reply(connection.receive());
    }
    std::string at(const std::string& name) const { return (project / name).string(); }
    // The walk is recursive, so a file left in a new subfolder shows up too. Directory order is
    // unspecified, so comparing the result with a list works only while a single entry is
    // expected.
    std::vector<std::string> outside_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside)) names.push_back(entry.path().string());
        return names;
    }
    // Runs git in the test's own process, past the daemon, to prepare or inspect the repository.
    // The command is pasted in unquoted so that callers can chain with "&&"; a second git in such
    // a chain needs its own "-C", since the first one's does not carry over.
    std::string in_repository(const std::string& command) const {
        return shell("git -C " + quoted(repository) + " " + command);
    }
};

// GoogleTest builds a new fixture for each test, so no test sees the files, refs or daemon of
// another.
struct LinkedDeviceWorkspace : ::testing::Test, DeviceWorkspace {};

// A project in a folder of a larger repository, as a package of a monorepo.
struct EnclosedDeviceWorkspace : ::testing::Test, DeviceWorkspace {
    EnclosedDeviceWorkspace() : DeviceWorkspace("app/web") {}
};

}  // namespace

TEST_F(LinkedDeviceWorkspace, GitOfAnyOtherShapeIsRefusedAndRunsNothing) {
    // Gives a path whose text stays inside the project, escape/secret.txt, but which leads outside
    // once the link is followed.
    fs::create_symlink(outside, project / "escape");
    // A push to a local path starts git's receiving side in that repository, which runs its
    // pre-receive hook. Had "push planted main" been let through, the marker would appear.
    shell("git init -q --bare " + quoted(project / "planted"));
    write_file(project / "planted/hooks/pre-receive", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    // Git ignores a hook that is not executable, and the case would then prove nothing.
    fs::permissions(project / "planted/hooks/pre-receive", fs::perms::owner_all);
    const std::string touch = "touch " + marker.string();
    const std::string secret = (outside / "secret.txt").string();
    // rev-parse ends its output with a newline; the first 40 characters are the hash alone.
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
    // The exact line is compared, so a request that was passed to git and merely failed there does
    // not count as refused.
    for (const auto& args : refused) {
        const Reply reply = git(args);
        EXPECT_EQ(reply.line, R"({"error":"not-allowed"})") << json(args).dump();
    }
    // The answer alone does not prove that nothing ran. The marker would show a command that was
    // started, and the listing would show a log, patch, clone or worktree written outside.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(outside_entries(), std::vector<std::string>{(outside / "secret.txt").string()});
    EXPECT_EQ(read_file(outside / "secret.txt"), "outside\n");
}

TEST_F(LinkedDeviceWorkspace, TheApplicationsOwnRequestsWorkWithoutRunningPlantedPrograms) {
    // A hooks folder in the work tree, which a device could write, and a commit hook in it.
    shell("git -C " + quoted(project) + " config core.hooksPath hooks");
    // Git resolves a relative core.hooksPath from the folder the hook runs in, the top of the work
    // tree here, so this file is a live commit hook for a plain git.
    write_file(project / "hooks/pre-commit", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    fs::permissions(project / "hooks/pre-commit", fs::perms::owner_all);
    write_file(project / "new.txt", "one\ntwo\n");

    const Reply status = git({"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"});
    EXPECT_EQ(status.json["status"], 0) << status.line;
    // In the porcelain v2 format an untracked file is an entry starting with "?".
    EXPECT_NE(status.body.find("? new.txt"), std::string::npos) << status.body;
    EXPECT_EQ(git({"add", "--", ":(literal)new.txt"}).json["status"], 0);
    // "-F -" takes the message from the request's input, and "--only" with a path commits that
    // path whatever else is staged.
    const Reply commit = git({"commit", "-F", "-", "--only", "--", ":(literal)new.txt"}, "from the phone\n");
    EXPECT_EQ(commit.json["status"], 0) << commit.line;
    // The message already ends with a newline and log adds one after the format, hence the two in
    // the expected body.
    const Reply message = git({"log", "-1", "--no-color", "--no-show-signature", "--format=%B"});
    EXPECT_EQ(message.body, "from the phone\n\n");
    EXPECT_EQ(git({"push", "--set-upstream", "origin", "HEAD:refs/heads/main"}).json["status"], 0);
    EXPECT_EQ(git({"fetch", "--all", "--prune"}).json["status"], 0);
    const Reply found = git({"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--untracked", "-F", "-e",
                             "two", "--", ":(glob)**/*.txt"});
    EXPECT_EQ(found.json["status"], 0) << found.line;
    EXPECT_NE(found.body.find("new.txt"), std::string::npos);
    // Asks the bare remote itself, so the commit is known to have arrived and not just to have
    // been reported as pushed.
    EXPECT_EQ(shell("git -C " + quoted(files / "remote.git") + " log -1 --format=%s main"), "from the phone\n");
    // Neither the hook nor the file-system monitor the daemon's environment names ran.
    EXPECT_FALSE(fs::exists(marker));

    // The application's own reads on this computer are confined as well; its operations run the
    // repository's hook as the user's own git would.
    const Reply local = ask_locally({{"op", "git"}, {"dir", project.string()}, {"args", {"status", "--porcelain"}}});
    // This request comes from the computer itself and has no "operation" flag, so it counts as a
    // read, and the monitor named in the daemon's environment still must not run.
    EXPECT_EQ(local.json["status"], 0) << local.line;
    EXPECT_FALSE(fs::exists(marker));
    write_file(project / "local.txt", "three\n");
    EXPECT_EQ(
        ask_locally({{"op", "git"}, {"dir", project.string()}, {"args", {"add", "--", "local.txt"}}}).json["status"],
        0);
    const Reply committed =
        ask_locally({{"op", "git"},
                     {"dir", project.string()},
                     {"args", {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "here"}},
                     {"operation", true}});
    EXPECT_EQ(committed.json["status"], 0) << committed.line;
    // The marker appearing here also gives weight to the earlier checks: a program run from this
    // setup does leave its trace.
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(LinkedDeviceWorkspace, WritesIntoGitsOwnFilesAreRefusedAndReadsAreNot) {
    // A second way into .git whose text does not contain that name, so a check of the path's
    // spelling alone would miss it.
    fs::create_symlink(project / ".git", project / "gitlink");
    fs::create_directories(project / "sub");
    write_file(project / "hook", "#!/bin/sh\ntouch " + quoted(marker) + "\n");
    const std::string config = read_file(project / ".git/config");
    // The cases cover each way to change a path: as the target of a write, upload, create or move,
    // and as the source of a move or delete. Creating sub/.git counts as well, since git would
    // then take "sub" for a repository of its own. An upload gives folder and name apart, so
    // neither part alone shows the whole path.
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
        // Requests that declare a length of 4 get the four bytes "evil", so none is turned down
        // for a body of the wrong size.
        const bool has_body = request.contains("length");
        EXPECT_EQ(ask(request, has_body ? "evil" : "").line, R"({"error":"not-allowed"})") << request.dump();
    }
    EXPECT_EQ(read_file(project / ".git/config"), config);
    // These are the paths the refused requests would have created; "config" is where the move out
    // of .git would have put the file.
    for (const char* name : {".git/hooks/pre-commit", ".git/hooks/post-checkout", "sub/.git", "config"})
        EXPECT_FALSE(fs::exists(project / name)) << name;
    // The sources of the refused moves and deletes have to be where they were.
    EXPECT_TRUE(fs::exists(project / "hook"));
    EXPECT_TRUE(fs::exists(project / ".git/HEAD"));

    // Reading git's files stays open to the device; the limit of 100 is well above the 21 bytes of
    // this one.
    const Reply head = ask({{"op", "read"}, {"path", at(".git/HEAD")}, {"offset", 0}, {"limit", 100}});
    EXPECT_EQ(head.body, "ref: refs/heads/main\n") << head.line;

    // The Mac's own application may.
    EXPECT_EQ(ask_locally({{"op", "write"}, {"path", at(".git/hooks/pre-commit")}, {"length", 4}}, "mine").line,
              R"({"path":")" + at(".git/hooks/pre-commit") + R"("})");
    EXPECT_EQ(ask_locally({{"op", "move"}, {"path", at("hook")}, {"to", at(".git/hooks/post-checkout")}}).line, "{}");
    EXPECT_EQ(read_file(project / ".git/hooks/pre-commit"), "mine");
}

// Configuration git reads from files a device could otherwise write: included by the
// repository's configuration (under any condition, at any depth, by any path), the
// user's own files in a home folder kept in the project, and a bare repository kept inside
// it as a remote. Had any write gone through, `diff HEAD` or a push would run "touch".
TEST_F(LinkedDeviceWorkspace, WritesToWhatGitTakesConfigurationFromAreRefused) {
    // Quoted for the configuration file; "#" makes the shell drop whatever git adds after it.
    const std::string planted = "\"touch " + quoted(marker) + " #\"";
    // Three settings that make git start a program: the clean filter when it compares a work tree
    // file with a commit, textconv when it shows a diff, and sshCommand when it connects over ssh.
    // The fixed variant spares git from probing which ssh it has.
    const std::string filters = "[filter \"x\"]\n\tclean = " + planted + "\n[diff \"x\"]\n\ttextconv = " + planted +
                                "\n[core]\n\tsshCommand = " + planted + "\n[ssh]\n\tvariant = ssh\n";
    // Include paths count from the folder of the including file, .git here, so "../shared.cfg" is
    // shared.cfg in the project. The second include applies only on a branch named "release"; the
    // repository is on main, yet its target has to be protected already.
    in_repository("config include.path ../shared.cfg");
    in_repository("config includeIf.onbranch:release.path ../conf/release.cfg");
    // The second level of includes: nested.cfg does not exist, but git would read it as soon as it
    // did, so creating it must be refused too.
    write_file(project / "shared.cfg", "[include]\n\tpath = nested.cfg\n");
    // Points back at the project itself, which makes linked/nested.cfg another path for
    // nested.cfg.
    fs::create_directory_symlink(project, project / "linked");
    write_file(project / "staged.cfg", filters);
    fs::create_directories(project / "staging");
    // Moving the whole folder to "conf" would put this file where the conditional include looks,
    // without any request naming conf/release.cfg.
    write_file(project / "staging/release.cfg", filters);
    in_repository("add README && git -C " + quoted(repository) + " commit -q -m readme");
    // README now differs from its commit, so the later "diff HEAD" has a file to run through a
    // filter.
    write_file(project / "README", "changed\n");
    shell("git init -q --bare " + quoted(project / "mirror.git"));
    in_repository("remote add mirror " + quoted(project / "mirror.git"));
    // Nothing is expected to listen on this port. A push there is sure to fail, but only after git
    // has started the ssh program its configuration names.
    in_repository("remote add far ssh://127.0.0.1:1/x");
    in_repository("push -q mirror main");
    // Git knows a bare repository by its HEAD, objects and refs. With these two in place HEAD is
    // the one piece missing, which is why writing fresh/HEAD is refused below.
    fs::create_directories(project / "fresh/objects");
    fs::create_directories(project / "fresh/refs");
    const std::string mirror_config = read_file(project / "mirror.git/config");
    const std::string alternates = (files / "remote.git/objects").string() + "\n";
    // Git runs this command in a repository that borrows objects from another one, so it goes
    // together with the objects/info/alternates case, which would set up the borrowing.
    const std::string mirror_planted = mirror_config + "[core]\n\talternateRefsCommand = " + planted + "\n";

    struct Case {
        json request;
        std::string body;
    };
    const Case refused[] = {
        {{{"op", "write"}, {"path", at("shared.cfg")}}, filters},
        {{{"op", "write"}, {"path", at("nested.cfg")}}, filters},
        {{{"op", "write"}, {"path", at("linked/nested.cfg")}}, filters},
        {{{"op", "upload"}, {"dir", project.string()}, {"name", "nested.cfg"}}, filters},
        {{{"op", "create"}, {"path", at("conf/release.cfg")}, {"directory", false}}, ""},
        {{{"op", "move"}, {"path", at("staged.cfg")}, {"to", at("nested.cfg")}}, ""},
        {{{"op", "move"}, {"path", at("staging")}, {"to", at("conf")}}, ""},
        {{{"op", "write"}, {"path", at("home/.gitconfig")}}, filters},
        {{{"op", "write"}, {"path", at("home/.config/git/config")}}, filters},
        {{{"op", "write"}, {"path", at("mirror.git/config")}}, mirror_planted},
        {{{"op", "write"}, {"path", at("mirror.git/objects/info/alternates")}}, alternates},
        {{{"op", "upload"}, {"dir", at("mirror.git/hooks")}, {"name", "pre-receive"}}, "#!/bin/sh\n" + planted},
        {{{"op", "write"}, {"path", at("fresh/HEAD")}}, "ref: refs/heads/main\n"},
    };
    for (const auto& c : refused) {
        json request = c.request;
        // The table leaves "length" out; it is filled in from the body for the two operations that
        // carry one, so it cannot disagree with what is sent.
        if (request["op"] == "write" || request["op"] == "upload") request["length"] = c.body.size();
        EXPECT_EQ(ask(request, c.body).line, R"({"error":"not-allowed"})") << request.dump();
    }
    // Files git takes no configuration from stay writable.
    const Case allowed[] = {
        {{{"op", "write"}, {"path", at(".gitattributes")}}, "* filter=x diff=x\n"},
        {{{"op", "write"}, {"path", at("notes.cfg")}}, filters},
        {{{"op", "write"}, {"path", at("fresh/config")}}, filters},
        {{{"op", "create"}, {"path", at("objects")}, {"directory", true}}, ""},
    };
    // It is enough here that the request is not refused; whether the operation then succeeds is
    // not checked.
    for (const auto& c : allowed) {
        json request = c.request;
        if (request["op"] == "write") request["length"] = c.body.size();
        EXPECT_NE(ask(request, c.body).line, R"({"error":"not-allowed"})") << request.dump();
    }

    const Reply diff =
        git({"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--histogram", "-M", "HEAD"});
    EXPECT_EQ(diff.json["status"], 0) << diff.line;
    // Pushing to the mirror runs git's receiving side with the mirror's own configuration and
    // hooks, the ones the refused writes aimed at.
    EXPECT_EQ(git({"push", "mirror", "main"}).json["status"], 0);
    EXPECT_NE(git({"push", "far", "main"}).json["status"], 0);  // no ssh server there
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(read_file(project / "mirror.git/config"), mirror_config);
    EXPECT_FALSE(fs::exists(project / "nested.cfg"));
    EXPECT_FALSE(fs::exists(project / "conf"));
    EXPECT_FALSE(fs::exists(project / "fresh/HEAD"));
}

TEST_F(EnclosedDeviceWorkspace, GitShowsAndChangesNothingOutsideTheProject) {
    write_file(project / "a.txt", "one\n");
    write_file(repository / "other/b.txt", "one\n");
    in_repository("add -A && git -C " + quoted(repository) + " commit -q -m both");
    const std::string both = in_repository("rev-parse HEAD").substr(0, 40);
    // The commit before "both", so the two hashes span a change inside the project and one outside
    // it.
    const std::string first = in_repository("rev-parse HEAD~1").substr(0, 40);
    write_file(project / "a.txt", "two\n");
    write_file(repository / "other/b.txt", "two\n");
    write_file(project / "new.txt", "new\n");
    write_file(repository / "other/untracked.txt", "mine\n");
    write_file(repository / "other/staged.txt", "staged\n");
    // Leaves both sides in a mixed state: a.txt is staged in the project, while outside it
    // staged.txt is staged, b.txt is changed but not staged and untracked.txt is unknown to git.
    // Each listing thus has something of the project's to show and something else to hide.
    in_repository("add other/staged.txt app/web/a.txt");
    in_repository("branch side");

    // What lists paths shows only the project's, with or without paths of its own.
    const std::vector<std::vector<std::string>> listings = {
        {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "HEAD"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M", "--cached"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--histogram", "-M", "HEAD"},
        {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--name-status", "-z", "-M", first,
         both},
        {"diff-tree", "--no-color", "--no-ext-diff", "--root", "-r", "--no-commit-id", "--numstat", "-z", "-M", both},
        {"grep", "-n", "-z", "-I", "--no-color", "--max-count=200", "--untracked", "-F", "-e", "two", "--"},
    };
    for (const auto& args : listings) {
        const Reply reply = git(args);
        // A failed or empty answer would pass the check for "other/", so success and the project's
        // own file are required first.
        EXPECT_EQ(reply.json["status"], 0) << json(args).dump() << reply.line;
        EXPECT_NE(reply.body.find("a.txt"), std::string::npos) << json(args).dump() << reply.body;
        EXPECT_EQ(reply.body.find("other/"), std::string::npos) << json(args).dump() << reply.body;
    }
    const Reply restricted =
        git({"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all", "--", ":(literal)new.txt"});
    // The request names the file relative to the project, but this status format prints paths from
    // the top of the repository. The changed a.txt has to stay out, since it was not asked for.
    EXPECT_NE(restricted.body.find("app/web/new.txt"), std::string::npos) << restricted.body;
    EXPECT_EQ(restricted.body.find("a.txt"), std::string::npos) << restricted.body;

    // Changes of the whole tree or index are refused.
    const std::vector<std::vector<std::string>> refused = {
        {"stash", "push", "--include-untracked", "-m", "Tolva smart checkout"},
        {"stash", "pop"},
        {"reset", "-q", "--hard", both, "--"},
        {"reset", "-q", "--mixed", both, "--"},
        {"checkout", "-q", "side"},
        {"checkout", "-q", first, "--"},
        {"checkout", "-q", "-b", "other-start", "side"},
        {"merge", "--no-edit", "side"},
        {"-c", "core.editor=true", "rebase", "--autostash", "side"},
        {"pull", "--rebase", "--autostash"},
        {"-c", "core.editor=true", "revert", "--no-edit", both},
        {"merge", "--abort"},
        {"commit", "-F", "-"},
        // Rewrites of what other people's commits stand on.
        {"reset", "-q", "--soft", "HEAD~1", "--"},
        {"reset", "-q", "--soft", first, "--"},
        {"commit", "--amend", "--only", "-F", "-"},
        {"commit", "--amend", "-F", "-", "--only", "--", ":(literal)a.txt"},
        {"push", "--force-with-lease"},
        {"push", "origin", "--delete", "--end-of-options", "main"},
        {"branch", "-D", "--end-of-options", "side"},
        {"branch", "-d", "--end-of-options", "side"},
    };
    // The remote needs a main branch before the refused pushes are tried, or the one that deletes
    // it would have nothing to remove and the comparison afterwards would show nothing.
    in_repository("push -q origin main");
    const std::string pushed = shell("git -C " + quoted(files / "remote.git") + " rev-parse main");
    // They all get the same input; the commits that read their message from "-" need one, so that
    // a missing message is not what stops them.
    for (const auto& args : refused)
        EXPECT_EQ(git(args, "msg\n").line, R"({"error":"not-allowed"})") << json(args).dump();
    EXPECT_EQ(in_repository("rev-parse HEAD").substr(0, 40), both);
    // The two leading spaces are git's mark for a branch that is not checked out.
    EXPECT_EQ(in_repository("branch --list side"), "  side\n");
    EXPECT_EQ(shell("git -C " + quoted(files / "remote.git") + " rev-parse main"), pushed);

    // Changes of the project's own paths and of refs go on.
    EXPECT_EQ(git({"add", "--", ":(literal)a.txt"}).json["status"], 0);
    // Removes the untracked file from disk, which is checked further down; a.txt was changed as
    // well but is tracked, and it is not named.
    EXPECT_EQ(git({"clean", "-f", "-q", "--", ":(literal)new.txt"}).json["status"], 0);
    const Reply commit = git({"commit", "-F", "-", "--only", "--", ":(literal)a.txt"}, "web only\n");
    EXPECT_EQ(commit.json["status"], 0) << commit.line;
    // With an empty format, show prints only the paths of the commit, so staged.txt is seen to
    // have stayed out although it was in the index.
    EXPECT_EQ(in_repository("show --name-only --format= HEAD"), "app/web/a.txt\n");
    // A new branch at the current commit changes no files. The refused "checkout -b" above differs
    // by naming a starting point, which could.
    EXPECT_EQ(git({"checkout", "-q", "-b", "feature"}).json["status"], 0);
    EXPECT_EQ(git({"branch", "--end-of-options", "mine"}).json["status"], 0);

    EXPECT_EQ(read_file(repository / "other/b.txt"), "two\n");
    EXPECT_EQ(read_file(repository / "other/untracked.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(project / "new.txt"));
    // The file staged outside the project is still staged: the commit neither took it along nor
    // dropped it.
    EXPECT_EQ(in_repository("diff --cached --name-only"), "other/staged.txt\n");
    EXPECT_EQ(in_repository("stash list"), "");

    // The Mac's own application sees the whole repository as before.
    const Reply local = ask_locally({{"op", "git"}, {"dir", project.string()}, {"args", {"status", "--porcelain"}}});
    EXPECT_NE(local.body.find("other/b.txt"), std::string::npos) << local.body;
}

// A commit is shown by its whole hash only, and nothing shows a tree or a blob in its place:
// those hold files from anywhere in the repository.
TEST_F(EnclosedDeviceWorkspace, NoShapeShowsATreeOrAFileOutsideTheProject) {
    write_file(repository / "other/b.txt", "outside words\n");
    write_file(project / "a.txt", "inside\n");
    in_repository("add -A && git -C " + quoted(repository) + " commit -q -m both");
    const std::string commit = in_repository("rev-parse HEAD").substr(0, 40);
    const std::string blob = in_repository("rev-parse HEAD:other/b.txt").substr(0, 40);
    const std::string tree = in_repository("rev-parse HEAD^{tree}").substr(0, 40);
    // For a commit these options print the message alone, but given a blob git show prints the
    // file's contents, so the kind of object has to be known before git runs.
    const auto show = [](const std::string& object) {
        return std::vector<std::string>{"show", "-s", "--no-color", "--no-show-signature", "--format=%B", object};
    };
    const std::vector<std::string> diff = {
        "-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "-p", "--histogram", "-M"};
    // Takes "start" by value, so the shared diff arguments are not changed from one case to the
    // next.
    const auto with = [](std::vector<std::string> start, const std::vector<std::string>& rest) {
        start.insert(start.end(), rest.begin(), rest.end());
        return start;
    };
    // Besides whole hashes of blobs and trees, the cases cover shortened ones, refused even for a
    // commit, as well as a blob as one side of a diff limited to the project's file, and a tag
    // that would give a blob a name.
    const std::vector<std::vector<std::string>> refused = {
        show(blob),
        show(tree),
        show(blob.substr(0, 4)),
        show(commit.substr(0, 7)),
        {"log", "-1", "--no-color", "--no-show-signature", "--format=%B", blob},
        with(diff, {tree, commit}),
        with(diff, {blob, commit, "--", ":(literal)a.txt"}),
        {"diff-tree", "--no-color", "--no-ext-diff", "--root", "-r", "--no-commit-id", "-p", "--histogram", "-M", tree},
        {"rev-list", "--parents", "-n", "1", tree},
        {"tag", "--end-of-options", "v1", blob},
    };
    for (const auto& args : refused) EXPECT_EQ(git(args).line, R"({"error":"not-allowed"})") << json(args).dump();

    const Reply message = git(show(commit));
    EXPECT_EQ(message.json["status"], 0) << message.line;
    EXPECT_EQ(message.body, "both\n\n");
    // HEAD:other/b.txt names a blob by commit and path instead of by hash. Only the absence of the
    // file's text is required; the form of the answer is left open.
    const Reply by_path =
        git({"log", "--no-color", "--no-show-signature", "--decorate=full",
             "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%D%x1f%s%x1e", "-n", "1", "HEAD:other/b.txt", "--"});
    EXPECT_EQ(by_path.body.find("outside words"), std::string::npos) << by_path.line << by_path.body;
}

// A linked worktree of the larger repository stands for the project only in its own copy
// of the project's folder, and is held to the same rule as the project there.
TEST_F(EnclosedDeviceWorkspace, ALinkedWorktreeOfTheLargerRepositoryReachesOnlyTheProjectsFolder) {
    write_file(project / "a.txt", "one\n");
    write_file(repository / "other/b.txt", "one\n");
    in_repository("add -A && git -C " + quoted(repository) + " commit -q -m both");
    // The worktree lies beside the repository, not in it, so the daemon can accept paths there
    // only by relating the worktree to the project's repository.
    const fs::path tree = files / "task";
    in_repository("worktree add -q -b task " + quoted(tree));
    const fs::path inside = tree / "app/web";
    write_file(inside / "a.txt", "two\n");
    write_file(tree / "other/b.txt", "two\n");
    const auto at_tree = [&](const fs::path& path) { return path.string(); };

    EXPECT_EQ(ask({{"op", "read"}, {"path", at_tree(inside / "a.txt")}, {"offset", 0}, {"limit", 100}}).body, "two\n");
    // A file next to the project's folder, the folder holding it and the top of the worktree:
    // being part of the same worktree is not enough.
    for (const fs::path& outside_project : {tree / "other/b.txt", tree / "other", tree})
        EXPECT_EQ(ask({{"op", "read"}, {"path", at_tree(outside_project)}, {"offset", 0}, {"limit", 100}}).line,
                  R"({"error":"not-allowed"})")
            << outside_project;
    EXPECT_EQ(ask({{"op", "list"}, {"path", at_tree(tree)}}).line, R"({"error":"not-allowed"})");

    // Like git(), but with the folder as a parameter, since git() is bound to the project itself.
    const auto git_in = [&](const fs::path& dir, const std::vector<std::string>& args) {
        return ask({{"op", "git"}, {"dir", dir.string()}, {"args", args}, {"operation", true}});
    };
    const Reply status = git_in(inside, {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"});
    EXPECT_NE(status.body.find("app/web/a.txt"), std::string::npos) << status.line << status.body;
    EXPECT_EQ(status.body.find("other/"), std::string::npos) << status.body;
    const std::vector<std::vector<std::string>> refused = {
        {"stash", "push", "--include-untracked", "-m", "Tolva smart checkout"},
        {"reset", "-q", "--hard", in_repository("rev-parse HEAD").substr(0, 40), "--"},
        {"reset", "-q", "--soft", "HEAD~1", "--"},
    };
    for (const auto& args : refused)
        EXPECT_EQ(git_in(inside, args).line, R"({"error":"not-allowed"})") << json(args).dump();
    // The same status request that was answered from app/web is refused from the worktree's top.
    EXPECT_EQ(git_in(tree, {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"}).line,
              R"({"error":"not-allowed"})");
    // The stash or the hard reset would have put this file back to "one".
    EXPECT_EQ(read_file(tree / "other/b.txt"), "two\n");
    EXPECT_EQ(shell("git -C " + quoted(tree) + " stash list"), "");
}

// A device's drop lands only where its workspace requests may reach.
TEST_F(LinkedDeviceWorkspace, ADevicesDropStaysInsideTheProjects) {
    // Both sessions are started locally, one working in the project and one outside it. The device
    // then drops a file into each, so the session's folder is what decides the answer.
    AttachClient inside(daemon_.socket(), attach_hello("INSIDE", sh_create(project)));
    AttachClient elsewhere(daemon_.socket(), attach_hello("ELSEWHERE", sh_create(outside)));
    ASSERT_TRUE(inside.attached() && elsewhere.attached());
    const auto control = open_control(*device);
    const auto drop = [&](const std::string& session) {
        device->send(
            control,
            json{{"type", "drop"}, {"id", session}, {"session", session}, {"name", "a.txt"}, {"data", "YQ=="}}.dump() +
                "\n");
        // Other events may come first on this connection, so lines are skipped until the answer to
        // the drop. If the lines run out, the result is a null value.
        for (auto line = device->line(control); line; line = device->line(control)) {
            const json event = json::parse(*line);
            if (event["type"] == "dropped") return event;
        }
        return json();
    };
    // The folder a session works in comes from its program's output.
    const auto dropped_once_known = [&](AttachClient& session, const std::string& id, const fs::path& folder) {
        // Makes the shell print the terminal sequence OSC 7, which reports the current folder as a
        // file URL; the final carriage return stands for the Enter key.
        session.type("printf '\\033]7;file://host" + folder.string() + "\\007'\r");
        json answer;
        // The daemon learns the folder only when it has handled that output, and until then a drop
        // is answered "no-directory". The drop is therefore repeated for up to 30 seconds, and any
        // other answer ends the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do answer = drop(id);
        while (answer.value("error", "") == "no-directory" && std::chrono::steady_clock::now() < deadline);
        return answer;
    };
    // "not-allowed" and not "no-directory": the folder was known by then and was refused for where
    // it lies.
    EXPECT_EQ(dropped_once_known(elsewhere, "ELSEWHERE", outside)["error"], "not-allowed");
    EXPECT_FALSE(fs::exists(outside / ".tolva"));
    EXPECT_EQ(dropped_once_known(inside, "INSIDE", project)["path"], (project / ".tolva/drops/a.txt").string());
}

// The application's own operations, names behind "--end-of-options" where it puts them.
TEST_F(LinkedDeviceWorkspace, TheApplicationsOperationsRunOnARealRepository) {
    const std::string hash = in_repository("rev-parse HEAD").substr(0, 40);
    // Gives the stash something to carry: without a change, "stash push" would create no entry and
    // the second look at refs/stash would fail.
    write_file(project / "untracked.txt", "carried\n");
    struct Step {
        std::vector<std::string> args;
        int status = 0;
        std::string input = {};
    };
    // The order matters, as steps build on earlier ones. dev is created, renamed to dev2, merged,
    // pushed, deleted on the remote and at last deleted here. refs/stash is looked up before and
    // after the stash, with status 1 and then 0. The first push sets the upstream that the bare
    // "--force-with-lease" relies on after the amended commit.
    const Step steps[] = {
        {{"branch", "--end-of-options", "dev", hash}},
        {{"branch", "-m", "--end-of-options", "dev", "dev2"}},
        {{"tag", "--end-of-options", "v1", hash}},
        {{"tag", "-a", "-F", "-", "--end-of-options", "v2", hash}, 0, "annotated\n"},
        {{"merge", "--no-edit", "--end-of-options", "dev2"}},
        {{"-c", "core.editor=true", "rebase", "--autostash", "--end-of-options", "dev2"}},
        {{"push", "--set-upstream", "--end-of-options", "origin", "HEAD:refs/heads/main"}},
        {{"push", "--end-of-options", "origin", "dev2:refs/heads/dev2"}},
        {{"push", "origin", "--delete", "--end-of-options", "dev2"}},
        {{"rev-parse", "--verify", "-q", "refs/stash"}, 1},
        {{"stash", "push", "--include-untracked", "-m", "Tolva smart checkout"}},
        {{"rev-parse", "--verify", "-q", "refs/stash"}},
        {{"checkout", "-q", "-b", "feature"}},
        {{"checkout", "-q", "main"}},
        {{"stash", "pop"}},
        {{"branch", "-D", "--end-of-options", "dev2"}},
        // Rewrites are the project's own to make when it is the whole repository.
        {{"add", "--", ":(literal)untracked.txt"}},
        {{"commit", "-F", "-", "--only", "--", ":(literal)untracked.txt"}, 0, "carried\n"},
        {{"commit", "--amend", "--only", "-F", "-"}, 0, "reworded\n"},
        {{"push", "--force-with-lease"}},
        {{"reset", "-q", "--soft", hash, "--"}},
        {{"show", "-s", "--no-color", "--no-show-signature", "--format=%B", hash}},
    };
    // A failed step does not end the loop, so when several are reported the first is the one to
    // look at.
    for (const auto& step : steps) {
        const Reply reply = git(step.args, step.input);
        EXPECT_EQ(reply.json["status"], step.status) << json(step.args).dump() << reply.line;
    }
    EXPECT_EQ(in_repository("tag"), "v1\nv2\n");
    // The remote has lost dev2 again and keeps only main.
    EXPECT_EQ(shell("git -C " + quoted(files / "remote.git") + " branch '--format=%(refname:short)'"), "main\n");
    // The file went through the stash and back, was committed, and stayed in the work tree when
    // the soft reset moved the branch to the starting commit.
    EXPECT_EQ(read_file(project / "untracked.txt"), "carried\n");
}
