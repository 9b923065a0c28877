/*
 * Checks the attach command line that a terminal runs, for local, remote and guest sessions, both
 * as text and as a real shell reads it. A small helper builds a handle with the given folder and
 * remote flag and returns its line for one fixed session. The first test compares whole lines, the
 * second passes a line through /bin/sh and compares the arguments that come out.
 */
#include "Terminal/Daemon/TerminalDaemon.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QUuid session = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
const QString id = QStringLiteral("'6F9619FF-8B86-D011-B42D-00C04FC964FF'");

QString attach(bool remote, const std::optional<QString>& cwd,
               const QString& directory = QStringLiteral("/home/u/.local/share/tolva")) {
    TerminalDaemon::Options options;
    options.isRemote = remote;
    const TerminalDaemon handle(QStringLiteral("/opt/tolva/tolvad"), directory, {DaemonLauncher::Spawn{}},
                                std::move(options));
    return handle.attachCommand(session, cwd);
}

TEST(AttachCommand, LinesForLocalRemoteAndGuestTerminals) {
    const QString head =
        QStringLiteral("'/opt/tolva/tolvad' 'attach' '--dir' '/home/u/.local/share/tolva' '--session' ") + id;
    struct Case {
        QString line;
        QString expected;
    };
    // A local handle leaves the working directory out, so its first two lines are equal. A remote
    // one tells no directory from an empty one: nullopt drops '--cwd', an empty string keeps it
    // with ''.
    const std::vector<Case> cases = {
        {attach(false, QStringLiteral("/srv/app")), head},
        {attach(false, std::nullopt), head},
        {attach(true, std::nullopt), head + QStringLiteral(" '--remote'")},
        {attach(true, QStringLiteral("/srv/app")), head + QStringLiteral(" '--remote' '--cwd' '/srv/app'")},
        {attach(true, QString()), head + QStringLiteral(" '--remote' '--cwd' ''")},
        {TerminalDaemon::guestAttachCommand(QStringLiteral("/opt/tolva/tolvad"),
                                            QStringLiteral("/home/u/.local/share/tolva"), session),
         head + QStringLiteral(" '--guest'")},
        {attach(false, std::nullopt, QStringLiteral("/tmp/it's here")),
         QStringLiteral("'/opt/tolva/tolvad' 'attach' '--dir' '/tmp/it'\\''s here' '--session' ") + id},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(line, expected);
}

TEST(AttachCommand, AShellReadsEachArgumentBackUnchanged) {
    const QString awkward = QStringLiteral("/tmp/a b'c\"d$HOME\\e\nf");
    const QString line = attach(true, awkward, awkward);
    QProcess shell;
    // printf stands in for the daemon executable: each argument on a line of its own, NUL-ended.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + line.section(u' ', 1)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    const QList<QByteArray> words = shell.readAllStandardOutput().split('\0');
    // The id loses its quotes, and the last entry is empty because the eighth argument ends in NUL
    // too: eight arguments split into nine words.
    const QStringList expected{"attach",   "--dir", awkward, "--session", id.mid(1, 36),
                               "--remote", "--cwd", awkward, ""};
    ASSERT_EQ(words.size(), expected.size());
    for (qsizetype i = 0; i < words.size(); ++i) EXPECT_EQ(QString::fromUtf8(words[i]), expected[i]);
}

}  // namespace
