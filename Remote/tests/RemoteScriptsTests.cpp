/*
 * Runs the shell scripts of SSHCommand through a local dash, with no ssh in between, on files in a
 * temporary folder. runScript sends arguments and data on standard input and gives back the exit
 * status and the answer found in the output. The fixture's helpers look at the disk directly, so
 * what a script did is checked without relying on another script. The statuses mean much the same
 * across scripts: 3 for an item that is missing or can't be read as asked, 4 for one that can't be
 * put in place, 5 for a name already taken.
 */
#include "Remote/SSHCommand.h"
#include "Remote/SSHRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A script as ssh runs it: the login shell (dash, as /bin/sh here) greets first, then runs the
// wrapped script with the argument lines on standard input.
struct ScriptRun {
    int status;
    // Empty when the output holds no answer, which differs from an answer of no bytes: listing a
    // missing folder gives nullopt, listing an empty one gives "".
    std::optional<QByteArray> answer;
};

ScriptRun runScript(const QString& script, const QList<QByteArray>& lines, const QByteArray& rest = {},
                    QHash<QString, QString> environment = {}) {
    QByteArray input;
    // An argument takes one line, so it can't hold a line end itself. Whatever follows the last
    // line is data for the script, such as the contents to save.
    for (const QByteArray& line : lines) input += line + '\n';
    // The greeting lands in the output ahead of the script's own, so answerBytes has to find where
    // the answer starts. The arguments stay off the command line, where the shell would parse
    // them.
    const auto result = SSHRunner::runBlocking({"/usr/bin/dash",
                                                {"-c", "echo Welcome to the host; " + SSHCommand::shellCommand(script)},
                                                input + rest,
                                                std::move(environment),
                                                120s});
    return {result.status, SSHCommand::answerBytes(result.output)};
}

class RemoteScripts : public testing::Test {
protected:
    QTemporaryDir folder;
    // Kept as bytes because a file name need not be valid text, as one of the hostile names shows.
    // It reads folder's path while the fixture is built, so it has to be declared after folder.
    QByteArray root = QFile::encodeName(folder.path());

