#include "base/git_confinement.h"

#include <gtest/gtest.h>

using namespace server;
using Settings = std::vector<git_confinement::Setting>;

TEST(GitConfinement, FilterDriversAreSwitchedOffByTheirWholeNames) {
    using namespace std::string_literals;
    const std::string listing = "filter.a=b.clean\nx\0filter.a=b.smudge\ny\0filter.lfs.process\nz\0filter.x\nno driver\0"s;
    const Settings off = git_confinement::filters_off(listing);
    const Settings expected = {
        {"filter.a=b.clean", ""},   {"filter.a=b.smudge", ""}, {"filter.a=b.process", ""},
        {"filter.a=b.required", "false"}, {"filter.lfs.clean", ""}, {"filter.lfs.smudge", ""},
        {"filter.lfs.process", ""}, {"filter.lfs.required", "false"},
    };
    EXPECT_EQ(off, expected);
}

TEST(GitConfinement, SettingsAreNumberedAfterThoseInherited) {
    const Settings settings = {{"filter.a=b.clean", ""}, {"core.fsmonitor", "false"}};
    const struct {
        std::optional<std::string_view> inherited;
        Settings entries;
    } cases[] = {
        {std::nullopt,
         {{"GIT_CONFIG_KEY_0", "filter.a=b.clean"}, {"GIT_CONFIG_VALUE_0", ""}, {"GIT_CONFIG_KEY_1", "core.fsmonitor"},
          {"GIT_CONFIG_VALUE_1", "false"}, {"GIT_CONFIG_COUNT", "2"}}},
        {"3",
         {{"GIT_CONFIG_KEY_3", "filter.a=b.clean"}, {"GIT_CONFIG_VALUE_3", ""}, {"GIT_CONFIG_KEY_4", "core.fsmonitor"},
          {"GIT_CONFIG_VALUE_4", "false"}, {"GIT_CONFIG_COUNT", "5"}}},
        {"bogus",
         {{"GIT_CONFIG_KEY_0", "filter.a=b.clean"}, {"GIT_CONFIG_VALUE_0", ""}, {"GIT_CONFIG_KEY_1", "core.fsmonitor"},
          {"GIT_CONFIG_VALUE_1", "false"}, {"GIT_CONFIG_COUNT", "2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(git_confinement::environment(settings, c.inherited), c.entries);
}

TEST(GitConfinement, ReadsKeepOutOfSubmodulesAndConfiguredDiffPrograms) {
    const struct {
        std::vector<std::string> given;
        std::vector<std::string> run;
    } cases[] = {
        {{"status", "-z"}, {"status", "--ignore-submodules=dirty", "-z"}},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--numstat"},
         {"-c", "diff.autoRefreshIndex=false", "diff", "--ignore-submodules=dirty", "--no-ext-diff", "--no-textconv",
          "--numstat"}},
        {{"log", "-p"}, {"log", "--no-ext-diff", "--no-textconv", "-p"}},
        {{"-C", "sub", "show"}, {"-C", "sub", "show", "--no-ext-diff", "--no-textconv"}},
        {{"ls-files", "-z"}, {"ls-files", "-z"}},
        {{"-c", "alias.t=!x", "t"}, {"-c", "alias.t=!x", "t"}},
        {{"--version"}, {"--version"}},
    };
    for (const auto& c : cases) EXPECT_EQ(git_confinement::reading_arguments(c.given), c.run) << c.given.front();
}
