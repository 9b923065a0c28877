// The daemon's log file: values bounded and escaped, rotation at a size, and a file that
// is not ours or not a plain file refused.

#include "server/core/log.h"

#include "daemon_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

using namespace server;
using tolvad_test::TempDir;

namespace {

// A file that cannot be opened reads as an empty string, so checks on content or a minimum size
// fail for a missing file.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(LogFile, BoundsAndEscapesEveryValue) {
    const std::string long_chinese = [] {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "字";  // three bytes each
        return text;
    }();
    // The limit is 200 bytes of shown text, with the ellipsis on top. Three-byte characters stop
    // at 198, since 66 fit whole and a 67th would need 201. In the last case the escaped newline
    // takes two bytes, 199 + 2 = 201, so it is left out entirely.
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"plain value", "plain value"},
        {"two\nlines\r\tand\x1b[31m\x7f", "two\\nlines\\r\\tand\\x1b[31m\\x7f"},
        {std::string(300, 'a'), std::string(200, 'a') + "…"},
        {long_chinese, long_chinese.substr(0, 198) + "…"},
        {std::string(199, 'a') + "\n", std::string(199, 'a') + "…"},  // an escape is never cut in two
    };
    for (const auto& c : cases) {
        // Only the end of the line is compared, so whatever precedes the level is not checked.
        const std::string line = log::format_line(log::Level::warn, log::core, "事", {{"type", c.value}});
        EXPECT_TRUE(line.ends_with(" WARN tolvad::server: 事 type=" + c.shown)) << line;
    }
}

TEST(LogFile, RotatesAtItsSizeKeepingOneOldFile) {
    TempDir dir;
    const auto path = dir.path() / "tolvad.log";
    ASSERT_TRUE(log::open(path, "info", 4096));
    // The 200 lines must fill 4096 bytes twice, so each has to average at least 41 bytes. With a
    // single rotation n=0 would still be in the old file.
    for (int i = 0; i < 200; ++i) log::info(log::core, "一行", {{"n", i}});
    log::close();
    const std::string current = read_file(path);
    const std::string old = read_file(dir.path() / "tolvad.log.1");
    // The 200 bytes of slack allow for the line that carries the file past its size.
    EXPECT_LT(current.size(), 4096u + 200u);
    EXPECT_GE(old.size(), 4096u);
    EXPECT_NE(current.find("n=199\n"), std::string::npos);
    EXPECT_EQ(old.find("n=0\n"), std::string::npos);  // the oldest lines went with the first old file
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tolvad.log.2"));
}

TEST(LogFile, RefusesLinksFifosAndOtherUsersFiles) {
    TempDir dir;
    const auto target = dir.path() / "elsewhere";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // link is tried.
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir.path() / "link.log");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.log").c_str(), 0600), 0);
    std::ofstream(dir.path() / "theirs.log") << "";
    // Giving a file away normally takes root's rights, so the check on another user's file runs
    // only where this succeeds.
    const bool can_chown = ::chown((dir.path() / "theirs.log").c_str(), ::geteuid() + 1, ::getegid()) == 0;

    EXPECT_FALSE(log::open(dir.path() / "link.log", "info"));
    // A plain blocking open for writing would wait here for a reader that never comes, so the
    // refusal must not depend on one.
    EXPECT_FALSE(log::open(dir.path() / "fifo.log", "info"));
    if (can_chown) {
        EXPECT_FALSE(log::open(dir.path() / "theirs.log", "info"));
    }
    log::info(log::core, "没地方写");
    // Unchanged content shows that neither the refused open nor the line logged afterwards reached
    // the file through the link.
    EXPECT_EQ(read_file(target), "keep");

    ASSERT_TRUE(log::open(dir.path() / "mine.log", "info"));
    log::close();
    struct stat info{};
    ASSERT_EQ(::stat((dir.path() / "mine.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LogFile, RotationThatCannotReplaceTheOldFileStartsTheLogOver) {
    TempDir dir;
    const auto path = dir.path() / "tolvad.log";
    // A folder that is not empty cannot be replaced by the log.
    std::filesystem::create_directories(dir.path() / "tolvad.log.1" / "held");
    ASSERT_TRUE(log::open(path, "info", 4096));
    testing::internal::CaptureStderr();
    // Enough lines to reach the size many times over, while the count below allows just one
    // complaint on stderr for all the failed rotations.
    for (int i = 0; i < 2000; ++i) log::info(log::core, "一行", {{"n", i}});
    const std::string said = testing::internal::GetCapturedStderr();
    // Written after the failures to show that the log still takes lines.
    log::info(log::core, "轮换之后");
    log::close();
    const std::string current = read_file(path);
    EXPECT_LT(current.size(), 4096u + 200u);
    EXPECT_NE(current.find("轮换之后"), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("log rotation"), std::string::npos);

    // Once the way is clear, the next rotation keeps an old file again.
    std::filesystem::remove_all(dir.path() / "tolvad.log.1");
    ASSERT_TRUE(log::open(path, "info", 4096));
    for (int i = 0; i < 200; ++i) log::info(log::core, "又一行", {{"n", i}});
    log::close();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "tolvad.log.1"));
}

TEST(LogFile, RepeatLimitLetsOneLineASecondThroughWithTheCountHeldBack) {
    using namespace std::chrono_literals;
    log::RepeatLimit limit;
    // Times are passed in, so no step has to sleep.
    const auto start = log::RepeatLimit::Clock::time_point{} + 1h;
    const struct {
        std::chrono::milliseconds at;
        std::optional<std::uint64_t> admitted;
    } steps[] = {
        {0ms, 0},    {1ms, std::nullopt},    {500ms, std::nullopt}, {999ms, std::nullopt},
        {1000ms, 3}, {1001ms, std::nullopt}, {5000ms, 1},           {5000ms, std::nullopt},
        {6000ms, 1},
    };
    // The lines at 1, 500 and 999 ms are held back, so the one at 1000 ms reports 3. The second is
    // counted from the last admitted line: after 5000 ms the next one passes at exactly 6000 ms,
    // reporting the one held in between.
    for (const auto& step : steps) EXPECT_EQ(limit.admit(start + step.at), step.admitted) << step.at.count();
}
