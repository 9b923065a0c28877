/*
 * Checks how a session request and facts about the host become a child's arguments, working
 * directory and environment. The fixture gives each test a scratch directory tree and a host
 * description; a test lays out files, builds, and often changes one input and builds again. Files
 * on disk steer the result, so the order of creating them and building matters. The last test
 * needs no tree: it covers the filter over a client's own process environment.
 */
#include "server/session/command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace server::session {
namespace {
namespace fs = std::filesystem;

class BuildCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // trees.
        root = fs::temp_directory_path() / ("tolva-command-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "home");
        host.home = root / "home";
        host.shell = "/bin/bash";
    }
    // Runs after a failed expectation too, and takes whatever files the test added under the root.
    void TearDown() override { fs::remove_all(root); }

    // Makes an empty file, parents first because ofstream does not create directories.
    void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "";
    }

    // Passes the host as it stands at the call, so a test may alter it between two builds. The
    // socket path comes back as TOLVA_SOCKET.
    ChildCommand build(const protocol::CreateSession& request) { return build_command(request, "/d/hooks.sock", host); }

    fs::path root;
    HostFacts host;
};

TEST_F(BuildCommand, LocalEmptyEnvironmentHoldsOnlyWhatTheDaemonAdds) {
    // The directory does not exist and the request has no HOME, so the child starts in the root,
    // even though the host's home exists.
    const auto command = build({.cwd = (root / "nowhere").string()});
    EXPECT_EQ(command.args, std::vector<std::string>{"/bin/bash"});
    EXPECT_EQ(command.cwd, fs::path("/"));
    // Compares the whole map, so one extra variable fails the test.
    EXPECT_EQ(command.env, (Environment{{"PWD", "/"}, {"TOLVA_SOCKET", "/d/hooks.sock"}}));
}

TEST_F(BuildCommand, ShellChoiceAndDroppedVariables) {
    protocol::CreateSession request{.cwd = root.string(),
                                    .env = {{"TOLVA_SHELL", "/usr/bin/fish"},
                                            {"TOLVA_STARTUP_COMMAND", "claude"},
                                            {"HOME", (root / "home").string()}}};
    auto command = build(request);
    // The request's TOLVA_SHELL wins over the host's /bin/bash, and is then kept from the child.
    EXPECT_EQ(command.args.front(), "/usr/bin/fish");
    EXPECT_FALSE(command.env.contains("TOLVA_SHELL"));
    EXPECT_FALSE(command.env.contains("TOLVA_STARTUP_COMMAND"));
    EXPECT_EQ(command.cwd, root);
    EXPECT_EQ(command.env.at("PWD"), root.string());

    // Without a host shell the request's SHELL decides; with that gone too, /bin/sh is left.
    host.shell.reset();
    request.env = {{"SHELL", "/bin/zsh"}};
    EXPECT_EQ(build(request).args.front(), "/bin/zsh");
    request.env.clear();
    EXPECT_EQ(build(request).args.front(), "/bin/sh");
}

TEST_F(BuildCommand, MissingDirectoryFallsBackToHomeThenRoot) {
    protocol::CreateSession request{.cwd = (root / "gone").string(), .env = {{"HOME", (root / "home").string()}}};
    EXPECT_EQ(build(request).cwd, root / "home");
    request.env.clear();
    EXPECT_EQ(build(request).cwd, fs::path("/"));
}

TEST_F(BuildCommand, BashIntegrationPrefersTheSystemsOwnScript) {
    const fs::path resources = root / "share" / "ghostty";
    touch(resources / "shell-integration" / "bash" / "ghostty.bash");
    protocol::CreateSession request{
        .cwd = root.string(),
        .env = {{"GHOSTTY_RESOURCES_DIR", resources.string()}, {"HOME", "/h"}, {"ENV", "/user/env"}}};
    auto command = build(request);
    // An interactive bash in POSIX mode reads the file ENV names, which is how the script gets
    // loaded. The user's own ENV value therefore has to be kept under another name.
    EXPECT_EQ(command.args, (std::vector<std::string>{"/bin/bash", "--posix"}));
    EXPECT_EQ(command.env.at("ENV"), (resources / "shell-integration/bash/ghostty.bash").string());
    EXPECT_EQ(command.env.at("GHOSTTY_BASH_ENV"), "/user/env");
    EXPECT_EQ(command.env.at("GHOSTTY_BASH_INJECT"), "1");
    // POSIX mode would otherwise default to .sh_history, so the usual file is named from HOME.
    EXPECT_EQ(command.env.at("HISTFILE"), "/h/.bash_history");
    EXPECT_EQ(command.env.at("GHOSTTY_BASH_UNEXPORT_HISTFILE"), "1");

    touch(root / "share" / "shell-integration" / "bash" / "tolva.bash");
    request.remote = true;
    // The daemon's environment names the folder as well, so its absence below shows that neither
    // source lets it through.
    host.environment = {{"PATH", "/usr/bin"}, {"GHOSTTY_RESOURCES_DIR", resources.string()}};
    host.executable.reset();
    // A host session drops the client's resources folder unless the daemon's own is found.
    EXPECT_FALSE(build(request).env.contains("GHOSTTY_RESOURCES_DIR"));

    request.remote = false;
    // Both scripts exist now, and the one beside the resources folder wins over the one inside it.
    command = build(request);
    EXPECT_EQ(command.env.at("ENV"), (root / "share/shell-integration/bash/tolva.bash").string());
}

