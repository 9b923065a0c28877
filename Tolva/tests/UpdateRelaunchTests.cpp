// An update of a copied install tree in the running application, with its terminals under a
// user manager's unit: it relaunches into the new build, which has the daemon hand over to
// the new tolvad, and the terminals go on.

#include "Tolva/QuitFlow.h"

#include "FakeUserManager.h"
#include "LiveApp.h"
#include "Platform/SoftwareUpdate.h"
#include "Platform/Process/Termination.h"
#include "TestSupport/Patience.h"
#include "Platform/tests/UpdateFixture.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "Platform/Files/WriteAll.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using terminal_test::waitUntil;

namespace {

const QString buildRoot = QStringLiteral(TOLVA_BUILD_DIR);

// The build's programs without their debug sections (a smaller package, and a tolvad
// that is another build than the one running), beside its resources.
bool copyInstallTree(const QString& to) {
    for (const QString& program : {QStringLiteral("bin/Tolva"), QStringLiteral("libexec/tolva/tolvad"),
                                   QStringLiteral("libexec/tolva/tolva-hook")}) {
        QDir().mkpath(QFileInfo(to + '/' + program).path());
        if (QProcess::execute("strip", {"--strip-debug", "-o", to + '/' + program, buildRoot + '/' + program}) != 0)
            return false;
    }
    QDir().mkpath(to + "/share");
    return QProcess::execute("cp", {"-a", buildRoot + "/share/tolva", to + "/share/"}) == 0;
}

QString sha256(const QString& path) {
    return QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
}

// What a fresh control connection to the daemon reads first: its welcome and its sessions;
// what came within five seconds when the daemon is busy handing over.
QByteArray greeting(const QString& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    QByteArray received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        Platform::writeAll(QByteArray(R"({"role":"control","protocol":1})"
                                      "\n"),
                           fd)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received.count('\n') < 2 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[65536];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) break;
            received.append(buffer, count);
        }
    }
    ::close(fd);
    return received;
}

std::optional<pid_t> processWithCommandLine(const QByteArray& commandLine) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (isNumber && readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)) == commandLine) return pid;
    }
    return std::nullopt;
}

std::optional<pid_t> programRunning(const QString& executable) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (isNumber && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == executable) return pid;
    }
    return std::nullopt;
}

class UpdateRelaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(copyInstallTree(root()));
        writeInfo(root(), "1");
        ASSERT_TRUE(QProcess::execute("cp", {"-a", root(), dir.filePath("release")}) == 0);
        writeInfo(dir.filePath("release"), "2");
        // The new build's tolvad is another file than the one the daemon runs now.
        QFile tolvad(dir.filePath("release/libexec/tolva/tolvad"));
        ASSERT_TRUE(tolvad.open(QIODevice::Append));
        tolvad.write("\n");
        tolvad.close();
        package = packageOf(dir.filePath("release"), dir.filePath("site/tolva-2.tar.gz"));
        ASSERT_FALSE(package.isEmpty());
        QJsonObject item = feedItem("2", "beta", "tolva-2.tar.gz", package, keys);
        ASSERT_TRUE(writeFile(dir.filePath("site/feed.json"), signedFeed({item}, keys)));
        live = std::make_unique<LiveApp>(root());
        manager = std::make_unique<FakeUserManager>(live->root.path());
        Platform::Termination::shared().setHandler(QuitFlow::shouldTerminate);
    }
    void TearDown() override {
        Platform::Termination::shared().setHandler({});
        if (const auto relaunched = programRunning(root() + "/bin/Tolva")) ::kill(*relaunched, SIGKILL);
    }

    QString root() const { return dir.filePath("install/Tolva"); }
    void writeInfo(const QString& tree, const QString& version) {
        QJsonObject info{{"CFBundleIdentifier", "org.tolva.Tolva.update-test"},
                         {"CFBundleDisplayName", "Tolva"},
                         {"CFBundleName", "Tolva"},
                         {"CFBundleShortVersionString", version + ".0"},
                         {"CFBundleVersion", version},
                         {"TolvaEnvironment", "prod"},
                         {"TolvaReleaseChannel", "beta"},
                         {"TolvaUpdateFeed", QUrl::fromLocalFile(dir.filePath("site/feed.json")).toString()},
                         {"TolvaUpdatePublicKey", keys.publicBase64()}};
        QFile::remove(tree + "/share/tolva/Info.json");
        ASSERT_TRUE(writeFile(tree + "/share/tolva/Info.json", QJsonDocument(info).toJson()));
    }

    QTemporaryDir dir;
    UpdateKeys keys;
    QByteArray package;
    std::unique_ptr<LiveApp> live;
    std::unique_ptr<FakeUserManager> manager;
};

}  // namespace

TEST_F(UpdateRelaunch, TheNewBuildTakesOverAndTheTerminalsGoOn) {
    live->start();
    TerminalSession* session = live->terminal();
    ASSERT_TRUE(session);
    // A length of sleep no other test on the machine runs, so its command line finds this
    // terminal's program and no other.
    const QByteArray seconds = QByteArray::number(1000000 + ::getpid());
    LiveApp::type(*session, QStringLiteral("sleep ") + QString::fromLatin1(seconds));
    ASSERT_TRUE(waitUntil([&] { return live->app->terminals().runningPrograms().size() == 1; }));
    const QUuid id = session->id();
    const auto sleep = processWithCommandLine(QByteArrayLiteral("sleep") + '\0' + seconds + '\0');
    ASSERT_TRUE(sleep);
    ASSERT_TRUE(live->app->terminals().canKeepRunningInBackground()) << "the unit runs the daemon";
    const QString socket = live->daemonDirectory() + "daemon.sock";
    const QByteArray before = greeting(socket);
    ASSERT_TRUE(before.contains(sha256(root() + "/libexec/tolva/tolvad").toLatin1())) << before.toStdString();

    Platform::SoftwareUpdater* controller = live->app->updater().controller();
    ASSERT_TRUE(controller);
    live->app->updater().updateNow();
    ASSERT_TRUE(
        Testing::eventually([&] { return controller->stage() == Platform::SoftwareUpdater::Stage::available; }));
    controller->install();
    ASSERT_TRUE(Testing::eventually([&] { return controller->stage() == Platform::SoftwareUpdater::Stage::installed; }))
        << controller->failure().toStdString();
    const QString newDaemon = sha256(root() + "/libexec/tolva/tolvad");
    ASSERT_EQ(newDaemon, sha256(dir.filePath("release/libexec/tolva/tolvad")));

    // The relaunch quits the application as a quit would, keeping the terminals, and starts
    // the new build once the event loop has ended.
    QTimer::singleShot(0, controller, [controller] { controller->relaunch(); });
    QCoreApplication::exec();
    live->stop();
    // The relaunched program starts from scratch on a machine that may be busy.
    constexpr std::chrono::minutes relaunch(2);
    EXPECT_TRUE(waitUntil([&] { return programRunning(root() + "/bin/Tolva").has_value(); }, nullptr, relaunch))
        << "relaunched";

    QByteArray after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = greeting(socket);
            return after.contains(newDaemon.toLatin1());
        },
        nullptr, relaunch))
        << "the daemon handed over to the new tolvad: " << after.toStdString();
    EXPECT_TRUE(after.contains(JsonCoding::uuidText(id).toLatin1())) << after.toStdString();
    EXPECT_EQ(::kill(*sleep, 0), 0) << "the terminal's program goes on";
}
