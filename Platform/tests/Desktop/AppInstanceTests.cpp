#include "Platform/Desktop/AppInstance.h"

#include "TestSupport/Patience.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Platform;

namespace {

// A later start's hand-over, from a thread of its own: it waits for the instance's answer.
std::future<bool> sendLater(const QString& path, const AppInstance::Request& request) {
    return std::async(std::launch::async, [path, request] { return AppInstance::send(path, request); });
}

bool answered(std::future<bool>& sent) {
    EXPECT_TRUE(Testing::eventually([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return sent.get();
}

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
    EXPECT_TRUE(first.isListening());

    // Requests before the receiver wait for it, in order.
    const AppInstance::Request folderRequest{{QUrl::fromLocalFile(folder.path())}, "token-1"};
    const AppInstance::Request nothing{{}, {}};
    auto sent = sendLater(path, folderRequest);
    EXPECT_TRUE(answered(sent));
    sent = sendLater(path, nothing);
    EXPECT_TRUE(answered(sent));
    QList<AppInstance::Request> received;
    first.setReceiver([&](const AppInstance::Request& request) { received << request; });
    EXPECT_EQ(received, (QList<AppInstance::Request>{folderRequest, nothing}));

    const AppInstance::Request two{{QUrl("tolva-dev://auth?code=abc"), QUrl::fromLocalFile("/tmp/a b")}, {}};
    sent = sendLater(path, two);
    EXPECT_TRUE(answered(sent));
    EXPECT_EQ(received.last(), two);

    // Too long: refused by the sender, and raw bytes past the limit are dropped unread.
    const AppInstance::Request huge{{QUrl("tolva-dev://auth?code=" + QString(AppInstance::maxLength, 'x'))}, {}};
    EXPECT_FALSE(AppInstance::send(path, huge));
    QLocalSocket raw;
    raw.connectToServer(path);
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(QByteArray(AppInstance::maxLength + 10, 'y'));
    raw.waitForBytesWritten(5000);
    EXPECT_TRUE(Testing::eventually([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    sent = sendLater(path, nothing);
    EXPECT_TRUE(answered(sent));
    EXPECT_EQ(received.size(), 4);

    EXPECT_FALSE(AppInstance::send(folder.filePath("nobody"), nothing));
}

TEST(AppInstance, AStartsRequestHoldsItsFoldersAndAddresses) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("project"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const AppInstance::Request request =
        AppInstance::request({"Tolva", "project", "tolva-dev://auth?code=abc", "no-such-thing", ""});
    QDir::setCurrent(previous);
    EXPECT_EQ(request.items, (QList<QUrl>{QUrl::fromLocalFile(folder.filePath("project")), QUrl("tolva-dev://auth?code=abc")}));
    EXPECT_TRUE(AppInstance::request({"Tolva"}).items.isEmpty());
}
