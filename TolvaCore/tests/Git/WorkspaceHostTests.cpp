#include "GitTesting.h"

#include "TolvaCore/Git/WorkspaceHost.h"

#include <gtest/gtest.h>

using namespace GitTesting;
using namespace std::chrono_literals;

TEST(GitRun, FailureTextShowsTheLastTwelveMeaningfulLines) {
    QString fifteen;
    for (int i = 1; i <= 15; ++i) fifteen += QStringLiteral("line %1\n").arg(i);
    QString lastTwelve;
    for (int i = 4; i <= 15; ++i) lastTwelve += QStringLiteral("line %1").arg(i) + (i < 15 ? "\n" : "");
    struct Case {
        QByteArray output;
        QString error;
        QString expected;
    };
    const Case cases[] = {
        {"fatal: bad revision\nhint: try harder\n", "", "fatal: bad revision"},
        {"from output\n", " \n\t\r\n", "from output"},
        {"", "  hint: a\n fatal: no  \n\nhint: b\n", "fatal: no"},
        {"", fifteen, lastTwelve},
        {"", "hint: only hints\n", ""},
        {"", "one\rtwo\r\nthree\vfour\ffive\u0085six\u2028seven\u2029eight",
         "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight"},
        {"", "\t  indented\t ", "indented"},
        {QByteArray("bad \xff byte"), "", QString::fromUtf8("bad \xef\xbf\xbd byte")},
    };
    for (const Case& c : cases)
        EXPECT_EQ((GitRun{1, c.output, c.error}.failureText()), c.expected) << c.error.toStdString();
}

TEST(WorkspaceHost, LineCountsOfBytesAndFiles) {
    QByteArray nulLate(8192, 'a');
    nulLate += '\0';
    QByteArray nulEarly(8191, 'a');
    nulEarly += '\0';
    const std::pair<QByteArray, std::optional<qint64>> cases[] = {
        {"", 0},           {"x", 1},      {"one\n", 1}, {"one\ntwo", 2},          {"\n\n", 2},
        {"a\r\nb\r\n", 2}, {"a\rb\r", 1}, {nulLate, 1}, {nulEarly, std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(lineCount(bytes), expected) << bytes.left(20).toStdString();

    Repositories files;
    files.write("two", "a\nb");
    files.write("two-fed", "a\nb\n");
    files.write("empty", "");
    files.write("long", QByteArray(100, '\n'));
    files.write("binary", QByteArray("a\0b", 3));
    const auto host = files.host();
    const QStringList paths = {files.path("two"),  files.path("two-fed"), files.path("empty"),
                               files.path("long"), files.path("binary"),  files.path("missing")};
    const QHash<QString, qint64> expected = {
        {files.path("two"), 2}, {files.path("two-fed"), 2}, {files.path("empty"), 0}};
    EXPECT_EQ(wait(host->lineCounts(paths, 50)), expected);
    EXPECT_TRUE(wait(host->lineCounts({}, 50)).isEmpty());
}

TEST(WorkspaceHost, RunGitYieldsOutputOnlyForASuccessfulRun) {
    Repositories repos;
    repos.repository("r", {{"f", "x\n"}});
    const auto host = repos.host();
    EXPECT_TRUE(wait(host->runGit({"rev-parse", "HEAD"}, repos.path("r"), 10)).has_value());
    const std::optional<GitRun> failed = wait(host->git({"log", "--bogus-option"}, repos.path("r"), 10, {}));
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->status, 0);
    EXPECT_EQ(wait(host->runGit({"log", "--bogus-option"}, repos.path("r"), 10)), std::nullopt);
}

TEST(WorkspaceHost, TransfersAHostCantDoFailWithASentence) {
    Repositories files;
    const auto host = files.host();
    EXPECT_EQ(wait(host->upload({"/x"}, "/y")).error().message, "Uploading isn't supported here.");
    EXPECT_EQ(wait(host->download("/x", "/y")).error().message, "Downloading isn't supported here.");
    EXPECT_EQ(wait(host->remove("/x")).error().message, "Deleting isn't supported here.");
    EXPECT_EQ(wait(host->create("/x", true)).error().message, "Creating files isn't supported here.");
    EXPECT_EQ(wait(host->move("/x", "/y")).error().message, "Moving files isn't supported here.");
    EXPECT_EQ(wait(host->stamp("/x")), std::nullopt);
    EXPECT_EQ(wait(host->tail("/x", 10)), std::nullopt);
}

TEST(TransferRate, SpeedOverTheLastThreeSeconds) {
    const TransferRate::Clock::time_point start{};
    TransferRate rate;
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt);
    rate.record(100, start);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt) << "one sample";
    rate.record(150, start + 400ms);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt) << "under half a second";
    rate.record(300, start + 1s);
    EXPECT_EQ(rate.bytesPerSecond(), 200.0);
    rate.record(900, start + 3s);
    EXPECT_EQ(rate.samples.size(), 4u) << "a sample exactly 3 seconds old stays";
    EXPECT_EQ(rate.bytesPerSecond(), 800.0 / 3);
    rate.record(1000, start + 4s);
    EXPECT_EQ(rate.samples.front().second, 300) << "older samples go";
    rate.record(10, start + 5s);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt) << "a count that went backwards";
}
