/*
 * Tests the transfer of files to and from a machine, starting with limits and byte counts that
 * need no connection. TarListing::isSafe is then given streams made by tar and by hand, and must
 * refuse those that name anything but the one item or could write outside it. The last tests run
 * uploads and downloads through a real sshd: a Fixture is made, START_SERVER fills in its server
 * or skips the test, and only then can connected() be called. The server's home lies on the local
 * disk, so the tests write and read the host's files directly.
 */
#include "Remote/RemoteTransfers.h"

#include "Platform/Files/TreeRemoval.h"
#include "Remote/TarListing.h"
#include "Remote/tests/RemoteTesting.h"

#include <QBuffer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace RemoteTesting;

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What a progress callback was told, from whichever thread.
struct Reports {
    // Guards seen, which a transfer may fill while a test reads it.
    std::mutex mutex;
    std::vector<std::pair<qint64, qint64>> seen;
    // The callback keeps a pointer to this object, so a Reports has to outlive its transfer; the
    // tests wait for the result before it goes out of scope.
    RemoteTransfers::Progress sink() {
        return [this](qint64 done, qint64 total) {
            std::lock_guard lock(mutex);
            seen.emplace_back(done, total);
        };
    }
    // {-1, -1} stands for no report at all, so a comparison fails plainly instead of reading the
    // back of an empty vector.
    std::pair<qint64, qint64> last() {
        std::lock_guard lock(mutex);
        return seen.empty() ? std::pair<qint64, qint64>{-1, -1} : seen.back();
    }
};

// A tar stream made by this machine's tar from a folder, with extra arguments.
QByteArray tarOf(const QString& folder, const QStringList& arguments) {
    // Names among the arguments are relative to folder, as they come after -C. A tar that fails is
    // recorded as a test failure, but its output is still returned and the case goes on.
    const auto made = Platform::ProcessRunner::run(
        {"tar", QStringList{"-cf", "-", "-C", folder} + arguments, {}, {}, {}, std::chrono::seconds(30)});
    EXPECT_TRUE(made && made->status == 0) << (made ? made->error.constData() : "");
    return made ? made->output : QByteArray();
}

// One tar header block, POSIX's form unless another magic is given, its checksum filled in.
QByteArray tarHeader(const QByteArray& name, char type, qint64 size, const QByteArray& link = {},
                     const QByteArray& magic = QByteArray("ustar\0"
                                                          "00",
                                                          8),
                     const QByteArray& prefix = {}) {
    // The block starts as NULs, which end any field that isn't full. put() overwrites as many
    // bytes as it inserts, so the header stays at 512 bytes.
    QByteArray header(512, '\0');
    const auto put = [&](int at, const QByteArray& field) { header.replace(at, field.size(), field); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    // Sizes are octal text of eleven digits: 1024 becomes 00000002000, and the NUL after it is
    // already in the block.
    put(124, QByteArray::number(size, 8).rightJustified(11, '0'));
    put(136, "00000000000");
    header[156] = type;
    put(157, link);
    put(257, magic);
    put(345, prefix);
    // The checksum is taken with its own eight bytes counted as spaces, so they go in before the
    // sum and the result replaces them. This has to stay the last step, because a field changed
    // later would make the sum wrong.
    put(148, QByteArray(8, ' '));
    int sum = 0;
    // Summed as unsigned bytes; where char is signed, a byte above 127 would otherwise count as
    // negative.
    for (const char c : header) sum += static_cast<unsigned char>(c);
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return header;
}

// Fills data up to whole blocks: 7 bytes gain 505. The outer % 512 makes data that already fits
// gain nothing instead of a full block.
QByteArray padded(QByteArray data) { return data + QByteArray((512 - data.size() % 512) % 512, '\0'); }

// An extended header of the given type holding one "<length> key=value\n" record.
QByteArray extended(char type, const QByteArray& key, const QByteArray& value) {
    const QByteArray body = ' ' + key + '=' + value + '\n';
    // The length counts its own digits too, so it is raised until digits and body add up to it. "
    // size=0\n" has 8 bytes, and 8 + 1 digit gives 9 at once; a body of 9 bytes starts at 10,
    // which has two digits, and ends at 11.
    qsizetype length = body.size() + 1;
    while (QByteArray::number(length).size() + body.size() != length) ++length;
    const QByteArray record = QByteArray::number(length) + body;
    return tarHeader("pax", type, record.size()) + padded(record);
}

// Two blocks of NULs mark the end of a tar archive.
QByteArray ended(const QByteArray& members) { return members + QByteArray(1024, '\0'); }

// What GNU tar itself lists of a stream.
QByteArray gnuListing(const QByteArray& stream) {
    // The long form is needed because it shows what a hard link points to. Only the output is
    // handed back, so a listing that ends in an error still gives what was listed before it.
    const auto listed = Platform::ProcessRunner::run({"tar", {"-tvf", "-"}, {}, {}, stream, std::chrono::seconds(30)});
    return listed ? listed->output : QByteArray();
}
}  // namespace

