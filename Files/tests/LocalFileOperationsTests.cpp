/*
 * Runs LocalWorkspaceHost against real files, folders, links and FIFOs, and compares both what its
 * futures answer and what is on disk afterwards. Apart from the two tests on the trash, each test
 * makes a Folder, which pairs a temporary directory with a host of its own, starts an operation on
 * it and hands the future to wait(), which keeps the event loop turning until the answer is there.
 * The disk is then looked at with Qt or plain system calls instead of through the host, so a wrong
 * answer can't confirm itself. The trash tests point XDG_DATA_HOME at their own folder and put it
 * back at the end, since the variable belongs to the whole process.
 */
#include "Files/LocalWorkspaceHost.h"

#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/TreeRemoval.h"
#include "Platform/tests/ByteNames.h"
#include "TestSupport/WatchedFifo.h"
#include "TolvaCore/tests/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the event loop while it waits instead of blocking, so work that a future hands back to
// this thread can still run. The answer is returned by value and needs neither the future nor the
// host afterwards.
template <class T>
T wait(const QFuture<T>& future) {
    // Bounds the turning of the event loop; each turn handles events for about 20 ms at most
    // before both conditions are looked at again.
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!future.isFinished() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.result();
}

// A folder with a few items to work on.
struct Folder {
    // Declared before the host, so it is destroyed after it: the directory is removed only once
    // the host is gone.
    QTemporaryDir dir;
    LocalWorkspaceHost host;

    // Makes a name absolute without creating anything, so it also serves for items that must not
    // exist. The name has to be relative, as QTemporaryDir::filePath refuses an absolute one.
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the folders on the way too, so "source/tree/inner" builds a whole tree in one call,
    // and empties a file that was there. Checks with EXPECT because ASSERT needs a function that
    // returns void. The bytes are flushed when the QFile goes out of scope at the return, before
    // the caller uses the path.
    QString file(const QString& name, const QByteArray& contents = "x") const {
        QFile file(path(name));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path(name);
    }
    // Answers "<missing>" for a file that can't be opened, so that a comparison with "" passes for
    // an empty file only.
    QByteArray contents(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Follows links, and gives 0 for a missing item because the struct starts out zeroed. The mask
    // drops the file type: a regular file's 0100750 becomes 0750.
    mode_t mode(const QString& name) const {
        struct stat info{};
        ::stat(QFile::encodeName(path(name)).constData(), &info);
        return info.st_mode & 07777;
    }
};

// What a link names; "<no link>" for anything else.
QByteArray linkTarget(const QString& path) {
    // readlink() writes no terminating zero, so the buffer is cut to the length it returns; -1
    // stands for an item that is no link or isn't there.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
    return length < 0 ? QByteArray("<no link>") : target.left(length);
}

// Puts a listing into a fixed order, so the tests don't depend on the order in which the file
// system hands out names. Works on its own copy.
std::vector<DirectoryEntry> sorted(std::vector<DirectoryEntry> entries) {
    std::ranges::sort(entries, {}, &DirectoryEntry::name);
    return entries;
}

}  // namespace

TEST(LocalFileOperations, ListsEveryItemAndFollowsLinksToFolders) {
    Folder folder;
    folder.file(".hidden");
    ASSERT_TRUE(QDir().mkdir(folder.path("sub")));
    ASSERT_TRUE(QFile::link(folder.path("sub"), folder.path("to-sub")));
    // The target is never made. The link must still be listed, as an item that is no folder,
    // instead of being dropped because following it fails.
    ASSERT_TRUE(QFile::link(folder.path("gone"), folder.path("dangling")));
    const auto listed = wait(folder.host.list(folder.dir.path()));
    ASSERT_TRUE(listed);
    EXPECT_EQ(sorted(*listed), (std::vector<DirectoryEntry>{
                                   {".hidden", false, {}, {}},
                                   {"dangling", false, {}, {}},
                                   {"sub", true, {}, {}},
                                   {"to-sub", true, {}, {}},
                               }));
    // No list at all is a different answer from an empty list, which would stand for an empty
    // folder.
    EXPECT_EQ(wait(folder.host.list(folder.path(".hidden"))), std::nullopt) << "a file";
    EXPECT_EQ(wait(folder.host.list(folder.path("missing"))), std::nullopt);
}

