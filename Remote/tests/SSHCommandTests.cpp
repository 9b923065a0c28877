/*
 * Checks how SSHCommand turns a RemoteMachine into ssh argument lists and remote shell text, and
 * how replies and errors from ssh are read back. A machine first passes through SSHCommand::make,
 * which refuses fields unfit for a command line; the argument lists are then built on baseOptions.
 * Scripts are wrapped by shellCommand and print a marker line, after which answerBytes finds the
 * reply. SSHFailure::classify sorts error text into failures that need the user and passing ones.
 * The tests compare strings and lists and start no ssh themselves.
 */
#include "Remote/SSHCommand.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Passing {} leaves a field unset, while "" or QString() sets it to empty text; the option tests
// rely on that difference. The host comes last because nearly all cases keep the default.
RemoteMachine machine(std::optional<QString> user = {}, std::optional<qint64> port = {},
                      std::optional<QString> identityFile = {}, std::optional<QString> jumpHost = {},
                      QString host = QStringLiteral("box")) {
    return RemoteMachine{QUuid::createUuid(),
                         "Box",
                         std::move(host),
                         std::move(user),
                         port,
                         std::move(identityFile),
                         std::move(jumpHost),
                         QDateTime::currentDateTimeUtc()};
}

// For machines that make accepts: value() throws on a refused one, so tests of refusals call make
// directly.
SSHCommand command(RemoteMachine m, QString controlPath = QStringLiteral("/run/c")) {
    return SSHCommand::make(std::move(m), std::move(controlPath)).value();
}

// Lists are compared element by element, so the order here matters. BatchMode stops ssh from
// waiting at a password prompt, and the two ServerAlive values end a silent connection after about
// 45 seconds (3 times 15). With accept-new an unknown host key is stored, but a changed one is
// still refused.
const QStringList fixedOptions{"-o", "BatchMode=yes",
                               "-o", "ConnectTimeout=10",
                               "-o", "ServerAliveInterval=15",
                               "-o", "ServerAliveCountMax=3",
                               "-o", "StrictHostKeyChecking=accept-new"};

}  // namespace