    QByteArray at(const QByteArray& name) const { return root + '/' + name; }
    // System calls take the name's bytes as they are. The mode given to open is cut by the umask,
    // so fchmod sets it again exactly. A failed assertion ends this helper only, not the test that
    // called it.
    void write(const QByteArray& path, const QByteArray& contents, mode_t mode = 0644) const {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, contents.constData(), contents.size()), contents.size());
        ::fchmod(fd, mode);
        ::close(fd);
    }
    // The marker makes a file that can't be opened differ from an empty one in a comparison.
    QByteArray read(const QByteArray& path) const {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Looks at a link itself, not at its target, and gives 0 for a path that isn't there.
    mode_t mode(const QByteArray& path) const {
        struct stat info{};
        return ::lstat(path.constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // lstat does not follow links, so a dangling link counts as existing.
    bool exists(const QByteArray& path) const {
        struct stat info{};
        return ::lstat(path.constData(), &info) == 0;
    }
    // Without System, QDir would pass over dangling links and pipes, and leftovers of that kind
    // would go unseen.
    QStringList entries() const {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// The names would go wrong in different ways if a script used them carelessly: read as an option,
// split at a space, run as a command, expanded as a pattern, stripped of a leading space, or
// spoiled by a conversion to text.
const QList<QByteArray> hostileNames{"-rf",         "a b", "it's \"quoted\"", "$(touch pwned)", "`touch pwned`",
                                     "back\\slash", "*?[", "\xff\xfe",        "tab\there",      " lead"};

}  // namespace

// Takes each name through a whole life as a file, then makes and deletes it as a folder. The steps
// build on one another, and a round must leave the folder empty, or the next round's listings
// would show more than one name.
TEST_F(RemoteScripts, FileOperationsTakeHostileNamesAsNames) {
    for (const QByteArray& name : hostileNames) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray path = at(name);
        EXPECT_EQ(runScript(SSHCommand::createScript, {path, "f"}).status, 0);
        EXPECT_EQ(runScript(SSHCommand::createScript, {path, "f"}).status, 5);
        EXPECT_EQ(runScript(SSHCommand::kindScript, {path}).answer, "file\n");
        EXPECT_EQ(runScript(SSHCommand::saveScript, {path}, "hello").answer, "");
        // The full size comes first on a line of its own, then at most as many bytes as were asked
        // for: "hello" has 5 bytes and 3 are wanted, hence "5\nhel".
        EXPECT_EQ(runScript(SSHCommand::readScript, {path, "3"}).answer, "5\nhel");
        EXPECT_EQ(runScript(SSHCommand::tailScript, {path, "2"}).answer, "lo");
        // Only the size at the front is checked; the rest of the stamp isn't pinned down here.
        EXPECT_TRUE(runScript(SSHCommand::stampScript, {path}).answer->startsWith("5 "));
        EXPECT_EQ(runScript(SSHCommand::lineCountsScript, {"100", path}).answer, "1\n");
        EXPECT_EQ(runScript(SSHCommand::moveScript, {path, path + ".moved"}).status, 0);
        EXPECT_EQ(runScript(SSHCommand::listScript, {root}).answer, "f " + name + ".moved\n");
        EXPECT_EQ(runScript(SSHCommand::deleteScript, {path + ".moved"}).status, 0);
        EXPECT_EQ(runScript(SSHCommand::kindScript, {path + ".moved"}).answer, "missing\n");
        EXPECT_EQ(runScript(SSHCommand::createScript, {path, "d"}).status, 0);
        EXPECT_EQ(runScript(SSHCommand::directoriesScript, {root}).answer, name + "\n");
        EXPECT_EQ(runScript(SSHCommand::deleteScript, {path}).status, 0);
        EXPECT_EQ(entries(), QStringList());
    }
}

TEST_F(RemoteScripts, Listing) {
    EXPECT_EQ(runScript(SSHCommand::listScript, {root}).answer, "");
    ASSERT_EQ(::mkdir(at("sub").constData(), 0755), 0);
    // Starts with two dots without being the parent folder, so a listing that dropped such names
    // by their prefix would lose it.
    write(at("..two"), "");
    write(at(".hidden"), "");
    write(at("plain"), "");
    ASSERT_EQ(::symlink("sub", at("tosub").constData()), 0);
    ASSERT_EQ(::symlink("gone", at("dangling").constData()), 0);
    // A link to a folder counts as a folder, a dangling one as a file. The order is not by bytes
    // throughout: .hidden comes before ..two, and both come before the plain names.
    EXPECT_EQ(runScript(SSHCommand::listScript, {root}).answer,
              "f .hidden\nf ..two\nf dangling\nf plain\nd sub\nd tosub\n");
    EXPECT_EQ(runScript(SSHCommand::directoriesScript, {root}).answer, "sub\ntosub\n");

    const auto missing = runScript(SSHCommand::listScript, {at("nowhere")});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.answer, std::nullopt);
    // Here a missing folder is the same as one without folders in it, unlike in the full listing
    // above.
    EXPECT_EQ(runScript(SSHCommand::directoriesScript, {at("nowhere")}).answer, "");
    // The kind is that of a link's target, so a link to nothing is missing although the listing
    // shows it.
    EXPECT_EQ(runScript(SSHCommand::kindScript, {at("dangling")}).answer, "missing\n");
    EXPECT_EQ(runScript(SSHCommand::kindScript, {root}).answer, "dir\n");
}

TEST_F(RemoteScripts, ReadsAndCounts) {
    write(at("empty"), "");
    write(at("three"), "a\nb\nc");
    // The length is given because the bytes include NULs, at which a plain C string would end.
    write(at("image"), QByteArray("\x89PNG\0\0\x01", 7));
    write(at("big"), QByteArray(200, 'x'));
    EXPECT_EQ(runScript(SSHCommand::readScript, {at("empty"), "10"}).answer, "0\n");
    EXPECT_EQ(runScript(SSHCommand::readScript, {root, "10"}).status, 3);
    EXPECT_EQ(runScript(SSHCommand::tailScript, {at("nowhere"), "10"}).answer, std::nullopt);
    // A missing file shows in the empty answer, not in the status.
    const auto noStamp = runScript(SSHCommand::stampScript, {at("nowhere")});
    EXPECT_EQ(noStamp.status, 0);
    EXPECT_EQ(noStamp.answer, "");
    // One line comes back for each path, in the order given, and a blank one keeps the place of a
    // path without a count. three has 3 lines, the last without a line end; image is binary; big's
    // 200 bytes exceed the limit of 100; nowhere is missing; empty has 0 lines; root is a folder.
    EXPECT_EQ(runScript(SSHCommand::lineCountsScript,
                        {"100", at("three"), at("image"), at("big"), at("nowhere"), at("empty"), root})
                  .answer,
              "3\n\n\n\n0\n\n");
}

TEST_F(RemoteScripts, Git) {
    // The number after the folder tells how many of the next lines are git's arguments. What comes
    // after those is left for git's own standard input, which hash-object reads below.
    ASSERT_EQ(runScript(SSHCommand::gitScript, {root, "2", "init", "-q"}).status, 0);
    // An empty argument and one with a space must arrive as two separate arguments; --sq-quote
    // prints them quoted, which makes that visible.
    EXPECT_EQ(runScript(SSHCommand::gitScript, {root, "4", "rev-parse", "--sq-quote", "", "-x y"}).answer,
              " '' '-x y'\n");
    // The hash covers the eight bytes of "contents" alone and would differ if a line end or an
    // argument line had slipped in.
    EXPECT_EQ(runScript(SSHCommand::gitScript, {root, "2", "hash-object", "--stdin"}, "contents").answer,
              "0839b2e9412b314cb8bb9a20f587aa13752ae310\n");
    // A missing folder gives 128, the status git itself uses for fatal errors.
    const auto missing = runScript(SSHCommand::gitScript, {at("nowhere"), "1", "status"});
    EXPECT_EQ(missing.status, 128);
    EXPECT_EQ(missing.answer, std::nullopt);
}

TEST_F(RemoteScripts, SavesKeepModeAndLinksAndLeaveNothingBehind) {
    write(at("target"), "old", 0640);
    ASSERT_EQ(::symlink("target", at("link").constData()), 0);
    // The save has to go through the link: renaming a new file over this path would leave a plain
    // file in the link's place and the target unchanged.
    EXPECT_EQ(runScript(SSHCommand::saveScript, {at("link")}, "new").answer, "");
    EXPECT_EQ(read(at("target")), "new");
    // 0640 is not what a new file gets under the usual umask, so it must have been carried over
    // from the old one.
    EXPECT_EQ(mode(at("target")), 0640u);
    EXPECT_TRUE(QFileInfo(QFile::decodeName(at("link"))).isSymLink());

    // This script doesn't make missing parent folders; saveWithBackupScript does.
    const auto intoMissing = runScript(SSHCommand::saveScript, {at("nowhere/file")}, "x");
    EXPECT_EQ(intoMissing.answer, std::nullopt);
    EXPECT_NE(intoMissing.status, 0);

    ::umask(022);
    // A new file gets 0666 less the umask's 022, which is 0644, and not the tighter mode temporary
    // files are usually made with.
    EXPECT_EQ(runScript(SSHCommand::saveScript, {at("fresh")}, "x").answer, "");
    EXPECT_EQ(mode(at("fresh")), 0644u);
    EXPECT_EQ(entries(), (QStringList{"fresh", "link", "target"}));
}

TEST_F(RemoteScripts, SaveWithBackupKeepsTheSecretFilesMode) {
    const QByteArray home = at("home");
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    // A HOME of its own makes ~ lead into the temporary folder and keeps the real home out of the
    // test.
    const QHash<QString, QString> environment{{"HOME", QFile::decodeName(home)}};
    // The first line of the answer tells three cases apart: nodir when the folder is missing,
    // missing when only the file is, and file with the contents after it.
    EXPECT_EQ(runScript(SSHCommand::readHomeFileScript, {"~/.agent/settings.json"}, {}, environment).answer, "nodir\n");
    EXPECT_EQ(
        runScript(SSHCommand::saveWithBackupScript, {"~/.agent/settings.json"}, "{\"token\":1}", environment).answer,
        "");
    const QByteArray settings = home + "/.agent/settings.json";
    EXPECT_EQ(runScript(SSHCommand::readHomeFileScript, {"~/.agent/settings.json"}, {}, environment).answer,
              "file\n{\"token\":1}");
    EXPECT_EQ(runScript(SSHCommand::readHomeFileScript, {"~/.agent/other"}, {}, environment).answer, "missing\n");
    ASSERT_EQ(::chmod(settings.constData(), 0600), 0);

    // A full path is taken as well as one that begins with ~.
    EXPECT_EQ(runScript(SSHCommand::saveWithBackupScript, {settings}, "{\"token\":2}").answer, "");
    EXPECT_EQ(read(settings), "{\"token\":2}");
    EXPECT_EQ(read(settings + ".tolva-backup"), "{\"token\":1}");
    EXPECT_EQ(mode(settings), 0600u);
    // The backup holds the old token, so it must be no more readable than the file it was taken
    // from.
    EXPECT_EQ(mode(settings + ".tolva-backup"), 0600u);
    EXPECT_EQ(QDir(QFile::decodeName(home + "/.agent")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"settings.json", "settings.json.tolva-backup"}));
}