// A name that isn't UTF-8 and one holding the replacement mark it would be shown with.
TEST(LocalFileOperations, NamesThatAreNotUtf8AreListedReadAndRenamedByTheirBytes) {
    Folder folder;
    // Kept as bytes for the system calls below, because these names would not survive a trip
    // through QString's UTF-8 decoding.
    const QByteArray base = QFile::encodeName(folder.dir.path()) + '/';
    for (const auto& [name, contents] : {std::pair<QByteArray, QByteArray>("caf\xe9.txt", "latin"),
                                         std::pair<QByteArray, QByteArray>("caf\xef\xbf\xbd.txt", "other")}) {
        // O_EXCL makes the test fail here if the two names ended up as one file, since the second
        // open would then find the first.
        const int fd = ::open((base + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, contents.constData(), contents.size()), contents.size());
        ::close(fd);
    }
    // A byte that doesn't decode is carried as the lone surrogate 0xDC00 plus the byte: 0xDC00 +
    // 0xE9 = 0xDCE9. Valid UTF-8 decodes to no lone surrogate, so the name can be turned back into
    // its exact bytes.
    const QString latin = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt");
    const auto listed = wait(folder.host.list(folder.dir.path()));
    ASSERT_TRUE(listed);
    // The surrogate name sorts first, as 0xDCE9 is less than 0xFFFD. Decoding both names the usual
    // way would have given the same text twice.
    EXPECT_EQ(sorted(*listed), (std::vector<DirectoryEntry>{{latin, false, std::nullopt, std::nullopt},
                                                            {"caf\uFFFD.txt", false, std::nullopt, std::nullopt}}));

    EXPECT_EQ(wait(folder.host.read(folder.path(latin), 100)), (FileRead{"latin", 5}));
    EXPECT_EQ(wait(folder.host.write(folder.path(latin), "changed")), WorkspaceHost::Result<void>());
    // Moves away from the odd name and, further down, back to it, so the name is tried both as the
    // source and as the destination.
    EXPECT_EQ(wait(folder.host.move(folder.path(latin), folder.path("cafe.txt"))), WorkspaceHost::Result<void>());
    struct stat info{};
    // lstat() on the raw bytes shows that the item itself has gone, whatever the host would say
    // about its name.
    EXPECT_NE(::lstat((base + "caf\xe9.txt").constData(), &info), 0);
    EXPECT_EQ(folder.contents("cafe.txt"), "changed");
    // The file whose name really holds the replacement mark must be untouched by the write and the
    // move meant for its neighbour.
    EXPECT_EQ(folder.contents("caf\uFFFD.txt"), "other");
    EXPECT_EQ(wait(folder.host.move(folder.path("cafe.txt"), folder.path(latin))), WorkspaceHost::Result<void>());
    EXPECT_EQ(::lstat((base + "caf\xe9.txt").constData(), &info), 0);
}

// read() gives the first bytes up to the limit along with the size of the whole file, tail() the
// last bytes up to the same limit. Both give nullopt for what isn't a regular file, which an empty
// file must not be taken for.
TEST(LocalFileOperations, ReadsTheStartAndTheEndWithinTheirLimits) {
    Folder folder;
    folder.file("ten", "0123456789");
    folder.file("empty", "");
    // Neither waits for a writer nor reads endless bytes: only regular files are read.
    Testing::WatchedFifo pipe(folder.path("pipe"));
    ASSERT_TRUE(pipe.isMade());
    // Reached through a link as well, so looking only at the type of the link itself would not be
    // enough to keep the read away from the FIFO.
    ASSERT_TRUE(QFile::link(folder.path("pipe"), folder.path("pipe-link")));
    struct Case {
        const char* name;
        QString path;
        qint64 limit;
        std::optional<FileRead> read;
        std::optional<QByteArray> tail;
    };
    // With "0123456789" and a limit of 4, read() gives "0123" and the size 10, tail() gives
    // "6789". A limit of 0 still reports the size 10, and one of 100 isn't padded.
    const Case cases[] = {
        {"limit 0", folder.path("ten"), 0, FileRead{"", 10}, QByteArray("")},
        {"shorter than the file", folder.path("ten"), 4, FileRead{"0123", 10}, QByteArray("6789")},
        {"longer than the file", folder.path("ten"), 100, FileRead{"0123456789", 10}, QByteArray("0123456789")},
        {"an empty file", folder.path("empty"), 10, FileRead{"", 0}, QByteArray("")},
        {"missing", folder.path("missing"), 10, std::nullopt, std::nullopt},
        {"a FIFO", folder.path("pipe"), 10, std::nullopt, std::nullopt},
        {"a link to a FIFO", folder.path("pipe-link"), 10, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wait(folder.host.read(c.path, c.limit)), c.read);
        EXPECT_EQ(wait(folder.host.tail(c.path, c.limit)), c.tail);
    }
    pipe.passed();
    // The nullopt above would look the same if a read had first hung on the FIFO and been let go,
    // so the count of rescues is checked as well.
    EXPECT_EQ(pipe.rescues(), 0) << "a read waited on a FIFO";
}

