/*
 * Runs real child processes, mostly small /bin/sh scripts, through SSHRunner and checks the
 * status, output and error text that come back. The request names its own program, so no ssh and
 * no server take part. The tests block in runBlocking, except the last, which takes a future from
 * run and pumps a fake executor until it finishes.
 */
#include "Remote/SSHRunner.h"

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

SSHRunner::Request shell(const QString& script, std::optional<QByteArray> input = {},
                         QHash<QString, QString> environment = {}, std::chrono::duration<double> timeout = 120s) {
    return {"/bin/sh", {"-c", script}, std::move(input), std::move(environment), timeout};
}

}  // namespace

TEST(SSHRunner, CapturesStatusOutputAndTrimmedError) {
    const auto result = SSHRunner::runBlocking(shell("cat; echo '  oops \n' >&2; exit 7", QByteArray("in")));
    EXPECT_EQ(result, (SSHRunner::Result{7, "in", "oops"}));
}

TEST(SSHRunner, KeepsTheEndOfALongError) {
    // The child writes 20000 letters and then "last" with a newline. The kept tail still ends in
    // that newline, and trimming takes it off, hence one less than errorLimit.
    const auto result = SSHRunner::runBlocking(shell("head -c 20000 /dev/zero | tr '\\0' a >&2; echo last >&2"));
    EXPECT_EQ(result.error.size(), SSHRunner::errorLimit - 1);
    EXPECT_TRUE(result.error.endsWith("aalast"));
}

TEST(SSHRunner, AProgramThatCannotStartReportsMinusOne) {
    const auto result = SSHRunner::runBlocking({"/nonexistent/ssh", {}, {}, {}, 10s});
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST(SSHRunner, AddsToTheEnvironment) {
    qputenv("TOLVA_RUNNER_KEPT", "kept");
    const auto result = SSHRunner::runBlocking(shell("printf %s \"$TOLVA_RUNNER_KEPT $TOLVA_RUNNER_ADDED $HOME\"", {},
                                                     {{"TOLVA_RUNNER_ADDED", "added"}, {"HOME", "/h"}}));
    EXPECT_EQ(result.output, "kept added /h");
}

TEST(SSHRunner, AnAnswerPastTheLimitIsAFailureNotACutSuccess) {
    // The allowance is defaultLimit plus the request's expectedOutput of 1048576 bytes. Exactly
    // that many bytes pass; one more gives -1 and no output at all.
    const qsizetype limit = 1 << 20;
    const struct {
        qsizetype bytes;
        int status;
    } cases[] = {{Platform::ProcessRunner::defaultLimit + limit, 0},
                 {Platform::ProcessRunner::defaultLimit + limit + 1, -1}};
    for (const auto& c : cases) {
        SSHRunner::Request request = shell(QStringLiteral("head -c %1 /dev/zero").arg(c.bytes));
        request.expectedOutput = limit;
        const auto result = SSHRunner::runBlocking(request);
        EXPECT_EQ(result.status, c.status) << c.bytes;
        EXPECT_EQ(result.output.size(), c.status == 0 ? c.bytes : 0) << c.bytes;
        EXPECT_EQ(result.error, c.status == 0 ? "" : "The machine's answer was too long.") << c.bytes;
    }
}

TEST(SSHRunner, AChildThatStopsReadingEarlyStillEnds) {
    // 8 MiB is more than a pipe holds, so input is still unwritten when the child exits. The
    // broken pipe must not replace the child's own status.
    const auto result = SSHRunner::runBlocking(shell("exit 0", QByteArray(8 << 20, 'x')));
    EXPECT_EQ(result.status, 0);
}

TEST(SSHRunner, TheTimeOutEndsTheChildWithTerm) {
    // With exec the shell becomes sleep, so the signal reaches the sleeping process itself. 15 is
    // SIGTERM.
    const auto result = SSHRunner::runBlocking(shell("exec sleep 300", {}, {}, 0.1s));
    EXPECT_EQ(result.status, 15);
}

TEST(SSHRunner, RunFinishesOnTheExecutor) {
    Platform::FakeMainExecutor executor;
    auto future = SSHRunner::run(shell("printf hi"), executor);
    while (!future.isFinished()) {
        executor.runPosted();
        std::this_thread::yield();
    }
    EXPECT_EQ(future.result().output, "hi");
}