TEST_F(BuildCommand, ZshKeepsTheUsersZdotdir) {
    const fs::path resources = root / "share" / "ghostty";
    fs::create_directories(resources / "shell-integration" / "zsh");
    protocol::CreateSession request{
        .cwd = root.string(),
        .env = {{"GHOSTTY_RESOURCES_DIR", resources.string()}, {"TOLVA_SHELL", "/bin/zsh"}, {"ZDOTDIR", "/user/zdot"}}};
    auto command = build(request);
    EXPECT_EQ(command.env.at("GHOSTTY_ZSH_ZDOTDIR"), "/user/zdot");
    // Zsh looks for its startup files in ZDOTDIR, so the integration takes that variable over and
    // the user's value moves to GHOSTTY_ZSH_ZDOTDIR.
    EXPECT_EQ(command.env.at("ZDOTDIR"), (resources / "shell-integration/zsh").string());
    touch(root / "share" / "shell-integration" / "zsh" / ".zshenv");
    EXPECT_EQ(build(request).env.at("ZDOTDIR"), (root / "share/shell-integration/zsh").string());
}

TEST_F(BuildCommand, FishDataDirsListOursThenTheEnginesThenTheDefaults) {
    const fs::path resources = root / "share" / "ghostty";
    fs::create_directories(resources / "shell-integration");
    fs::create_directories(root / "share" / "shell-integration" / "fish" / "vendor_conf.d");
    protocol::CreateSession request{
        .cwd = root.string(), .env = {{"GHOSTTY_RESOURCES_DIR", resources.string()}, {"TOLVA_SHELL", "/usr/bin/fish"}}};
    const auto command = build(request);
    const std::string own = (root / "share/shell-integration").string();
    const std::string engine = (resources / "shell-integration").string();
    // The request sets no XDG_DATA_DIRS. Setting it replaces the standard defaults, so they must
    // be spelled out at the end or fish would lose the system's data folders.
    EXPECT_EQ(command.env.at("XDG_DATA_DIRS"), own + ":" + engine + ":/usr/local/share:/usr/share");
    EXPECT_EQ(command.env.at("TOLVA_SHELL_INTEGRATION_XDG_DIR"), own);
    EXPECT_EQ(command.env.at("GHOSTTY_SHELL_INTEGRATION_XDG_DIR"), engine);
}

TEST_F(BuildCommand, RemoteSessionTakesTheDaemonsEnvironmentAndTheClientsTerminal) {
    host.environment = {{"PATH", "/usr/bin"}, {"HOME", (root / "home").string()}, {"TERMINFO", "/x"}};
    protocol::CreateSession request{.cwd = root.string(),
                                    .env = {{"TERM", "xterm-ghostty"}, {"PATH", "/client/bin"}, {"LANG", "C"}},
                                    .remote = true};
    auto command = build(request);
    EXPECT_EQ(command.env.at("PATH"), "/usr/bin");
    EXPECT_FALSE(command.env.contains("LANG"));
    EXPECT_FALSE(command.env.contains("TERMINFO"));
    // No entry for xterm-ghostty exists under the home yet, so the widely known name stands in.
    EXPECT_EQ(command.env.at("TERM"), "xterm-256color");
    EXPECT_EQ(command.args, (std::vector<std::string>{"/bin/bash", "-l"}));

    // Terminfo trees may name a folder by the hex code of the entry's first letter: x is 0x78.
    touch(root / "home" / ".terminfo" / "78" / "xterm-ghostty");
    EXPECT_EQ(build(request).env.at("TERM"), "xterm-ghostty");

    // An empty TERM is replaced, while an absent one stays absent.
    request.env = {{"TERM", ""}};
    EXPECT_EQ(build(request).env.at("TERM"), "xterm-256color");
    request.env.clear();
    EXPECT_FALSE(build(request).env.contains("TERM"));

    // Unlike bash above, this shell gets no -l.
    host.shell = "/usr/bin/elvish";
    EXPECT_EQ(build(request).args, std::vector<std::string>{"/usr/bin/elvish"});
}

TEST_F(BuildCommand, RemoteSessionFindsTheHookProgramBesideTheDaemon) {
    touch(root / "libexec" / "tolva-hook");
    fs::create_directories(root / "ghostty");
    // Only the path counts, as no tolvad file is created: the hook program is found in its folder,
    // the resources one level up.
    host.executable = root / "libexec" / "tolvad";
    const auto command = build({.cwd = root.string(), .remote = true});
    EXPECT_EQ(command.env.at("TOLVA_AGENT_HOOK"), (root / "libexec/tolva-hook").string());
    EXPECT_EQ(command.env.at("GHOSTTY_RESOURCES_DIR"), (root / "ghostty").string());
}

TEST(ForwardedEnvironment, RestrictedClientsSendOnlyTheTerminalIdentity) {
    const Environment process = {
        {"TERM", "xterm-ghostty"},      {"term", "lower"},      {"PATH", "/bin"},   {"HOME", "/h"}, {"SHLVL", "2"},
        {"TOLVA_STARTUP_COMMAND", "x"}, {"TOLVA_PROMPT", "hi"}, {"BAD", "\xff\xfe"}};
    // Names match by case, so the lower-case term is left out here.
    EXPECT_EQ(captured_environment(process, true), (Environment{{"TERM", "xterm-ghostty"}, {"TOLVA_PROMPT", "hi"}}));
    // Even the unrestricted capture drops SHLVL, the startup command and BAD, whose bytes are not
    // valid UTF-8.
    EXPECT_EQ(
        captured_environment(process, false),
        (Environment{
            {"HOME", "/h"}, {"PATH", "/bin"}, {"TERM", "xterm-ghostty"}, {"TOLVA_PROMPT", "hi"}, {"term", "lower"}}));
}

}  // namespace
}  // namespace server::session