// A stamp is the size, a colon and the modification time in seconds with its fraction, so a change
// of either gives another text.
TEST(LocalFileOperations, StampsSizeAndTimeOfFilesAndFolders) {
    Folder folder;
    folder.file("twelve", "twelve bytes");
    ASSERT_TRUE(QDir().mkdir(folder.path("sub")));
    struct Case {
        const char* name;
        timespec time;
        QString stamp;
    };
    // The text "twelve bytes" is 12 bytes long. 500000000 nanoseconds are half a second and come
    // out as ".5" without trailing zeros; none at all come out as ".0", not as a bare number.
    const Case cases[] = {
        {"a fraction", {1700000000, 500000000}, "12:1700000000.5"},
        {"whole seconds", {1700000000, 0}, "12:1700000000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // utimensat() takes the access time first and the modification time second; both get the
        // same value.
        const timespec times[2] = {c.time, c.time};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder.path("twelve")).constData(), times, 0), 0);
        EXPECT_EQ(wait(folder.host.stamp(folder.path("twelve"))), c.stamp);
    }
    // Only the presence of a stamp is checked, because the size of a folder depends on the file
    // system.
    EXPECT_TRUE(wait(folder.host.stamp(folder.path("sub"))).has_value());
    EXPECT_EQ(wait(folder.host.stamp(folder.path("missing"))), std::nullopt);
}

TEST(LocalFileOperations, WritingReplacesThroughLinksAndKeepsTheMode) {
    Folder folder;
    folder.file("script.sh", "old");
    // Gives the script execute bits that a newly made file wouldn't have, so a write that swaps in
    // a new file without carrying over the mode is noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path("script.sh")).constData(), 0750), 0);
    ASSERT_TRUE(QFile::link(folder.path("script.sh"), folder.path("link")));
    // Written through the link: the bytes must land in script.sh, while the link itself is neither
    // replaced by a file nor removed.
    EXPECT_TRUE(wait(folder.host.write(folder.path("link"), "new")));
    EXPECT_EQ(folder.contents("script.sh"), "new");
    EXPECT_TRUE(QFileInfo(folder.path("link")).isSymLink()) << "the link stays a link";
    EXPECT_EQ(folder.mode("script.sh"), 0750u);

    EXPECT_TRUE(wait(folder.host.write(folder.path("fresh"), "made")));
    EXPECT_EQ(folder.contents("fresh"), "made");

    // Starts capturing after the writes that succeed, so the single line counted below belongs to
    // the failing one.
    LogCapture log;
    // A write makes a new file but not the folder it would lie in, unlike create(), which makes
    // missing folders.
    EXPECT_FALSE(wait(folder.host.write(folder.path("missing/file"), "lost")));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("保存文件失败：")))
        << log.lines[0].message.toStdString();
}

