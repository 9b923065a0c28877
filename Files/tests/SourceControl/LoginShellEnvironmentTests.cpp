/*
 * Checks how a login shell's environment is parsed, shared between callers and replaced by the
 * process environment when the shell fails or is ended. The parser gets literal bytes; the other
 * tests run /bin/sh through a wrapper script in a temporary home whose profile decides what
 * happens. The files "runs" and "pid" in that home carry facts from the shell back to the test.
 * HOME is changed for the whole process while a ShellHome exists, so it has to be made before the
 * shell is asked.
 */
#include "Files/SourceControl/LoginShellEnvironment.h"

#include "Platform/Process/ProcessRunner.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/tests/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Environment = LoginShellEnvironment::Environment;

// The literal's bytes, zero bytes included.
template <std::size_t N>
QByteArray bytes(const char (&text)[N]) {
    // N counts the zero that ends the literal, and N - 1 drops just that one: "E=\0" has N = 4 and
    // gives three bytes. Built from the pointer alone, the array would end at the first zero byte.
    return QByteArray(text, N - 1);
}

// A failed open returns from this helper only; the test is marked as failed but its caller goes
// on.
void writeFile(const QString& path, const QByteArray& contents, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// A home whose profile is the given text, and a shell that notes each of its runs there.
struct ShellHome {
    QTemporaryDir home;
    // Initialized before the constructor's body runs, so it holds the value from before HOME is
    // changed.
    QByteArray previousHome = qgetenv("HOME");
    explicit ShellHome(const QByteArray& profile) {
        writeFile(home.filePath(".profile"), profile);
        // The exec keeps the process id, so the $$ a profile notes is also the id of the process
        // that was started as this wrapper.
        writeFile(home.filePath("shell"), "#!/bin/sh\necho run >> \"$HOME/runs\"\nexec /bin/sh \"$@\"\n", true);
        qputenv("HOME", home.path().toLocal8Bit());
    }
    ~ShellHome() { qputenv("HOME", previousHome); }
    LoginShellEnvironment::Shell shell(std::chrono::milliseconds limit = 60s) const {
        return {home.filePath("shell"), home.path(), limit};
    }
    // The shell's process, once its profile has noted it.
    std::optional<pid_t> shellProcess() const {
        // The profile writes pid.new and renames it, so a pid file that exists already holds the
        // whole number. No file means that the profile hasn't got that far.
        QFile file(home.filePath("pid"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return pid_t(file.readAll().trimmed().toInt());
    }
    // The wrapper adds one line for each start; no file yet counts as no run.
    qsizetype runs() const {
        QFile file(home.filePath("runs"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }
};

// A profile that notes its shell's process and then never finishes.
constexpr char stillProfile[] = "echo $$ > \"$HOME/pid.new\"; mv \"$HOME/pid.new\" \"$HOME/pid\"\n"
                                "while :; do sleep 0.05; done\n";
// Hands the outer test's home to the program it starts. In an ordinary run it is unset, and the
// inner test skips itself.
constexpr char programHomeVariable[] = "TOLVA_TEST_LOGIN_SHELL_HOME";

// Gone, or ended and waiting to be reaped.
bool hasEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself contain ')', so the last one counts.
    // In "123 (sh) Z 1" it is at 7, and the state letter follows at 9.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

}  // namespace

TEST(LoginShellEnvironment, ParsesWhatFollowsTheFirstMarker) {
    // KEEP must survive untouched, PWD must not be replaced by the shell's own, and OVER is there
    // to be replaced.
    const Environment base{{"KEEP", "base"}, {"PWD", "/here"}, {"OVER", "old"}};
    struct Case {
        const char* name;
        QByteArray output;
        std::optional<Environment> expected;
    };
    // After the marker's line the output is cut at zero bytes, and each piece at its first '=':
    // "V=a=b\nc" gives V the value "a=b\nc". With two markers the second is plain text inside a
    // value. Pieces without a name or without '=' are dropped.
    const Case cases[] = {
        {"no marker", bytes("banner\nA=1\0"), std::nullopt},
        {"banner before the marker", bytes("Welcome\ntolva-env:1\nA=1\0OVER=new\0"),
         Environment{{"KEEP", "base"}, {"PWD", "/here"}, {"OVER", "new"}, {"A", "1"}}},
        {"a profile's own marker counts first", bytes("tolva-env:1\nfake=yes\ntolva-env:1\nB=2\0"),
         Environment{{"KEEP", "base"}, {"PWD", "/here"}, {"OVER", "old"}, {"fake", "yes\ntolva-env:1\nB=2"}}},
        {"values keep '=' and line feeds, may be empty, the later wins",
         bytes("tolva-env:1\nV=a=b\nc\0E=\0V2=x\0V2=y\0"),
         Environment{{"KEEP", "base"}, {"PWD", "/here"}, {"OVER", "old"}, {"V", "a=b\nc"}, {"E", ""}, {"V2", "y"}}},
        {"the shell's own names and broken pieces are left out",
         bytes("tolva-env:1\nPWD=/x\0OLDPWD=/y\0SHLVL=2\0_=/bin/env\0TOLVA_RESOLVING_ENVIRONMENT=1\0=v\0junk\0\0"),
         Environment{{"KEEP", "base"}, {"PWD", "/here"}, {"OVER", "old"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoginShellEnvironment::parse(c.output, base), c.expected);
    }
}

TEST(LoginShellEnvironment, TakesTheProfilesVariablesInOneRunForEveryCaller) {
    // The profile prints a marker line of its own, so parsing starts before the real marker and
    // has to cope with it.
    ShellHome home("echo 'Welcome back'\nprintf '%s\\n' tolva-env:1\nexport FROM_PROFILE='a b'\n");
    LoginShellEnvironment shell(home.shell());
    QFuture<Environment> first = shell.environment();
    // Asked again without waiting for the first answer, and a third time after it; the one line in
    // "runs" shows that all three share a run.
    QFuture<Environment> second = shell.environment();
    const Environment environment = first.result();
    EXPECT_EQ(second.result(), environment);
    EXPECT_EQ(shell.environment().result(), environment);
    EXPECT_EQ(home.runs(), 1);
    EXPECT_EQ(environment.value("FROM_PROFILE"), "a b");
    EXPECT_FALSE(environment.contains("TOLVA_RESOLVING_ENVIRONMENT"));
    EXPECT_EQ(environment.value("PWD"), LoginShellEnvironment::processEnvironment().value("PWD"));
    // The first piece reads "tolva-env:1\nNAME=value" and is cut at its first '=', so the real
    // marker becomes part of one variable's name.
    const QStringList named = environment.keys().filter(QStringLiteral("tolva-env:1\n"));
    EXPECT_EQ(named.size(), 1) << "the real marker's line starts the first piece after the profile's marker";
}

TEST(LoginShellEnvironment, EndsItsShellWhenItGoesFirstAndAnswersWithTheProcessEnvironment) {
    // The profile waits for a file nobody writes: only the end of the object ends the shell.
    ShellHome home(stillProfile);
    LogCapture log;
    auto shell = std::make_unique<LoginShellEnvironment>(home.shell());
    const QFuture<Environment> answer = shell->environment();
    // The future outlives the object, and nothing waits between here and the check: the destructor
    // itself has to end the shell and finish the answer.
    shell.reset();
    ASSERT_TRUE(answer.isFinished()) << "the shell's thread outlived the object";
    EXPECT_EQ(answer.result(), LoginShellEnvironment::processEnvironment());
    EXPECT_TRUE(log.lines.empty()) << "an ended shell is no failure to log";
    // The shell, if it got to start, was ended with its group.
    if (const auto pid = home.shellProcess()) {
        EXPECT_TRUE(Testing::eventually([&] { return hasEnded(*pid); }));
    }
}

// Run by LoginShellEnvironment.LeavesNoShellBehindWhenTheProgramEnds, as a program of its own
// that ends while its login shell is still being asked, as the application may at quit.
TEST(LoginShellEnvironmentInAProgram, EndsWhileTheShellIsAsked) {
    const QString home = qEnvironmentVariable(programHomeVariable);
    if (home.isEmpty()) GTEST_SKIP() << "run by LoginShellEnvironment.LeavesNoShellBehindWhenTheProgramEnds";
    // Static, so that it is destroyed while the program exits. A local would be gone at the end of
    // this test's body, with the program still running.
    static LoginShellEnvironment asked({home + QStringLiteral("/shell"), home});
    asked.environment();
    // Waiting for the pid file makes sure that the shell is running when the program ends, and
    // that the outer test can find it.
    ASSERT_TRUE(Testing::eventually([&] { return QFile::exists(home + QStringLiteral("/pid")); }));
}

TEST(LoginShellEnvironment, LeavesNoShellBehindWhenTheProgramEnds) {
    ShellHome home(stillProfile);
    QStringList environment = QProcess::systemEnvironment();
    environment.append(QStringLiteral("%1=%2").arg(programHomeVariable, home.home.path()));
    // The test binary starts itself, with a filter that picks just the inner test.
    const auto program = Platform::ProcessRunner::run({
        .program = QCoreApplication::applicationFilePath(),
        .arguments = {QStringLiteral("--gtest_filter=LoginShellEnvironmentInAProgram.*")},
        .directory = std::nullopt,
        .environment = environment,
        .input = std::nullopt,
        .timeout = Testing::patience,
    });
    ASSERT_TRUE(program);
    EXPECT_EQ(program->status, 0) << program->output.toStdString() << program->error.toStdString();
    // A skipped test would also exit with 0; this line shows that the inner test did run.
    EXPECT_TRUE(program->output.contains("[  PASSED  ] 1 test")) << program->output.toStdString();
    const auto pid = home.shellProcess();
    ASSERT_TRUE(pid) << "the shell never started";
    const bool ended = Testing::eventually([&] { return hasEnded(*pid); });
    // A negative id addresses the process group. The profile loops forever, so a failed check must
    // not leave it running.
    if (!ended) ::kill(-*pid, SIGKILL);
    EXPECT_TRUE(ended) << "the login shell outlived the program that asked it";
}

TEST(LoginShellEnvironment, AnyFailureGivesTheProcessEnvironmentAndALogLine) {
    struct Case {
        const char* name;
        QByteArray profile;
        bool startable;
        QString logged;
    };
    const Case cases[] = {
        // An interactive shell ignores SIGTERM: it is killed after the grace time.
        {"a profile that hangs", "trap '' TERM\nsleep 300\n", true,
         QStringLiteral("登录 shell 没给出环境变量，退出码 9")},
        {"a profile that exits", "exit 3\n", true, QStringLiteral("登录 shell 没给出环境变量，退出码 3")},
        {"a shell that cannot start", "", false, QStringLiteral("起登录 shell 失败：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHome home(c.profile);
        // A short limit, so that the hanging profile runs into it quickly. Its logged 9 is the
        // number of SIGKILL, while the 3 is the profile's own exit code.
        auto shell = home.shell(200ms);
        // The shell fails to start because no such file exists, whatever the profile holds.
        if (!c.startable) shell.program = home.home.filePath("missing");
        LogCapture log;
        LoginShellEnvironment environment(shell);
        EXPECT_EQ(environment.environment().result(), LoginShellEnvironment::processEnvironment());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].type, QtCriticalMsg);
        // Compared by its beginning, so the text after the colon of a failed start isn't pinned.
        EXPECT_TRUE(log.lines[0].message.startsWith(c.logged)) << log.lines[0].message.toStdString();
    }
}
