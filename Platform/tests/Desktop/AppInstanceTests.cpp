/*
 * Drives AppInstance over real sockets and lock files in temporary folders: one start listens at a
 * path, and later ones hand it their request and wait for its answer. The sending side runs on a
 * second thread, so the test's own thread stays free while it waits. Helpers forge what earlier
 * starts leave behind, a lock file or a dead socket file, and the tests check who then gets the
 * place. The last test swaps in a clock it moves by hand, to see connections run into their
 * deadline.
 */
#include "Platform/Desktop/AppInstance.h"

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Platform;

namespace {

// A later start's hand-over, from a thread of its own: it waits for the instance's answer.
std::future<bool> sendLater(const QString& path, const AppInstance::Request& request) {
    // Both captures are copies: callers pass temporaries such as {{}, "token"} that are gone
    // before the thread is done. The async policy matters too, since a deferred task would never
    // turn ready under the polling in answered().
    return std::async(std::launch::async, [path, request] { return AppInstance::send(path, request); });
}

bool answered(std::future<bool>& sent) {
    // A wait of zero seconds only looks at the state, so the polling itself does not block. get()
    // then empties the future, which is why callers assign a new one to the same variable for each
    // hand-over.
    EXPECT_TRUE(
        Testing::eventually([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return sent.get();
}

// A lock file as a start on some machine left it: its process id, program and host; with
// no host, one cut short before anything was written, an hour ago.
void leaveLock(const QString& path, qint64 pid, const QString& host) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (host.isEmpty()) {
        // Opening has just created the file with the present time, so its age must be set by hand,
        // and the return leaves it empty.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        return;
    }
    // With 4242 and "another-machine" the file reads "4242", "Tolva", "another-machine", a line
    // each: the process id, program and host that getLockInfo() gives back.
    file.write(QByteArray::number(pid) + "\nTolva\n" + host.toUtf8() + "\n");
}

// A socket file as a start that ended left it: bound, never listened on again.
void leaveSocketFile(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The address starts zeroed, so a name strictly shorter than sun_path keeps a zero byte behind
    // it.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::copy(native.begin(), native.end(), address.sun_path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a Unix socket does not unlink its file: the path still exists, but a connection to
    // it is refused.
    ASSERT_TRUE(QFileInfo(path).exists());
}

// The private runtime folder of the test's user, for the time of a test.
class RuntimeFolder {
public:
    // The old value is read while the members are built, before the body overwrites the variable.
    RuntimeFolder() : previous_(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", folder_.path().toUtf8()); }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous_); }
    // The id is the one the claims below are made with, so the test and claim() mean the same
    // socket and lock.
    QString socketPath() const { return *AppInstance::socketPath(QStringLiteral("org.tolva.Test")); }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

// A process id that runs nowhere: above any the kernel gives out.
constexpr qint64 endedProcess = 0x7ffffff0;

}  // namespace

TEST(AppInstance, OneStartListensAndTakesWhatLaterStartsHandOver) {
    QTemporaryDir folder;
    const QString path = folder.filePath("app.instance");
    // A socket file left by a start that ended does not stop the next.
    {
        QLocalServer stale;
        ASSERT_TRUE(stale.listen(path));
    }
    AppInstance first;
    ASSERT_TRUE(first.listen(path));
    AppInstance second;
    EXPECT_FALSE(second.listen(path)) << "the place is held";
    // The refused start must not have disturbed the one that holds the place.
    EXPECT_TRUE(first.isListening());

    // Requests before the receiver wait for it, in order.
    const AppInstance::Request folderRequest{{QUrl::fromLocalFile(folder.path())}, "token-1"};
    // A start without items or token is still a request and has to arrive like the others.
    const AppInstance::Request nothing{{}, {}};
    auto sent = sendLater(path, folderRequest);
    EXPECT_TRUE(answered(sent));
    sent = sendLater(path, nothing);
    EXPECT_TRUE(answered(sent));
    QList<AppInstance::Request> received;
    // The waiting requests are delivered inside this call: the check that follows does not wait
    // for anything.
    first.setReceiver([&](const AppInstance::Request& request) { received << request; });
    EXPECT_EQ(received, (QList<AppInstance::Request>{folderRequest, nothing}));

    const AppInstance::Request two{{QUrl("tolva-dev://auth?code=abc"), QUrl::fromLocalFile("/tmp/a b")}, {}};
    sent = sendLater(path, two);
    EXPECT_TRUE(answered(sent));
    EXPECT_EQ(received.last(), two);

    // Too long: refused by the sender, and raw bytes past the limit are dropped unread.
    const AppInstance::Request huge{{QUrl("tolva-dev://auth?code=" + QString(AppInstance::maxLength, 'x'))}, {}};
    // This runs on the test's own thread because a refusal by length needs no answer from the
    // instance.
    EXPECT_FALSE(AppInstance::send(path, huge));
    QLocalSocket raw;
    raw.connectToServer(path);
    ASSERT_TRUE(raw.waitForConnected(5000));
    // Writing to the socket directly goes round the check in send(), so here the instance's own
    // limit is tested.
    raw.write(QByteArray(AppInstance::maxLength + 10, 'y'));
    raw.waitForBytesWritten(5000);
    EXPECT_TRUE(Testing::eventually([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    sent = sendLater(path, nothing);
    EXPECT_TRUE(answered(sent));
    // Four are folderRequest, nothing, two and nothing again; neither the huge request nor the raw
    // bytes added one.
    EXPECT_EQ(received.size(), 4);

    EXPECT_FALSE(AppInstance::send(folder.filePath("nobody"), nothing));
}

// A start given more than one connection holds hands it over in parts, every item in order.
TEST(AppInstance, ManyFoldersGoOverInSeveralRequests) {
    QTemporaryDir folder;
    const QString path = folder.filePath("app.instance");
    AppInstance first;
    ASSERT_TRUE(first.listen(path));
    QList<AppInstance::Request> received;
    first.setReceiver([&](const AppInstance::Request& request) { received << request; });
    AppInstance::Request many{{}, "token"};
    // Each name has at least 35 characters, so 1500 of them make over 52,000 even before the
    // folder's own path is counted.
    for (int i = 0; i < 1500; ++i)
        many.items << QUrl::fromLocalFile(
            folder.filePath(QStringLiteral("a folder with a long name, number %1").arg(i)));
    auto sent = sendLater(path, many);
    EXPECT_TRUE(answered(sent));
    // Without a real split the checks below would pass and show nothing about parts.
    ASSERT_GT(received.size(), 1);
    QList<QUrl> items;
    for (const AppInstance::Request& part : received) {
        EXPECT_EQ(part.activationToken, "token");
        items << part.items;
    }
    EXPECT_EQ(items, many.items);
}

TEST(AppInstance, AStartsRequestHoldsItsFoldersAndAddresses) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("project"));
    const QString previous = QDir::currentPath();
    // "project" is a relative argument, so it is found only from inside the folder. The current
    // folder belongs to the whole process and is put back before the checks.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const AppInstance::Request request =
        AppInstance::request({"Tolva", "project", "tolva-dev://auth?code=abc", "no-such-thing", ""});
    QDir::setCurrent(previous);
    // Five arguments give two items: the program's name is passed over, and a name that does not
    // exist and an empty one are left out.
    EXPECT_EQ(request.items,
              (QList<QUrl>{QUrl::fromLocalFile(folder.filePath("project")), QUrl("tolva-dev://auth?code=abc")}));
    EXPECT_TRUE(AppInstance::request({"Tolva"}).items.isEmpty());
}

// A lock keeps its place while its process runs on this host, or while someone answers at the
// socket, whatever host the lock names. Otherwise the new start takes it over, with or without a
// socket file in the way.
TEST(AppInstance, ALockNobodyAnswersForIsTakenOverAndOneWithAHolderIsNot) {
    struct Case {
        const char* name;
        // An empty string is not the same as none: it makes leaveLock() leave the file that was
        // cut short, while none takes a real lock through holder.
        std::optional<QString> host;  // none: held by this process
        qint64 pid;
        bool socketLeft;
        bool listener;
        bool takenOver;
    };
    const QString elsewhere = QStringLiteral("another-machine");
    const Case cases[] = {
        {"another host, nothing left", elsewhere, 4242, false, false, true},
        {"another host, its socket left", elsewhere, 4242, true, false, true},
        {"this host, its process ended", QSysInfo::machineHostName(), endedProcess, true, false, true},
        {"cut short before it was written", QString(), 0, true, false, true},
        {"another host, someone listens here", elsewhere, 4242, false, true, false},
        {"held by a running process here", std::nullopt, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("app.instance");
        // Creating the object does not lock anything yet; in the cases with a forged lock it stays
        // unused.
        QLockFile holder(AppInstance::lockPath(path));
        if (c.host)
            leaveLock(AppInstance::lockPath(path), c.pid, *c.host);
        else
            ASSERT_TRUE(holder.tryLock(0));
        // No case sets both socketLeft and listener, since both would bind the same path.
        if (c.socketLeft) leaveSocketFile(path);
        QLocalServer listener;
        if (c.listener) {
            ASSERT_TRUE(listener.listen(path));
        }
        AppInstance instance;
        EXPECT_EQ(instance.listen(path), c.takenOver);
        if (!c.takenOver) continue;
        auto sent = sendLater(path, {{}, "token"});
        EXPECT_TRUE(answered(sent)) << "the new instance is heard";
        qint64 pid = 0;
        QString host, application;
        // This temporary QLockFile only reads who holds the lock and does not try to take it.
        EXPECT_TRUE(QLockFile(AppInstance::lockPath(path)).getLockInfo(&pid, &host, &application));
        EXPECT_EQ(pid, QCoreApplication::applicationPid()) << "the lock is this start's now";
        EXPECT_FALSE(QFile::exists(AppInstance::lockPath(path) + ".takeover"));
    }
}

TEST(AppInstance, AStartKeptOutNamesTheLockAndOneAfterALockFromElsewhereRuns) {
    RuntimeFolder runtime;
    const QString lock = AppInstance::lockPath(runtime.socketPath());
    const AppInstance::Request request{{}, "token"};
    {
        // The braces end this lock before leaveLock() writes a forged one to the same path.
        QLockFile holder(lock);
        ASSERT_TRUE(holder.tryLock(0));
        const AppInstance::Claim kept =
            AppInstance::claim(QStringLiteral("org.tolva.Test"), request, std::chrono::milliseconds(0));
        // The lock is held but nobody listens, so the start can neither take the place nor hand
        // its request over; it gets the lock's path to name instead.
        EXPECT_FALSE(kept.instance);
        EXPECT_FALSE(kept.handedOver);
        EXPECT_EQ(kept.heldLock, lock);
    }
    leaveLock(lock, 4242, QStringLiteral("another-machine"));
    const AppInstance::Claim claimed = AppInstance::claim(QStringLiteral("org.tolva.Test"), request);
    ASSERT_TRUE(claimed.instance);
    EXPECT_TRUE(claimed.instance->isListening());
}

TEST(AppInstance, SilentAndUnfinishedConnectionsAreBoundedAndTimedOutBesideAnInnocentStart) {
    QTemporaryDir folder;
    const QString path = folder.filePath("app.instance");
    // Deadlines follow this clock, so none can pass while the flood is being built up, however
    // slow the machine.
    Platform::FakeMainExecutor clock;
    AppInstance instance(clock);
    ASSERT_TRUE(instance.listen(path));
    QList<AppInstance::Request> received;
    instance.setReceiver([&](const AppInstance::Request& request) { received << request; });

    // Three times as many as are held: silent ones, then ones that stop short of a request's end.
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (qsizetype i = 0; i < 3 * AppInstance::maxConnections; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        ASSERT_TRUE(socket->waitForConnected(5000));
        // Odd ones send "token" with its line break and maxLength - 100 more bytes, maxLength - 94
        // in all. That stays under the limit, so their length is no reason to drop them.
        if (i % 2) socket->write("token\n" + QByteArray(AppInstance::maxLength - 100, 'x'));
        flood.push_back(std::move(socket));
    }
    const auto stillOpen = [&] {
        return std::ranges::count_if(
            flood, [](const auto& socket) { return socket->state() == QLocalSocket::ConnectedState; });
    };
    // A client learns that it was closed only once its own socket has handled the event, hence the
    // waiting.
    EXPECT_TRUE(Testing::eventually([&] { return stillOpen() <= AppInstance::maxConnections; }))
        << stillOpen() << " held";
    EXPECT_EQ(flood.back()->state(), QLocalSocket::ConnectedState) << "the newest wait for their deadline";

    auto sent = sendLater(path, {{}, "innocent"});
    EXPECT_TRUE(answered(sent)) << "a start beside the flood still hands over";
    // The unfinished requests of the flood must not reach the receiver, not even in part.
    EXPECT_EQ(received, (QList<AppInstance::Request>{{{}, "innocent"}}));
    EXPECT_GT(stillOpen(), 0) << "while the flood is still held";

    // The clock has stood still since the first connection, so one step of the full deadline is
    // enough for every one still held.
    clock.advance(AppInstance::requestDeadline);
    EXPECT_TRUE(Testing::eventually([&] { return stillOpen() == 0; })) << "each had its deadline";
}