TEST(LocalFileOperations, UploadsTakeTheNextFreeNameAndCopyWhatLinksPointTo) {
    Folder folder;
    const QString target = folder.path("target");
    ASSERT_TRUE(QDir().mkdir(target));
    folder.file("target/a.txt", "there");
    const QString source = folder.file("source/a.txt", "copied");
    folder.file("source/tree/inner", "deep");
    ASSERT_TRUE(QFile::link(folder.path("source/tree"), folder.path("source/link")));
    // The same source is given twice, so the second copy has to avoid the name the first one has
    // just taken as well as the one that was there before.
    const auto uploaded = wait(folder.host.upload({source, source, folder.path("source/link")}, target, {}));
    ASSERT_TRUE(uploaded);
    // The paths come back in the order of the sources. "a.txt" is taken, so the copies become "a
    // copy.txt" and "a copy 2.txt", with the number before the extension. The link arrives as
    // "tree", the name of the folder it points to.
    EXPECT_EQ(*uploaded, (QStringList{target + "/a copy.txt", target + "/a copy 2.txt", target + "/tree"}));
    EXPECT_EQ(folder.contents("target/a copy 2.txt"), "copied");
    EXPECT_EQ(folder.contents("target/tree/inner"), "deep");

    EXPECT_EQ(wait(folder.host.upload({}, target, {})), QStringList());
    // The target is checked even when there is nothing to copy, so an empty list succeeds only for
    // a folder that exists.
    EXPECT_EQ(
        wait(folder.host.upload({}, folder.path("gone"), {})),
        (WorkspaceHost::Result<QStringList>(std::unexpected(FileTransferError{"The folder is no longer there."}))));
}

// A folder dropped onto itself or onto a folder inside it would be copied into its own copy until
// the paths grow too long; a folder beside it whose name begins the same is copied as any other.
TEST(LocalFileOperations, AFolderIsNeverCopiedIntoItself) {
    Folder folder;
    folder.file("proj/src/main.c", "int main;");
    ASSERT_TRUE(QDir().mkpath(folder.path("proj-other")));
    ASSERT_TRUE(QFile::link(folder.path("proj"), folder.path("link-to-proj")));
    ASSERT_TRUE(QFile::link(folder.path("proj/src"), folder.path("link-to-src")));
    // The message names the real folder, "proj", also when the item dropped is link-to-proj, so
    // links are resolved before paths are compared and the message is made.
    const FileTransferError intoItself{"\u201Cproj\u201D can't be copied into itself."};
    const struct {
        const char* what;
        QString item, target;
    } refused[] = {
        {"onto itself", folder.path("proj"), folder.path("proj")},
        {"into a folder inside it", folder.path("proj"), folder.path("proj/src")},
        {"through a link to it", folder.path("link-to-proj"), folder.path("proj")},
        {"into a link to a folder inside it", folder.path("proj"), folder.path("link-to-src")},
    };
    for (const auto& drop : refused) {
        EXPECT_EQ(wait(folder.host.upload({drop.item}, drop.target, {})),
                  (WorkspaceHost::Result<QStringList>(std::unexpected(intoItself))))
            << drop.what;
    }
    // A refusal has to come before anything is written: both folders hold just what they held at
    // the start.
    EXPECT_EQ(QDir(folder.path("proj")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"src"});
    EXPECT_EQ(QDir(folder.path("proj/src")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"main.c"});
    // The destination "back" doesn't exist yet, so the check has to work from the folder it would
    // be made in.
    EXPECT_EQ(wait(folder.host.download(folder.path("proj"), folder.path("proj/src/back"), {})),
              (WorkspaceHost::Result<QString>(std::unexpected(intoItself))));

    const auto beside = wait(folder.host.upload({folder.path("proj")}, folder.path("proj-other"), {}));
    ASSERT_TRUE(beside);
    EXPECT_EQ(folder.contents("proj-other/proj/src/main.c"), "int main;");
}