TEST_F(RemoteScripts, CreateMoveDeleteStatuses) {
    // Makes the missing parents a and a/b on the way.
    EXPECT_EQ(runScript(SSHCommand::createScript, {at("a/b/c"), "f"}).status, 0);
    EXPECT_EQ(runScript(SSHCommand::createScript, {at("a/b/c"), "d"}).status, 5);
    // a/b/c is a file by now, so nothing can be made below it. That is 4, as the name itself isn't
    // taken.
    EXPECT_EQ(runScript(SSHCommand::createScript, {at("a/b/c/d"), "f"}).status, 4);
    write(at("other"), "keep");
    // A move doesn't replace what is there: the taken name is refused and the file keeps its
    // contents.
    EXPECT_EQ(runScript(SSHCommand::moveScript, {at("a/b/c"), at("other")}).status, 5);
    EXPECT_EQ(read(at("other")), "keep");
    EXPECT_EQ(runScript(SSHCommand::moveScript, {at("gone"), at("x")}).status, 3);
    EXPECT_EQ(runScript(SSHCommand::moveScript, {at("a/b/c"), at("n/e/w")}).status, 0);
    // a still holds the folder b, so this has to remove a tree; the second call then finds
    // nothing.
    EXPECT_EQ(runScript(SSHCommand::deleteScript, {at("a")}).status, 0);
    EXPECT_EQ(runScript(SSHCommand::deleteScript, {at("a")}).status, 3);
}