TEST(RemoteTransfers, LimitsAndTimeOuts) {
    // The limit itself still passes and one byte more is refused. The flag chooses the wording,
    // with false giving the one for downloads.
    EXPECT_EQ(RemoteTransfers::tooLarge(RemoteTransfers::transferLimit, true), std::nullopt);
    const auto refused = RemoteTransfers::tooLarge(RemoteTransfers::transferLimit + 1, false);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->description().startsWith("Too large to download (2.1 GB"));
    EXPECT_TRUE(refused->description().endsWith(", the limit is 2 GB)."));
    // The time grows with the size but doesn't fall below 120 seconds. 5000 seconds for 500000000
    // bytes is one for every 100000, by which 1000000 bytes would get just 10, so the minimum
    // applies.
    const std::pair<qint64, double> timeouts[] = {{0, 120}, {1000000, 120}, {500000000, 5000}};
    for (const auto& [bytes, seconds] : timeouts) EXPECT_EQ(RemoteTransfers::timeout(bytes).count(), seconds) << bytes;
    EXPECT_EQ(RemoteTransfers::itemName("/a/b/c//"), "c");
}

// A link inside counts for nothing, whatever it names; a name that is not UTF-8 counts like any.
TEST(RemoteTransfers, TheByteCountIsOfTheFilesInsideAlone) {
    QTemporaryDir folder;
    const QString tree = folder.path() + QStringLiteral("/tree");
    ASSERT_TRUE(write(tree + QStringLiteral("/a"), "12345"));
    ASSERT_TRUE(write(tree + QStringLiteral("/sub/b"), "123"));
    ASSERT_TRUE(write(folder.path() + QStringLiteral("/outside/big"), QByteArray(1000, 'x')));
    const QByteArray bytes = QFile::encodeName(tree);
    // Qt's own removal can't reach the odd name.
    const auto removing = qScopeGuard([&] { Platform::removeTree(bytes); });
    // 0xFF can't occur in UTF-8, so a QString couldn't carry this name; the file has to be made
    // from the raw bytes.
    const int odd = ::open((bytes + "/sub/odd\xff").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(odd, 0);
    EXPECT_EQ(::write(odd, "12", 2), 2);
    ::close(odd);
    // Following the link to the outside folder would add 1000 bytes, and following the one to the
    // parent would lead round in a circle.
    for (const auto& [name, target] : {std::pair{"/to-file", "a"}, {"/to-outside", "../outside"}, {"/sub/up", ".."}})
        ASSERT_EQ(::symlink(target, (bytes + name).constData()), 0) << name;

    // 5 for a, 3 for sub/b and 2 for the odd name.
    EXPECT_EQ(RemoteTransfers::byteCount(tree), 10);
    EXPECT_EQ(RemoteTransfers::byteCount(tree + QStringLiteral("/a")), 5);
}

TEST(RemoteTransfers, DownloadedStreamsAreListedBeforeAnythingIsUnpacked) {
    QTemporaryDir folder;
    write(folder.filePath("item/a.txt"), "a");
    write(folder.filePath("item/sub/b.txt"), "b");
    write(folder.filePath("other"), "o");
    // A link that leads out of the item may be in a stream; what is refused is a member whose name
    // goes through it, such as item/link/b.txt.
    QFile::link("/etc", folder.filePath("item/link"));
    ::link(QFile::encodeName(folder.filePath("item/a.txt")).constData(),
           QFile::encodeName(folder.filePath("item/hard")).constData());
    ::mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0600);
    struct Case {
        const char* name;
        QByteArray stream;
        bool safe;
    };
    // --transform changes names inside the stream only, so the disk needn't hold them. -P keeps
    // tar from stripping a leading / or a ../, without which those two cases would lose their
    // point. item/hard is left out wherever it isn't the subject, since a hard link alone gets a
    // stream refused. A name with 150 x doesn't fit the header's 100 bytes and travels in a record
    // of its own, in GNU's form or in pax's.
    const Case cases[] = {
        {"a folder and its contents", tarOf(folder.path(), {"--exclude=item/hard", "item"}), true},
        {"a file", tarOf(folder.path(), {"--transform=s,^other,item,", "other"}), true},
        {"a link", tarOf(folder.path() + "/item", {"--transform=s,^link,item,", "link"}), true},
        {"a long name", tarOf(folder.path(), {"--transform=s,^other,item/" + QString(150, u'x') + ",", "other"}), true},
        {"another top-level item", tarOf(folder.path(), {"--exclude=item/hard", "item", "other"}), false},
        {"an absolute name", tarOf(folder.path(), {"-P", "--transform=s,^,/,", "item/a.txt"}), false},
        {"a name going up", tarOf(folder.path(), {"-P", "--transform=s,^item/,item/../,", "item/a.txt"}), false},
        {"a name below a link",
         tarOf(folder.path(), {"--exclude=item/hard", "--transform=s,^item/sub,item/link,", "item"}), false},
        {"a hard link", tarOf(folder.path(), {"item"}), false},
        {"a device", tarOf(folder.path(), {"--transform=s,^pipe,item,", "pipe"}), false},
        {"nothing", QByteArray(1024, '\0'), false},
        {"a cut stream", tarOf(folder.path(), {"other"}).left(700), false},
        {"a pax archive", tarOf(folder.path(), {"--format=pax", "--exclude=item/hard", "item"}), true},
        {"a pax long name",
         tarOf(folder.path(), {"--format=pax", "--transform=s,^other,item/" + QString(150, u'x') + ",", "other"}),
         true},
    };
    for (const auto& c : cases) {
        QBuffer stream;
        stream.setData(c.stream);
        stream.open(QIODevice::ReadOnly);
        EXPECT_EQ(TarListing::isSafe(stream, "item"), c.safe) << c.name;
    }
}