// A link inside what is copied stays a link: one to ".." or to a device would copy without end.
TEST(LocalFileOperations, CopiesKeepTheLinksInsideAsLinksAndRefuseWhatHasNoEnd) {
    Folder folder;
    const QString target = folder.path("target");
    ASSERT_TRUE(QDir().mkdir(target));
    folder.file("source/tree/inner", "deep");
    // One link to its own parent, one to an endless device, one to a neighbour and one to nothing.
    // Copying what they point to would loop, never end, double the file or fail.
    const QList<std::pair<QString, QString>> links = {
        {"up", ".."}, {"zero", "/dev/zero"}, {"peer", "inner"}, {"nowhere", "missing/file"}};
    for (const auto& [name, pointsTo] : links)
        ASSERT_EQ(::symlink(QFile::encodeName(pointsTo).constData(),
                            QFile::encodeName(folder.path("source/tree/" + name)).constData()),
                  0);
    const auto uploaded = wait(folder.host.upload({folder.path("source/tree")}, target, {}));
    ASSERT_TRUE(uploaded) << uploaded.error().message.toStdString();
    EXPECT_EQ(folder.contents("target/tree/inner"), "deep");
    // Compares the text stored in the link without following it, so a copy that made the target
    // absolute would fail too.
    for (const auto& [name, pointsTo] : links)
        EXPECT_EQ(linkTarget(target + "/tree/" + name), pointsTo.toUtf8()) << name.toStdString();
    const auto downloaded = wait(folder.host.download(folder.path("source/tree"), folder.path("back"), {}));
    ASSERT_TRUE(downloaded);
    // A download puts the folder at exactly the path given, "back", whereas an upload places it
    // under its own name inside the target.
    EXPECT_EQ(linkTarget(folder.path("back/up")), "..");

    ASSERT_TRUE(QDir().mkpath(folder.path("piped")));
    Testing::WatchedFifo pipe(folder.path("piped/pipe"));
    ASSERT_TRUE(pipe.isMade());
    // The FIFO lies one level down, so the items inside a folder are checked too, and the message
    // names the item at fault, not the folder that was dropped.
    EXPECT_EQ(wait(folder.host.upload({folder.path("piped")}, target, {})),
              (WorkspaceHost::Result<QStringList>(std::unexpected(
                  FileTransferError{"\u201Cpipe\u201D isn't a file or a folder, so it can't be copied."}))));
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the copy waited on a FIFO";
}

// Where an upload would pick a free name, a download takes the exact path it is given and replaces
// the file there.
TEST(LocalFileOperations, DownloadingReplacesWhatIsThere) {
    Folder folder;
    folder.file("remote.txt", "fresh");
    folder.file("local.txt", "stale");
    EXPECT_EQ(wait(folder.host.download(folder.path("remote.txt"), folder.path("local.txt"), {})),
              folder.path("local.txt"));
    EXPECT_EQ(folder.contents("local.txt"), "fresh");

    // A copy that fails leaves what was there, and no work folder beside it.
    EXPECT_FALSE(wait(folder.host.download(folder.path("gone.txt"), folder.path("local.txt"), {})).has_value());
    EXPECT_EQ(folder.contents("local.txt"), "fresh");
    // Hidden entries are listed as well, so a leftover work folder whose name starts with a dot
    // would show up.
    EXPECT_EQ(QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"local.txt", "remote.txt"}));
}

