/*
 * Checks how an avatar is found for a GitHub project: the remote address is parsed, an owner is
 * picked from the remotes, and the picture is fetched, kept on disk and rendered. AvatarServer
 * lives on the test's own thread and records the path of each request, so the tests can tell an
 * answer from the cache from a download by counting paths. It answers while the event loop runs,
 * which waitFor sees to. Cache ages are simulated by moving file times back, not by waiting.
 */
#include "Projects/tests/ProjectsTesting.h"

#include "Projects/Sidebar/GitHubAvatar.h"
#include "TestSupport/FilesInThePlace.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A small HTTP server: each request gets the next status and body the test set, and is counted.
class AvatarServer {
public:
    // No port is given, so the system picks a free one; base() reads it back after listening has
    // begun.
    AvatarServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in several pieces, so they are collected until the
                    // blank line that ends the headers. The buffer belongs to the server, not to
                    // the socket, which means requests have to come one after another.
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    // The request line reads "GET /Octo.png?size=128 HTTP/1.1"; split at spaces,
                    // its second piece is the path with the query.
                    paths.append(QString::fromUtf8(request_.split(' ').value(1)));
                    request_.clear();
                    const QByteArray reason = status == 200 ? "OK" : "Other";
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes after the written bytes have gone out, so the reply is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }

    // Status and body are read when a request is answered, so a test can change them between two
    // downloads.
    int status = 200;
    QByteArray body;
    QStringList paths;

private:
    QTcpServer server_;
    QByteArray request_;
};

// Moves the modification time back, for example by 23 * 3600 = 82800 seconds for 23 hours. The
// file must exist already with its contents in place, as writing it later would make it new again.
void age(const QString& file, std::chrono::hours hours) {
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    handle.setFileTime(QDateTime::currentDateTime().addSecs(-qint64(hours.count()) * 3600),
                       QFileDevice::FileModificationTime);
}

TEST(GitHubAvatarTest, RemotePatterns) {
    struct Case {
        QString url;
        std::optional<GitHubAvatar::Remote> remote;
    };
    const std::vector<Case> cases = {
        {"git@github.com:Owner/Repo.git", GitHubAvatar::Remote{"Owner", "Repo"}},
        {"https://github.com/owner/repo/", GitHubAvatar::Remote{"owner", "repo"}},
        {"ssh://git@github.com:22/owner/repo.git", GitHubAvatar::Remote{"owner", "repo"}},
        {"https://www.GitHub.com/owner/my.repo", GitHubAvatar::Remote{"owner", "my.repo"}},
        {"  https://github.com/owner/repo.git\n", GitHubAvatar::Remote{"owner", "repo"}},
        {"https://github.com/owner/repo/tree/main", std::nullopt},
        {"https://github.com/-owner/repo", std::nullopt},
        {"github.com/owner/repo", std::nullopt},
        {"https://gitlab.com/owner/repo", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GitHubAvatar::parseRemote(c.url), c.remote) << c.url.toStdString();

    using Table = QHash<QString, QString>;
    // The upstream owner wins here because both remotes name the same repository, "project" and
    // "Project", compared without regard to case. In the next check "tool" and "other" differ, so
    // origin decides.
    EXPECT_EQ(
        GitHubAvatar::owner(Table{{"origin", "git@github.com:me/project"}, {"upstream", "git@github.com:org/Project"}}),
        "org");
    EXPECT_EQ(
        GitHubAvatar::owner(Table{{"origin", "git@github.com:me/tool"}, {"upstream", "git@github.com:org/other"}}),
        "me");
    EXPECT_EQ(GitHubAvatar::owner(Table{{"origin", "/srv/x"}, {"backup", "https://github.com/bk/x"}}), "bk");
    // A hash has no order of its own, so the choice among other remotes must go by name: "a" comes
    // before "b" and gives "ay".
    EXPECT_EQ(GitHubAvatar::owner(Table{{"b", "https://github.com/bee/x"}, {"a", "https://github.com/ay/x"}}), "ay");
    EXPECT_EQ(GitHubAvatar::owner(Table{{"origin", "/srv/x"}}), std::nullopt);

    // Each line is cut at its first space, which is why the second space before the origin address
    // survives in the value. A line without a key and value is skipped, and the later of two
    // entries for one remote wins.
    EXPECT_EQ(GitHubAvatar::remoteTable(
                  "remote.origin.url  git@github.com:me/x\nbroken\nremote.a.url one\nremote.a.url two\n"),
              (Table{{"origin", " git@github.com:me/x"}, {"a", "two"}}));
}

class GitHubAvatarCacheTest : public TemporaryHome {};

TEST_F(GitHubAvatarCacheTest, RemotesOfARealRepository) {
    const QString repo = makeRepository("repo");
    git(repo, {"remote", "add", "origin", "git@github.com:Octo/repo.git"});
    const auto remotes = waitFor(GitHubAvatar::remoteURLs(repo, nullptr));
    EXPECT_EQ(remotes.value("origin"), "git@github.com:Octo/repo.git");
    LocalWorkspaceHost host;
    // Asking through a workspace host must give the same table as asking without one.
    EXPECT_EQ(waitFor(GitHubAvatar::remoteURLs(repo, &host)), remotes);
    EXPECT_TRUE(waitFor(GitHubAvatar::remoteURLs(path("nowhere"), nullptr)).isEmpty());
}

TEST_F(GitHubAvatarCacheTest, DownloadsThroughTheCache) {
    AvatarServer server;
    GitHubAvatar::Downloader downloader(server.base());
    const QString cache = path("github-avatars");
    const QByteArray avatar = pngBytes({40, 20});

    server.body = avatar;
    EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), avatar);
    EXPECT_EQ(server.paths, (QStringList{"/Octo.png?size=128"}));
    // The request keeps the spelling "Octo" while the file name is lower case, so "octo" below
    // finds the same picture.
    EXPECT_EQ(read(cache + "/octo.image"), avatar);
    EXPECT_EQ(waitFor(downloader.cachedAvatar("octo", cache)), avatar) << "fresh: no request";
    EXPECT_EQ(server.paths.size(), 1);

    // Eight days old with the server failing: the stale picture still serves.
    age(cache + "/octo.image", std::chrono::hours(8 * 24));
    server.status = 500;
    EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), avatar);
    // A server error says nothing about whether the account exists, so no marker is left.
    EXPECT_FALSE(QFileInfo::exists(cache + "/octo.missing"));

    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    // The kept picture is still eight days old here, so each call asks the server again, and an
    // unusable reply neither replaces the picture nor leaves a marker.
    for (const Case& c : {Case{"too big", 200, QByteArray(2 * 1024 * 1024, 'x')}, Case{"not an image", 200, "hello"}}) {
        server.status = c.status;
        server.body = c.body;
        EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), avatar) << c.name;
        EXPECT_FALSE(QFileInfo::exists(cache + "/octo.missing")) << c.name;
    }

    // A 404 is a definite answer, unlike the failures above: the old picture is deleted and a
    // marker takes its place.
    server.status = 404;
    server.body.clear();
    EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(cache + "/octo.missing"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/octo.image"));
    const qsizetype asked = server.paths.size();
    age(cache + "/octo.missing", std::chrono::hours(23));
    EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), std::nullopt);
    EXPECT_EQ(server.paths.size(), asked) << "a marker under a day old asks nothing";
    // At 25 hours the marker has run out, so one more request is made; its success also removes
    // the marker.
    age(cache + "/octo.missing", std::chrono::hours(25));
    server.status = 200;
    server.body = avatar;
    EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), avatar);
    EXPECT_EQ(server.paths.size(), asked + 1);
    EXPECT_FALSE(QFileInfo::exists(cache + "/octo.missing"));
}