TEST(SSHCommand, BaseOptionsFollowTheMachine) {
    // The leading ~ of an identity file must be expanded by SSHCommand, as no shell sees these
    // arguments.
    const QString home = QDir::homePath();
    const struct {
        RemoteMachine machine;
        // What must follow fixedOptions. An empty user, identity file or jump host adds nothing,
        // just like an unset one, while port 22 is passed on even though it is ssh's default.
        // IdentitiesOnly appears only along with an identity file.
        QStringList tail;
    } cases[] = {
        {machine(), {"-o", "ControlPath=/run/c"}},
        {machine({}, 22), {"-o", "ControlPath=/run/c", "-p", "22"}},
        {machine(QString()), {"-o", "ControlPath=/run/c"}},
        {machine("dev", 2222, "~/.ssh/id_box", "jump"),
         {"-o", "ControlPath=/run/c", "-p", "2222", "-l", "dev", "-i", home + "/.ssh/id_box", "-o",
          "IdentitiesOnly=yes", "-J", "jump"}},
        {machine({}, {}, "/keys/k", ""), {"-o", "ControlPath=/run/c", "-i", "/keys/k", "-o", "IdentitiesOnly=yes"}},
        {machine({}, {}, "", {}), {"-o", "ControlPath=/run/c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(command(c.machine).baseOptions(), fixedOptions + c.tail);
}

TEST(SSHCommand, TheFourArgumentLists) {
    const SSHCommand c = command(machine("dev"));
    const QStringList base = c.baseOptions();
    // The master runs no remote command (-N). In all lists the -- ends the options, so the host
    // after it can't be taken for one.
    EXPECT_EQ(c.masterArguments(),
              (base + QStringList{"-N", "-o", "ControlMaster=yes", "-o", "ControlPersist=no", "--", "box"}));
    EXPECT_EQ(c.arguments("true"), (base + QStringList{"-T", "-o", "ControlMaster=no", "--", "box", "true"}));
    // With -O check ssh asks the master behind the control path whether it is running, and no
    // remote command is given.
    EXPECT_EQ(c.checkArguments(), (base + QStringList{"-O", "check", "--", "box"}));

    const SSHCommand standalone = command(machine("dev"), SSHCommand::noControlPath);
    const QStringList arguments = standalone.standaloneArguments("uname");
    EXPECT_EQ(arguments.count("ControlPath=none"), 1);
    EXPECT_FALSE(arguments.join(u' ').contains("ControlMaster"));
    EXPECT_EQ(arguments.sliced(arguments.size() - 4), (QStringList{"-T", "--", "box", "uname"}));
    // This command was made with /run/c, yet gives the same list as the one made without a control
    // path. The path has to be replaced, not followed by a second value, because ssh keeps the
    // first value it gets for an option.
    const QStringList replaced = command(machine("dev")).standaloneArguments("uname");
    EXPECT_EQ(replaced, arguments);
}

TEST(SSHCommand, RefusesFieldsSshWouldMisreadBeforeAnyRun) {
    // A host starting with a dash looks like an option, ; and $( mean something to a shell, and
    // 70000 is above the highest port, 65535. Each message names the field at fault.
    const std::pair<RemoteMachine, const char*> cases[] = {
        {machine({}, {}, {}, {}, "-oProxyCommand=touch x"), "The host name can't be given to ssh."},
        {machine("dev;id"), "The user name can't be given to ssh."},
        {machine({}, 70000), "The port isn't valid."},
        {machine({}, {}, {}, "jump$(id)"), "The jump host can't be given to ssh."},
        {machine({}, {}, {}, "jump host"), "The jump host can't be given to ssh."},
    };
    for (const auto& [m, message] : cases) {
        const auto made = SSHCommand::make(m, "/run/c");
        // Has to end the test on a mismatch, since error() may only be called when make failed.
        ASSERT_FALSE(made) << message;
        EXPECT_EQ(made.error(), (RemoteError{SSHFailure{SSHFailure::Kind::needsAttention, message}}));
    }
}

TEST(SSHCommand, ControlPathIsShortAndPrivate) {
    const QUuid id = QUuid::fromString(QStringLiteral("{ABCDEF12-3456-7890-ABCD-EF1234567890}"));
    const auto path = SSHCommand::controlPathFor(id);
    ASSERT_TRUE(path);
    // The name ends in the first eight hex digits of the id in lower case: {ABCDEF12-3456-...}
    // gives abcdef12.
    EXPECT_TRUE(path->endsWith("/tolva-ssh-abcdef12")) << path->toStdString();
    // Measured in UTF-8 bytes, not characters, because the system limits a socket path in bytes.
    EXPECT_LE(path->toUtf8().size(), SSHCommand::controlPathLimit);
    struct stat folder{};
    // lstat doesn't follow links, so a symbolic link in place of the folder would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(*path).path()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());
}

TEST(SSHCommand, ShellCommandAndAnswer) {
    EXPECT_EQ(SSHCommand::shellCommand("echo hi"), "exec /bin/sh -c 'echo hi'");
    // The answer starts after the first marker line. Text before it, such as a login greeting, is
    // dropped, and a second marker belongs to the answer. A marker without its line feed gives
    // nullopt, which differs from the empty answer of a script that printed nothing more.
    const std::pair<QByteArray, std::optional<QByteArray>> cases[] = {
        {"welcome\ntolva-out:1\nanswer\ntolva-out:1\n", QByteArray("answer\ntolva-out:1\n")},
        {"tolva-out:1\n", QByteArray()},
        {"tolva-out:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, answer] : cases) EXPECT_EQ(SSHCommand::answerBytes(output), answer) << output.data();
    // A byte that isn't valid UTF-8 becomes the replacement character instead of failing the whole
    // answer.
    EXPECT_EQ(SSHCommand::answer("tolva-out:1\n\xff"), QString(QChar::ReplacementCharacter));
}

TEST(SSHCommand, ScriptsSurviveTheLoginShellsQuoting) {
    // The list is kept by hand: a new script is checked only once it is added here.
    for (const QString& script : {SSHCommand::listScript,
                                  SSHCommand::readScript,
                                  SSHCommand::tailScript,
                                  SSHCommand::stampScript,
                                  SSHCommand::lineCountsScript,
                                  SSHCommand::gitScript,
                                  SSHCommand::saveScript,
                                  SSHCommand::deleteScript,
                                  SSHCommand::createScript,
                                  SSHCommand::moveScript,
                                  SSHCommand::readHomeFileScript,
                                  SSHCommand::saveWithBackupScript,
                                  SSHCommand::kindScript,
                                  SSHCommand::directoriesScript,
                                  SSHCommand::sizeScript,
                                  SSHCommand::downloadScript,
                                  SSHCommand::uploadScript,
                                  SSHCommand::dropScript,
                                  SSHCommand::probeScript("app.tolva"),
                                  SSHCommand::installDaemonScript("app.tolva"),
                                  SSHCommand::installSupportScript("app.tolva", "0123abcd")}) {
        // shellCommand puts the script between single quotes, which a quote inside would end
        // early.
        EXPECT_FALSE(script.contains(u'\'')) << script.toStdString();
        // The literal stands for two backslashes in a row. Some login shells, fish among them,
        // turn such a pair into one even inside single quotes, so the script would arrive changed.
        EXPECT_FALSE(script.contains(QLatin1String("\\\\"))) << script.toStdString();
        // Exactly one marker: with none, answerBytes finds no answer, and a second would end up in
        // the answer.
        EXPECT_EQ(script.count(QLatin1String("echo tolva-out:1")), 1) << script.toStdString();
    }
}

TEST(SSHCommand, OnlyScriptWordsGoIntoScriptText) {
    for (const char* word : {"app.tolva", "org.tolva.Tolva.dev", "45390861908c977e", "a-b"})
        EXPECT_TRUE(SSHCommand::isScriptWord(word)) << word;
    // Refused are the empty word, blanks, quotes, $, slashes, backslashes and letters outside
    // ASCII, which could split the word, alter the script or change the path it is put into.
    for (const char* word : {"", "a b", "a'b", "a$b", "a/b", "a\\b", "é"})
        EXPECT_FALSE(SSHCommand::isScriptWord(word)) << word;
    // The double quotes let the remote shell expand $HOME and still keep a home path with spaces
    // as one word.
    EXPECT_EQ(
        SSHCommand::bridgeCommand("app.tolva"),
        "exec \"$HOME/.local/share/tolva/app.tolva/bin/tolvad\" bridge --dir \"$HOME/.local/state/tolva/app.tolva\"");
}

TEST(SSHFailure, Classifies) {
    using Kind = SSHFailure::Kind;
    // The whole text is searched, whatever its case, but the message is the last line that isn't
    // blank, trimmed. So the changed host key is recognised by the first line while "Offending
    // key" is reported. Text with only white space gets the fixed message and counts as transient,
    // as does a timeout.
    const struct {
        const char* error;
        SSHFailure failure;
    } cases[] = {
        {"Warning: Permanently added 'box'.\r\n  dev@box: Permission denied (publickey).  \n",
         {Kind::needsAttention, "dev@box: Permission denied (publickey)."}},
        {"DEV@BOX: PERMISSION DENIED (PUBLICKEY).", {Kind::needsAttention, "DEV@BOX: PERMISSION DENIED (PUBLICKEY)."}},
        {"Host key verification failed.", {Kind::needsAttention, "Host key verification failed."}},
        {"@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @\nOffending key",
         {Kind::needsAttention, "Offending key"}},
        {"ssh: Could not resolve hostname nowhere: Name or service not known",
         {Kind::needsAttention, "ssh: Could not resolve hostname nowhere: Name or service not known"}},
        {"Received disconnect: Too many authentication failures",
         {Kind::needsAttention, "Received disconnect: Too many authentication failures"}},
        {"Warning: Identity file /k not accessible: No such identity",
         {Kind::needsAttention, "Warning: Identity file /k not accessible: No such identity"}},
        {"Bad owner or permissions on /home/u/.ssh/config",
         {Kind::needsAttention, "Bad owner or permissions on /home/u/.ssh/config"}},
        {"ssh: connect to host box port 22: Connection timed out",
         {Kind::transient, "ssh: connect to host box port 22: Connection timed out"}},
        {" \n\t\n\r\n", {Kind::transient, "The connection closed unexpectedly."}},
        {"", {Kind::transient, "The connection closed unexpectedly."}},
    };
    for (const auto& c : cases) EXPECT_EQ(SSHFailure::classify(c.error), c.failure) << c.error;
}

TEST(RemoteError, DescriptionAndEquality) {
    const RemoteError attention{SSHFailure{SSHFailure::Kind::needsAttention, "m"}};
    const RemoteError transient{SSHFailure{SSHFailure::Kind::transient, "m"}};
    EXPECT_EQ(attention.description(), "m");
    // The same message with another kind is a different error.
    EXPECT_NE(attention, transient);
    EXPECT_EQ((RemoteError{RemoteError::Unsupported{"Windows"}}).description(), "Windows");
    // Both hold "m", so the alternative itself must take part in the comparison, not just the
    // text.
    EXPECT_NE((RemoteError{RemoteError::Unsupported{"m"}}), (RemoteError{RemoteError::Install{"m"}}));
    EXPECT_EQ((RemoteError{RemoteError::Install{"m"}}), (RemoteError{RemoteError::Install{"m"}}));
}