TEST(LocalFileOperations, DeletingMovesIntoTheTrashWithItsInfoFile) {
    // The trash of the home's volume, so the home and the item share one.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    QTemporaryDir root(QDir::homePath() + QStringLiteral("/trash-XXXXXX"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("data")));
    // Set before the host is made and asked to delete, so the item goes to a trash inside root and
    // not to the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
    LocalWorkspaceHost host;
    QFile file(root.filePath("doomed.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(wait(host.remove(root.filePath("doomed.txt"))), WorkspaceHost::Result<bool>(true));
    EXPECT_FALSE(QFile::exists(root.filePath("doomed.txt")));
    // The item keeps its name under Trash/files, and its info file under Trash/info has the same
    // name with ".trashinfo" added.
    EXPECT_TRUE(QFile::exists(root.filePath("data/Trash/files/doomed.txt")));
    QFile info(root.filePath("data/Trash/info/doomed.txt.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(root.filePath("doomed.txt"))));
    // Deleting what isn't there is an error, not a success with the value false.
    EXPECT_FALSE(wait(host.remove(root.filePath("doomed.txt"))).has_value()) << "already gone";
    qputenv("XDG_DATA_HOME", data);
    // qgetenv() answers with an empty array for an unset variable, so in that case the variable is
    // removed again instead of being left set to nothing.
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
}

TEST(LocalFileOperations, NamesThatAreNotUtf8AreCopiedAndTrashedByTheirBytes) {
    // The trash of the home's volume, so the home and the items share one.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    QTemporaryDir root(QDir::homePath() + QStringLiteral("/odd-XXXXXX"));
    const QByteArray base = Platform::encodedFileName(root.path()) + '/';
    qputenv("XDG_DATA_HOME", base + "data");
    // Turns the raw bytes of a name into the QString form that the host's methods take.
    const auto named = [&](const QByteArray& name) { return Platform::decodedFileName(base + name); };
    Testing::writeBytes(base + "caf\xe9.txt", "latin");
    Testing::makeFolder(base + "tree\xff");
    Testing::writeBytes(base + "tree\xff/in\xfe", "inner");
    Testing::makeFolder(base + "up");
    LocalWorkspaceHost host;
    // Each case is one operation and one file whose bytes prove it. For folders this is the file
    // inside, so the odd names further down the tree are tested along with the folder's own.
    const struct {
        const char* name;
        // Held as a function so that an operation starts only at its turn: the last case moves
        // away the file that the first one downloads.
        std::function<bool()> act;
        QByteArray made;  // where the bytes land
        QByteArray contents;
    } cases[] = {
        {"download a file", [&] { return wait(host.download(named("caf\xe9.txt"), named("got\xe9"), {})).has_value(); },
         "got\xe9", "latin"},
        {"download a folder", [&] { return wait(host.download(named("tree\xff"), named("copy\xff"), {})).has_value(); },
         "copy\xff/in\xfe", "inner"},
        {"upload a folder", [&] { return wait(host.upload({named("tree\xff")}, named("up"), {})).has_value(); },
         "up/tree\xff/in\xfe", "inner"},
        {"move to the trash", [&] { return wait(host.remove(named("caf\xe9.txt"))).has_value(); },
         "data/Trash/files/caf\xe9.txt", "latin"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.act()) << c.name;
        EXPECT_EQ(Testing::readBytes(base + c.made), c.contents) << c.name;
    }
    // Finding the bytes in the trash would also fit a plain copy, so the original has to be gone.
    EXPECT_EQ(Testing::readBytes(base + "caf\xe9.txt"), "<missing>") << "trashed, not copied";
    const QByteArray info = Testing::readBytes(base + "data/Trash/info/caf\xe9.txt.trashinfo");
    EXPECT_TRUE(info.contains("Path=" + QUrl::toPercentEncoding(base + "caf\xe9.txt", "/"))) << info.constData();
    qputenv("XDG_DATA_HOME", data);
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
    // Clears the tree by its bytes before the QTemporaryDir comes to remove it at the end of the
    // scope.
    Platform::removeTree(base);
}

TEST(LocalFileOperations, CreatingAndMovingRefuseToReplace) {
    Folder folder;
    folder.file("taken");
    folder.file("Other");
    folder.file("other");
    // A check that follows links would find nothing at this name, so create() must look at the
    // link itself to see that the name is taken.
    ASSERT_TRUE(QFile::link(folder.path("gone"), folder.path("dangling")));
    const auto exists = [](const char* name) {
        return WorkspaceHost::Result<void>(
            std::unexpected(FileTransferError{QStringLiteral("\u201C%1\u201D already exists.").arg(name)}));
    };
    struct Case {
        const char* name;
        std::function<QFuture<WorkspaceHost::Result<void>>()> start;  // one after another
        WorkspaceHost::Result<void> expected;
    };
    LocalWorkspaceHost& host = folder.host;
    // The order matters: "taken" must still be there for the move onto itself, is then renamed to
    // "TAKEN", and that is what the last case moves into missing folders.
    const Case cases[] = {
        {"a file below missing folders", [&] { return host.create(folder.path("a/b/c/new.txt"), false); }, {}},
        {"a folder", [&] { return host.create(folder.path("made"), true); }, {}},
        {"over a dangling link", [&] { return host.create(folder.path("dangling"), false); }, exists("dangling")},
        {"onto itself", [&] { return host.move(folder.path("taken"), folder.path("taken")); }, exists("taken")},
        // Another item has the other letter case's name on this case-sensitive volume.
        {"a case-only rename onto another item", [&] { return host.move(folder.path("Other"), folder.path("other")); },
         exists("other")},
        {"a case-only rename", [&] { return host.move(folder.path("taken"), folder.path("TAKEN")); }, {}},
        {"into missing folders", [&] { return host.move(folder.path("TAKEN"), folder.path("x/y/moved")); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default result stands for success, so both the refusals and their exact messages are
        // compared.
        EXPECT_EQ(wait(c.start()), c.expected);
    }
    EXPECT_EQ(folder.contents("a/b/c/new.txt"), "");
    EXPECT_TRUE(QFileInfo(folder.path("made")).isDir());
    EXPECT_EQ(folder.contents("other"), "x") << "kept";
    // The "x" written to "taken" at the start has come through both renames.
    EXPECT_EQ(folder.contents("x/y/moved"), "x");
}