TEST(RemoteTransfers, HandMadeStreamsAreListedAsGnuTarReadsThem) {
    const QByteArray hardLink = tarHeader("item/h", '1', 0, "item");
    // A member named below item/l and unpacked after this one would land in /tmp.
    const QByteArray linkInside = tarHeader("item/l", '2', 0, "/tmp");
    const struct {
        const char* name;
        // In the first case the header gives 1024 bytes of data and the pax record before it gives
        // 0. A reader that goes by the header skips the hard link as data, while GNU tar goes by
        // the record and sees a member. In the folder case GNU tar likewise takes the block after
        // the folder for a header, although the folder's size claims it as contents.
        QByteArray stream;
        // Text that GNU tar's own listing has to contain, which proves the stream means what its
        // name says. Left empty, the listing isn't checked.
        QByteArray gnuSees;
    } cases[] = {
        {"a pax size hiding a hard link in the data",
         ended(extended('x', "size", "0") + tarHeader("item", '0', 1024) + hardLink + QByteArray(512, '\0')),
         "item/h link to item"},
        {"a pax path over a long name",
         ended(linkInside + extended('x', "path", "item/l/passwd") + tarHeader("././@LongLink", 'L', 7) +
               padded("item/ok") + tarHeader("item/ok", '0', 0)),
         "item/l/passwd"},
        {"GNU's old header, whose prefix field is no name",
         ended(linkInside + tarHeader("item/l/x", '0', 0, {}, QByteArray("ustar  \0", 8), "item")), "item/l/x\n"},
        {"a folder carrying a hard link as its contents", ended(tarHeader("item/", '5', 512) + hardLink),
         "item/h link to item"},
        {"a global header naming every member",
         ended(extended('g', "path", "item/l/x") + tarHeader("item", '0', 0)),
         {}},
    };
    for (const auto& c : cases) {
        // A stream that isn't made of whole blocks could be refused for its length alone, which
        // would prove nothing about the case.
        EXPECT_EQ(c.stream.size() % 512, 0) << c.name;
        if (!c.gnuSees.isEmpty()) {
            EXPECT_TRUE(gnuListing(c.stream).contains(c.gnuSees)) << c.name << "\n" << gnuListing(c.stream).constData();
        }
        QBuffer stream;
        stream.setData(c.stream);
        stream.open(QIODevice::ReadOnly);
        EXPECT_FALSE(TarListing::isSafe(stream, "item")) << c.name;
    }
}