TEST_F(RemoteScripts, TransfersPickFreeNamesAndCleanUp) {
    const QByteArray source = at("source");
    const QByteArray destination = at("destination");
    ASSERT_EQ(::mkdir(source.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(destination.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((source + "/build").constData(), 0755), 0);
    write(source + "/notes.txt", "n");
    write(source + "/.profile", "p");
    write(source + "/build/inside", "i");
    // Packs one file or folder under its bare name, relative to source, as the upload script
    // expects it. The -- keeps tar from reading a name as an option.
    const auto tarOf = [&](const char* name) {
        return SSHRunner::runBlocking(
                   {"/bin/tar", {"-cf", "-", "-C", QFile::decodeName(source), "--", name}, {}, {}, 60s})
            .output;
    };
    // Each upload meets the names the earlier ones left, so the order matters. "copy" goes before
    // the extension and is numbered from 2 on. The dot that opens .profile starts no extension, so
    // its copy is ".profile copy".
    const QList<std::pair<const char*, QByteArray>> uploads{
        {"notes.txt", "notes.txt"}, {"notes.txt", "notes copy.txt"}, {"notes.txt", "notes copy 2.txt"},
        {".profile", ".profile"},   {".profile", ".profile copy"},   {"build", "build"},
        {"build", "build copy"},
    };
    for (const auto& [name, stored] : uploads) {
        const auto run = runScript(SSHCommand::uploadScript, {destination, name}, tarOf(name));
        EXPECT_EQ(run.answer, destination + '/' + stored + '\n') << name;
    }
    EXPECT_EQ(read(destination + "/build copy/inside"), "i");
    // Seven uploads, seven entries with the hidden ones counted: no working folder stays behind.
    EXPECT_EQ(
        QDir(QFile::decodeName(destination)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        7);

    // The stream holds notes.txt while "other" was announced. Status 4 covers this as well as
    // input that is no tar stream.
    const auto wrongItem = runScript(SSHCommand::uploadScript, {destination, "other"}, tarOf("notes.txt"));
    EXPECT_EQ(wrongItem.status, 4);
    const auto notTar = runScript(SSHCommand::uploadScript, {destination, "notes.txt"}, "garbage");
    EXPECT_EQ(notTar.status, 4);
    EXPECT_EQ(runScript(SSHCommand::uploadScript, {at("removed"), "notes.txt"}, tarOf("notes.txt")).status, 3);
    // Still seven, so the refused uploads have left nothing of what they unpacked.
    EXPECT_EQ(
        QDir(QFile::decodeName(destination)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        7);
    EXPECT_FALSE(exists(at("removed")));

    const auto size = runScript(SSHCommand::sizeScript, {source + "/build"});
    EXPECT_EQ(size.status, 0);
    EXPECT_GT(size.answer->trimmed().toLongLong(), 0);
    EXPECT_EQ(runScript(SSHCommand::sizeScript, {at("gone")}).status, 3);
    // Here status 3 comes with an empty answer, where listing a missing folder gives none.
    EXPECT_EQ(runScript(SSHCommand::sizeScript, {at("gone")}).answer, "");

    const auto download = runScript(SSHCommand::downloadScript, {source + "/notes.txt"});
    EXPECT_EQ(download.status, 0);
    // Byte for byte what a local tar makes from the parent folder, so the stream names the item
    // without its path.
    EXPECT_EQ(download.answer, tarOf("notes.txt"));
    EXPECT_EQ(runScript(SSHCommand::downloadScript, {at("gone")}).status, 3);
}

TEST_F(RemoteScripts, DropsStayOutOfGit) {
    const QByteArray project = at("project");
    ASSERT_EQ(::mkdir(project.constData(), 0755), 0);
    write(at("dropped.png"), "png");
    const QByteArray stream =
        SSHRunner::runBlocking({"/bin/tar", {"-cf", "-", "-C", folder.path(), "--", "dropped.png"}, {}, {}, 60s})
            .output;
    // The project is no git repository yet, and the drop works all the same.
    EXPECT_EQ(runScript(SSHCommand::dropScript, {project, "dropped.png"}, stream).answer,
              project + "/.tolva/drops/dropped.png\n");

    ASSERT_EQ(runScript(SSHCommand::gitScript, {project, "2", "init", "-q"}).status, 0);
    // Without a line end here, simply appending would join the new entry to the comment, and git
    // would ignore nothing.
    write(project + "/.git/info/exclude", "# no line end");
    for (const char* stored : {"dropped copy.png", "dropped copy 2.png"})
        EXPECT_EQ(runScript(SSHCommand::dropScript, {project, "dropped.png"}, stream).answer,
                  project + "/.tolva/drops/" + stored + '\n');
    // Two drops came after git init, but the entry stands there once, on a line of its own.
    EXPECT_EQ(read(project + "/.git/info/exclude"), "# no line end\n.tolva/\n");
    EXPECT_EQ(runScript(SSHCommand::gitScript, {project, "2", "status", "--porcelain"}).answer, "");
    // One drop from before git init and two from after it.
    EXPECT_EQ(QDir(QFile::decodeName(project + "/.tolva/drops"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              3);
}
