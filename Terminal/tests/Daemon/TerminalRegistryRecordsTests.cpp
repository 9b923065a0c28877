// The release policy's choice of hidden terminals, and process names from the kernel.

#include "Terminal/Daemon/TerminalRegistryRecords.h"
#include "Terminal/tests/TerminalTestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace TerminalRegistryRecords;

namespace {

// A terminal hidden for 120 s is chosen whatever its rank. Below that, the three most recently
// hidden are kept and an older one is chosen once it has been hidden for 10 s. Both limits are
// inclusive, as the 1 ms cases show: {1s, 2s, 3s, 10s} yields position 3, and 10s - 1ms yields
// nothing.
TEST(ReleasePolicy, ChoosesTheLongHiddenAndTheOlderPastTheirGrace) {
    struct Case {
        const char* name;
        std::vector<Clock::duration> hiddenFor;  // how long ago each terminal was hidden
        std::vector<std::size_t> chosen;         // positions in that list
    };
    const std::vector<Case> cases{
        {"three protected, one over the delay", {5s, 15s, 30s, 200s}, {3}},
        {"fourth and fifth past the grace", {1s, 2s, 3s, 11s, 12s}, {3, 4}},
        {"order of the list does not matter", {12s, 1s, 11s, 3s, 2s}, {0, 2}},
        {"exactly the delay", {120s}, {0}},
        {"just under the delay", {120s - 1ms}, {}},
        {"fourth at exactly the grace", {1s, 2s, 3s, 10s}, {3}},
        {"fourth just under the grace", {1s, 2s, 3s, 10s - 1ms}, {}},
        {"nothing hidden", {}, {}},
    };
    const ReleasePolicy policy;
    // A fixed time in place of the real clock keeps the boundary cases exact to the millisecond.
    const Clock::time_point now = Clock::time_point{} + 1h;
    for (const auto& c : cases) {
        std::vector<Clock::time_point> since;
        for (const auto ago : c.hiddenFor) since.push_back(now - ago);
        auto chosen = policy.chosen(since, now);
        // The order in which the policy lists its choices is not part of the test, so they are
        // sorted to match the ascending positions in the table.
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, c.chosen) << c.name;
    }
}

TEST(ProcessName, IsTheKernelsShortNameOfALiveProcess) {
    // Linux caps process ids at 4194304, so no process can have this one.
    EXPECT_EQ(processName(999'999'999), std::nullopt);
    EXPECT_EQ(processName(0), std::nullopt);
    EXPECT_EQ(processName(-1), std::nullopt);

    // A program file with a long name is known by the first 15 bytes of it.
    QTemporaryDir folder = terminal_test::shortTemporaryDirectory();
    // 26 characters long; the kernel keeps 16 bytes for the name, the last of them a terminating
    // NUL.
    const QString program = QDir(folder.path()).filePath(QStringLiteral("a-rather-long-program-name"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess child;
    child.start(program, {QStringLiteral("30")});
    // The child takes the program's name at exec, so the name is read after the start has
    // succeeded.
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_EQ(processName(qint32(child.processId())), QStringLiteral("a-rather-long-p"));
    child.kill();
    child.waitForFinished();
}

}  // namespace