TEST(RemoteTransfers, UploadsLandUnderFreeNamesWithProgressToTheEnd) {
    Fixture fixture;
    // The macro declares a variable in this scope and leaves the test when no sshd can be started.
    // Until it has run, the fixture's server is null, and connected() would dereference it.
    START_SERVER(fixture);
    auto connection = fixture.connected();
    ASSERT_TRUE(connection);
    QTemporaryDir local;
    write(local.filePath("notes.txt"), QByteArray(300000, 'n'));
    write(local.filePath("build/out/a.o"), "object");
    write(local.filePath("build/.hidden"), "h");
    const QString remote = fixture.server->home();
    const QStringList items{local.filePath("notes.txt"), local.filePath("build")};
    // The contents of notes.txt, "object" and "h"; folders and tar's own headers don't count.
    const qint64 total = 300000 + 6 + 1;
    // The same two items go up three times, so each round must step past the names taken by the
    // rounds before it.
    for (const QStringList& expected : {QStringList{"notes.txt", "build"}, QStringList{"notes copy.txt", "build copy"},
                                        QStringList{"notes copy 2.txt", "build copy 2"}}) {
        Reports reports;
        const auto sent = resultOf(
            RemoteTransfers::uploadFiles(connection.get(), items, RemoteTransfers::intoFolder(remote), reports.sink()));
        ASSERT_TRUE(sent) << sent.error().description().toStdString();
        EXPECT_EQ(*sent, (QStringList{remote + u'/' + expected[0], remote + u'/' + expected[1]}));
        // The last report has to reach the total exactly, although the tar stream that was sent is
        // larger than the files in it.
        EXPECT_EQ(reports.last(), (std::pair<qint64, qint64>{total, total}));
    }
    EXPECT_EQ(contents(remote + "/build copy 2/out/a.o"), "object");
    EXPECT_EQ(contents(remote + "/build copy 2/.hidden"), "h");

    // A folder gone meanwhile; an item too large, refused before any process.
    const auto gone = resultOf(
        RemoteTransfers::uploadFiles(connection.get(), {items[0]}, RemoteTransfers::intoFolder(remote + "/gone"), {}));
    EXPECT_EQ(gone, (std::expected<QStringList, RemoteError>(
                        std::unexpected(RemoteError::install("The folder is no longer on the machine.")))));
    // Grown by resize to one byte over the limit, so that no two gigabytes have to be written.
    QFile sparse(local.filePath("sparse"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(RemoteTransfers::transferLimit + 1));
    sparse.close();
    // An unchanged count of the server's runs shows that the refusal came before anything was
    // started on the host.
    const int before = fixture.server->runs();
    const auto tooLarge = resultOf(
        RemoteTransfers::uploadFiles(connection.get(), {sparse.fileName()}, RemoteTransfers::intoFolder(remote), {}));
    ASSERT_FALSE(tooLarge);
    EXPECT_TRUE(tooLarge.error().description().startsWith("Too large to upload ("));
    EXPECT_EQ(fixture.server->runs(), before);
    // No items give an empty list, not an error.
    EXPECT_EQ(resultOf(RemoteTransfers::uploadFiles(connection.get(), {}, RemoteTransfers::intoFolder(remote), {})),
              QStringList());
}

TEST(RemoteTransfers, ADownloadReplacesItsDestinationOnlyWhenItFinishes) {
    Fixture fixture;
    START_SERVER(fixture);
    auto connection = fixture.connected();
    ASSERT_TRUE(connection);
    const QString remote = fixture.server->home();
    write(remote + "/tree/deep/file", "from the host");
    QFile::link("missing-target", remote + "/dangling");
    QTemporaryDir local;
    const QString destination = local.filePath("tree");
    // Must be gone after the download, which replaces the folder and doesn't merge into it.
    write(destination + "/old", "old");

    Reports reports;
    EXPECT_TRUE(resultOf(RemoteTransfers::download(connection.get(), remote + "/tree", destination, reports.sink())));
    EXPECT_EQ(contents(destination + "/deep/file"), "from the host");
    EXPECT_FALSE(QFileInfo::exists(destination + "/old"));
    EXPECT_GT(reports.last().first, 0);
    EXPECT_TRUE(
        resultOf(RemoteTransfers::download(connection.get(), remote + "/dangling", local.filePath("link"), {})));
    // symLinkTarget resolves the link's relative text against the folder the link is in, hence a
    // path in local. The link has come over as a link, without being followed.
    EXPECT_EQ(QFileInfo(local.filePath("link")).symLinkTarget(), local.filePath("missing-target"));

    // Aims at the folder from the first download, whose contents are checked again further down,
    // after two failures.
    const auto missing = resultOf(RemoteTransfers::download(connection.get(), remote + "/nothing", destination, {}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), "It's no longer on the machine.");
    // A login shell that says more than a MiB before the answer.
    fixture.server->setBanner(QByteArray(2 << 20, 'b'));
    // The banner of 2 << 20 bytes is 2 MiB. The download has to fail without touching the
    // destination.
    const auto chatty = resultOf(connection->download(remote + "/tree", destination, 120s));
    ASSERT_FALSE(chatty);
    EXPECT_EQ(chatty.error().description(), "The download didn't finish.");
    EXPECT_EQ(contents(destination + "/deep/file"), "from the host");
    // Two names and nothing else: neither a partial download nor a folder set aside is left beside
    // the destination.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"link", "tree"}));
}

namespace {

// chattr's immutable mark, which even the superuser's deletes obey; false where it can't be set.
bool setImmutable(const QString& path, bool immutable) {
    // Setting the mark takes privileges and a file system that knows it, so false is an ordinary
    // outcome, on which the test skips.
    const auto run =
        Platform::ProcessRunner::run({"chattr", {immutable ? "+i" : "-i", path}, {}, {}, {}, std::chrono::seconds(30)});
    return run && run->status == 0;
}

}  // namespace

TEST(RemoteTransfers, AReplacedDestinationIsKeptWholeUntilTheNewItemIsInPlace) {
    QTemporaryDir local;
    const QString destination = local.filePath("tree");
    write(destination + "/kept", "old");
    write(destination + "/stuck/file", "old");
    if (!setImmutable(destination + "/stuck/file", true)) GTEST_SKIP() << "chattr can't mark files here";
    // Clears the mark however the test ends, as the temporary folder couldn't be removed
    // otherwise. The file is searched for by name because its folder may have been moved by then.
    // Declared after local, the guard runs before local's own removal.
    const auto unmark = qScopeGuard([&] {
        QDirIterator found(local.path(), {"file"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext()) setImmutable(found.next(), false);
    });
    Fixture fixture;
    START_SERVER(fixture);
    auto connection = fixture.connected();
    ASSERT_TRUE(connection);
    const QString remote = fixture.server->home();
    write(remote + "/tree/new", "from the host");

    // The old folder can't be deleted whole; it is not taken apart either, only moved aside.
    EXPECT_TRUE(resultOf(RemoteTransfers::download(connection.get(), remote + "/tree", destination, {})));
    EXPECT_EQ(contents(destination + "/new"), "from the host");
    // With kept gone and new in place, the old folder was swapped out as one and not mixed with
    // the new, even though its marked file can't have been deleted.
    EXPECT_FALSE(QFileInfo::exists(destination + "/kept"));
}