TEST(GitHubAvatarRenderTest, RendersSquarePictures) {
    std::optional<GitHubAvatar::Result> result;
    GitHubAvatar::runInBackground(pngBytes({400, 200}), "Octo", [&](GitHubAvatar::Result r) { result = r; });
    // The result is delivered through the event loop, so the test has to keep it turning. This one
    // deadline covers both waits in the test.
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!result && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->kind, GitHubAvatar::Result::Kind::found);
    EXPECT_EQ(result->artwork.source, "github.com/Octo");
    // The 400 by 200 picture comes out as a square of 128, the same bytes serving light and dark.
    // The small 30 by 10 one below reports 30, its longer side, and is not enlarged.
    EXPECT_EQ(QImage::fromData(result->artwork.light).size(), QSize(128, 128));
    EXPECT_EQ(result->artwork.light, result->artwork.dark);
    EXPECT_EQ(ProjectArtworkFinder::renderImage(QImage::fromData(pngBytes({30, 10})))->resolution, 30);

    // Cleared so that the second wait cannot end on the first result.
    result.reset();
    GitHubAvatar::runInBackground("not an image", "Octo", [&](GitHubAvatar::Result r) { result = r; });
    while (!result && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, GitHubAvatar::Result::Kind::unavailable);
}

}  // namespace

// A FIFO, a link to one or a file past the download limit in a kept avatar's place reads
// as none kept: the avatar is downloaded again, and nothing waits or fills memory.
TEST_F(GitHubAvatarCacheTest, AKeptAvatarThatIsNoneOfOursIsDownloadedAgain) {
    AvatarServer server;
    GitHubAvatar::Downloader downloader(server.base());
    const QByteArray avatar = pngBytes({40, 20});
    server.body = avatar;
    int folder = 0;
    for (const Testing::FileInThePlace& c : Testing::filesThatAreNoneOfOurs(GitHubAvatar::Downloader::byteLimit)) {
        // Each case gets its own folder, so a picture downloaded in one case cannot answer the
        // next.
        const QString cache = path(QStringLiteral("avatars-%1").arg(++folder));
        ASSERT_TRUE(QDir().mkpath(cache));
        c.make(cache + "/octo.image");
        const qsizetype asked = server.paths.size();
        EXPECT_EQ(waitFor(downloader.cachedAvatar("Octo", cache)), avatar) << c.what;
        // The picture alone would not show where it came from; exactly one more request proves
        // that the planted file was passed over.
        EXPECT_EQ(server.paths.size(), asked + 1) << c.what;
    }
}
