/*
 * Checks how ExceptionRecorder turns a raised exception into a one-line summary, logs it and
 * writes it to last-exception.txt. Most tests call preprocess() directly with made-up call stacks;
 * the last one installs the recorder in the process-wide hook and lets an exception leave an
 * event. In each path the exception is handed on, whether or not it was recorded.
 */
#include "Tolva/Startup/ExceptionRecorder.h"

#include "Tolva/tests/LogCapture.h"
#include "Tolva/tests/QtPrinting.h"
#include "TolvaCore/AppPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using Raised = ExceptionRecorder::Raised;

namespace {

QStringList symbols(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("%1 libTolva.so 0x%2 frame%1() + 0x1d").arg(i).arg(0x1000 + i, 0, 16);
    return lines;
}

Raised raised(const std::string& reason) { return {std::make_exception_ptr(std::runtime_error(reason)), symbols(2)}; }

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts log lines by the phrase they contain, so other messages don't matter.
int loggedExceptions(const LogCapture& log) { return int(log.lines().filter(QStringLiteral("抛了异常：")).size()); }

// Acts as an earlier preprocessor that swaps the exception but leaves the call stack alone.
Raised replacing(Raised raised) {
    raised.exception = std::make_exception_ptr(std::logic_error("replaced by the earlier one"));
    return raised;
}

}  // namespace

TEST(ExceptionRecorder, SummarisesNameReasonAndFrames) {
    // The 300th visible character is an e with a combining accent, which takes two UTF-16 units.
    // The cut has to count it as one and keep the accent, giving 301 units, and drop only "tail".
    const QString reason = QString(299, u'r') + QStringLiteral("e\u0301") + QStringLiteral("tail");
    const struct {
        const char* name;
        Platform::ExceptionHook::Description description;
        QStringList callStack;
        QString expected;
    } cases[] = {
        {"two frames",
         {"std::runtime_error", "disk full"},
         symbols(2),
         "std::runtime_error | disk full | libTolva.so frame0() + 0x1d < libTolva.so frame1() + 0x1d"},
        {"no reason, no frames", {"std::bad_alloc", ""}, {}, "std::bad_alloc |  | "},
        {"reason cut at 300 characters", {"E", reason}, {}, "E | " + QString(299, u'r') + "e\u0301 | "},
        {"short lines unchanged",
         {"E", "r"},
         {"0 Tolva", "  1   Tolva   0x10   main + 4"},
         "E | r | 0 Tolva < Tolva main + 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExceptionRecorder::summary(c.description, c.callStack), c.expected) << c.name;

    // Of 40 frames the first 24 are kept, frame0 to frame23, which makes 23 separators.
    const QString forty = ExceptionRecorder::summary({"E", ""}, symbols(40));
    EXPECT_EQ(forty.count(QStringLiteral(" < ")), 23);
    EXPECT_TRUE(forty.endsWith("frame23() + 0x1d"));
}

TEST(ExceptionRecorder, RecordsTheFirstTwentyAndKeepsTheLatestInTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("last-exception.txt");
    ExceptionRecorder recorder(file, nullptr);
    LogCapture log;
    for (int i = 1; i <= 20; ++i) recorder.preprocess(raised(std::to_string(i)));
    EXPECT_EQ(loggedExceptions(log), 20);
    const QByteArray twentieth = contents(file);
    const QList<QByteArray> lines = twentieth.split('\n');
    // Time, summary and the empty piece after the final newline. A file that was appended to would
    // have more, so this also shows that each exception replaces the one before.
    ASSERT_EQ(lines.size(), 3) << twentieth.toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "std::runtime_error | 20 | libTolva.so frame0() + 0x1d < libTolva.so frame1() + 0x1d");
    EXPECT_EQ(lines[2], "");

    // Past the limit nothing is logged or written, yet the exception still has to come back to the
    // caller.
    const Raised passed = recorder.preprocess(raised("21"));
    EXPECT_EQ(loggedExceptions(log), 20);
    EXPECT_EQ(contents(file), twentieth);
    EXPECT_TRUE(passed.exception);
}

TEST(ExceptionRecorder, CountsOnlyStandardExceptionsAndRecordsWhatTheEarlierPreprocessorGives) {
    QTemporaryDir dir;
    const QString file = dir.filePath("last-exception.txt");
    ExceptionRecorder recorder(file, replacing);
    LogCapture log;
    // An int is no std::exception, so it leaves no trace in the log or the file but is passed on
    // all the same.
    const Raised other = ExceptionRecorder(file, nullptr).preprocess({std::make_exception_ptr(42), {}});
    EXPECT_EQ(loggedExceptions(log), 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(other.exception);

    const Raised passed = recorder.preprocess(raised("original"));
    try {
        // A std::exception_ptr can't be looked into directly, so rethrowing is the way to read its
        // message. Another type would escape the catch and fail the test.
        std::rethrow_exception(passed.exception);
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "replaced by the earlier one");
    }
    EXPECT_TRUE(contents(file).contains("std::logic_error | replaced by the earlier one | "));
    // A file that can't be written is no failure.
    ExceptionRecorder(dir.filePath("missing/last-exception.txt"), nullptr).preprocess(raised("unwritten"));
    // One from the replaced exception and one from the unwritten file: the log line doesn't depend
    // on the file.
    EXPECT_EQ(loggedExceptions(log), 2);
}

namespace {

int earlierRuns = 0;
Raised counting(Raised raised) {
    ++earlierRuns;
    return raised;
}

}  // namespace

TEST(ExceptionRecorder, InstalledItSeesAnExceptionLeavingAnEventAfterTheEarlierPreprocessor) {
    QTemporaryDir dir;
    // Set before install(), so that the recorder finds counting as the earlier preprocessor. The
    // previous one is kept and put back at the end, because the hook outlives this test.
    const Platform::ExceptionHook::Preprocessor before = Platform::ExceptionHook::setPreprocessor(counting);
    ExceptionRecorder::install(AppPaths(QUrl::fromLocalFile(dir.path() + "/")));
    LogCapture log;
    EXPECT_THROW(Platform::ExceptionHook::deliver([]() -> bool { throw std::out_of_range("no such tab"); }),
                 std::out_of_range);
    EXPECT_EQ(earlierRuns, 1);
    const QByteArray written = contents(dir.filePath("last-exception.txt"));
    // The leading newline ties the summary to the start of the second line. The frames are left
    // out, as this call stack is a real one.
    EXPECT_TRUE(written.contains("\nstd::out_of_range | no such tab | ")) << written.toStdString();
    EXPECT_EQ(loggedExceptions(log), 1);
    Platform::ExceptionHook::setPreprocessor(before);
}
