/*
 * Runs the built tolvad as a child process and compares its exit status and captured output with
 * what each command line should give, and calls the server's argument helpers directly for the
 * finer parsing rules. Child runs go through run_tolvad, which waits for the exit and throws on
 * time-out, so a case here must be a command line that ends by itself. Expected usage text comes
 * from server::usage_text, while the version line is spelled out in the test.
 */
#include "daemon_process.h"
#include "server/core/command_line.h"

#include <gtest/gtest.h>

using namespace tolvad_test;

namespace {

struct CommandCase {
    std::vector<std::string> args;
    int status;
    // Usage is expected on standard error and version on standard output; none means both stay
    // empty.
    enum class Output { none, usage, version } output;
};

constexpr auto usage = CommandCase::Output::usage;
constexpr auto version = CommandCase::Output::version;
constexpr auto nothing = CommandCase::Output::none;

}  // namespace

TEST(EntryCommandLine, UsageTextIsTheOneOf187Bytes) { EXPECT_EQ(server::usage_text.size(), 187u); }

TEST(EntryCommandLine, TableOfCommandLines) {
    // For handoff-check, a number that parses gives 0 or 3, and text that does not gives 2 with
    // the usage. "+01" reads as 1, hence 0; 4294967295, the largest 32-bit unsigned value, still
    // parses and gives 3, while one more overflows and gives 2.
    const std::vector<CommandCase> cases = {
        {{}, 2, usage},
        {{"VERSION"}, 2, usage},
        {{"serve"}, 2, usage},
        {{"version"}, 0, version},
        {{"--version"}, 0, version},
        {{"version", "extra"}, 0, version},
        {{"handoff-check", "1"}, 0, nothing},
        {{"handoff-check", "+01"}, 0, nothing},
        {{"handoff-check", "2"}, 3, nothing},
        {{"handoff-check", "4294967295"}, 3, nothing},
        {{"handoff-check"}, 2, usage},
        {{"handoff-check", "-1"}, 2, usage},
        {{"handoff-check", "x"}, 2, usage},
        {{"handoff-check", "+"}, 2, usage},
        {{"handoff-check", "4294967296"}, 2, usage},
        {{"attach", "--session", "S", "--dir"}, 2, usage},
        {{"attach", "--dir", "D"}, 2, usage},
        {{"bridge"}, 2, usage},
        {{"bridge", "--dir"}, 2, usage},
        {{"server"}, 2, usage},
        {{"server", "--dir"}, 2, usage},
        {{"server", "--detach"}, 2, usage},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& arg : c.args) shown += " " + arg;
        SCOPED_TRACE("tolvad" + shown);
        const auto finished = run_tolvad(c.args);
        EXPECT_EQ(finished.status, c.status);
        EXPECT_EQ(finished.err, c.output == usage ? std::string(server::usage_text) : std::string());
        EXPECT_EQ(finished.out, c.output == version ? std::string("tolvad 0.1.0 (protocol 1)\n") : std::string());
    }
}

TEST(EntryCommandLine, OptionValueRules) {
    // The first "--dir" decides, so the result is "--session" and not "late".
    const std::vector<std::string> args = {"attach", "--dir", "--session", "--dir", "late"};
    EXPECT_EQ(server::option_value(args, "--dir"), "--session");  // the value, whatever it looks like
    EXPECT_EQ(server::option_value(std::vector<std::string>{"x", "--dir"}, "--dir"), std::nullopt);
    // A later repetition is not looked at when the first has no value.
    EXPECT_EQ(server::option_value(std::vector<std::string>{"--cwd", "a", "--dir"}, "--dir"), std::nullopt);
    // A flag is found even where the same word also serves as the value of "--dir".
    EXPECT_TRUE(server::has_flag(args, "--session"));
    EXPECT_FALSE(server::has_flag(args, "--remote"));
}

TEST(EntryCommandLine, ServerDirectoryChoice) {
    TempDir home;
    struct AppCase {
        std::string bundle;
        int status;
    };
    for (const AppCase& c : {AppCase{".hidden", 1}, AppCase{"has blank", 1}, AppCase{"", 1}}) {
        SCOPED_TRACE(c.bundle);
        // This HOME replaces the inherited one, keeping the run away from the user's real home
        // directory.
        const auto finished = run_tolvad({"server", "--app", c.bundle, "--detach"}, {"HOME=" + home.path().string()});
        EXPECT_EQ(finished.status, c.status);
        EXPECT_EQ(finished.err, "tolvad: 认不出 " + c.bundle + " 的数据目录\n");
    }

    // A parent that cannot be created fails before any log file exists.
    const auto blocked = home.path() / "file";
    std::FILE* file = std::fopen(blocked.c_str(), "w");
    std::fclose(file);
    const auto finished = run_tolvad({"server", "--dir", (blocked / "d").string()});
    EXPECT_EQ(finished.status, 1);
    EXPECT_TRUE(finished.err.starts_with("tolvad: 建不了 " + (blocked / "d").string() + "："));
    // Error 20 is ENOTDIR on Linux: the parent of "d" is a regular file.
    EXPECT_TRUE(finished.err.ends_with(" (os error 20)\n")) << finished.err;
}
