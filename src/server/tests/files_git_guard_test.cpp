#include <cstdlib>

#include "server/files/git_guarded_files.h"
#include "server/files/git_runner.h"
#include "server/tests/files_fixture.h"

using namespace server::files;
using namespace files_test;

namespace {

// HOME and XDG_CONFIG_HOME for one test, put back after it.
class UserFolders {
public:
    explicit UserFolders(const fs::path& home)
        : home_(saved(std::getenv("HOME"))), config_(saved(std::getenv("XDG_CONFIG_HOME"))) {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~UserFolders() {
        restore("HOME", home_);
        restore("XDG_CONFIG_HOME", config_);
    }

private:
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static std::optional<std::string> saved(const char* value) {
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::optional<std::string> home_;
    std::optional<std::string> config_;
};

}  // namespace

TEST(FilesGitGuard, NoOrderOfCreatingItsPiecesMakesARepository) {
    TempDir dir;
    struct Case {
        std::vector<std::string> present;
        std::string changed;
        bool refused;
    };
    const Case cases[] = {
        {{"objects/", "refs/"}, "HEAD", true},
        {{"HEAD", "refs/"}, "objects", true},
        {{"HEAD", "objects/"}, "refs", true},
        {{"HEAD"}, "commondir", true},
        {{"commondir"}, "HEAD", true},
        {{"HEAD", "objects/", "refs/"}, "config", true},
        {{"HEAD", "objects/", "refs/"}, "hooks/deep/pre-receive", true},
        {{"objects/"}, "HEAD", false},
        {{"HEAD"}, "objects", false},
        {{}, "config", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        const fs::path folder = dir / ("case" + std::to_string(index++));
        fs::create_directories(folder);
        for (const auto& name : c.present) {
            if (name.ends_with('/'))
                fs::create_directories(folder / name);
            else
                write_file(folder / name, "ref: refs/heads/main\n");
        }
        EXPECT_EQ(could_plant_git_programs(folder / c.changed, {}), c.refused) << folder << " " << c.changed;
    }
}

TEST(FilesGitGuard, RefusesEveryConfigurationFileGitReads) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path repo = dir / "repo";
    const UserFolders user(home);
    make_repository(repo);
    shell("git -C " + quoted(repo) + " config include.path ../shared.cfg");
    shell("git -C " + quoted(repo) + " config includeIf.gitdir/i:/nowhere/.path ../conditional.cfg");
    write_file(repo / "shared.cfg", "[include]\n\tpath = nested.cfg\n");
    write_file(home / ".gitconfig", "[include]\n\tpath = user/extra.cfg\n\tpath = ~/tilde.cfg\n");
    // Another project's repository that takes a file of this one.
    make_repository(dir / "other");
    shell("git -C " + quoted(dir / "other") + " config include.path " + quoted(repo / "from-other.cfg"));
    const std::vector<std::string> roots = {repo.string(), (dir / "other").string()};

    struct Case {
        fs::path changed;
        bool refused;
    };
    const Case cases[] = {
        {repo / "shared.cfg", true},  // the repository's include, relative to ".git"
        {repo / "nested.cfg", true},  // included by an included file, relative to it
        {home / "tilde.cfg", true},      {repo / "conditional.cfg", true},     // its condition does not hold now
        {home / ".gitconfig", true},     {home / ".config/git/config", true},  // the user's, not there yet
        {home / "user/extra.cfg", true},                                       // included by the user's
        {home / "user", true},                                                 // a folder above one
        {repo / "from-other.cfg", true}, {repo / "src/main.cpp", false},      {repo / "unrelated.cfg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(could_plant_git_programs(c.changed, roots), c.refused) << c.changed;

    // A file git cannot read leaves no way to tell what it includes.
    write_file(repo / "nested.cfg", "[include\n");
    EXPECT_TRUE(could_plant_git_programs(repo / "src/main.cpp", roots));
    write_file(repo / "shared.cfg", "[include\n");
    EXPECT_TRUE(could_plant_git_programs(repo / "src/main.cpp", roots));
}

// A relative XDG_CONFIG_HOME is no XDG folder: a confined git is not given it, and the user's
// file git then reads is the one under the home, refused like the others.
TEST(FilesGitGuard, ARelativeConfigHomeIsIgnoredByTheGuardAndTheConfinedGit) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path repo = dir / "repo";
    const UserFolders user(home);
    make_repository(repo);
    ::setenv("XDG_CONFIG_HOME", "cfg", 1);
    EXPECT_TRUE(could_plant_git_programs(home / ".config/git/config", {repo.string()}));
    EXPECT_FALSE(could_plant_git_programs(repo / "src/main.cpp", {repo.string()}));

    struct Case {
        std::string value;
        bool kept;
    };
    for (const Case& c : {Case{"cfg", false}, Case{"./cfg", false}, Case{"", false}, Case{"/etc/cfg", true}}) {
        const Environment confined = confined_git_environment({{"XDG_CONFIG_HOME", c.value}}, false, {});
        EXPECT_EQ(confined.contains("XDG_CONFIG_HOME"), c.kept) << c.value;
    }
}
