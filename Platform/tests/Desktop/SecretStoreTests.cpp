/*
 * Tests the secret store against a private session bus, so that the user's own keyring is not
 * touched. The SecretStore tests set up a home folder and a bus, then run the SecretStoreOnTheBus
 * tests in a child process with that environment. A variable tells the child which of the three to
 * carry out, and the other two skip themselves. The in-memory store needs no bus and is tested
 * directly.
 */
#include "Platform/Desktop/SecretStore.h"
#include "Platform/tests/PrivateBus.h"
#include "Platform/tests/SecretServiceBus.h"
#include "TestSupport/Patience.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using Platform::SecretStore;
using namespace SecretServiceBus;

namespace {

// Its values are "keyring", "none" and "silent". In an ordinary run it is unset, and the tests
// meant for the child skip.
const QString caseVariable = QStringLiteral("TOLVA_SECRET_STORE_CASE");

}  // namespace

// Run by the tests below in a process of their own, whose session bus is a private one.
TEST(SecretStoreOnTheBus, KeepsOneItemPerService) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "keyring")
        GTEST_SKIP() << "run by SecretStore.KeepsItemsInTheKeyring";
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");
    EXPECT_EQ(store.read(service).result().status, SecretStore::Status::notFound);
    EXPECT_TRUE(store.save("first secret", service).result());
    // A second save under the same service replaces the first item, as the read below shows.
    EXPECT_TRUE(store.save("second secret", service).result());
    const auto read = store.read(service).result();
    EXPECT_EQ(read.status, SecretStore::Status::found);
    EXPECT_EQ(read.data, "second secret");
    // Another service is another item.
    EXPECT_EQ(store.read(service + ".other").result().status, SecretStore::Status::notFound);
    store.remove(service);
    // The removal is not waited for, so finding nothing here also shows that a read comes after
    // the calls made before it.
    EXPECT_EQ(store.read(service).result().status, SecretStore::Status::notFound);
    // Nothing is left to remove this time, and the save that follows must still work.
    store.remove(service);
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: one zero, six letters and \xff make 8.
    EXPECT_TRUE(store.save(QByteArray("\0binary\xff", 8), service).result());
    EXPECT_EQ(store.read(service).result().data, QByteArray("\0binary\xff", 8));
}

TEST(SecretStoreOnTheBus, AnswersUnavailableWithoutAService) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "none")
        GTEST_SKIP() << "run by SecretStore.KeepsNothingWithoutAService";
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");
    EXPECT_FALSE(store.save("a secret", service).result());
    // This is not notFound: without a service nobody can say whether the item exists.
    EXPECT_EQ(store.read(service).result().status, SecretStore::Status::unavailable);
    store.remove(service);
}

TEST(SecretStoreOnTheBus, NeverHoldsItsCallerAndAsksAServiceThatSaidNothingNoMore) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "silent")
        GTEST_SKIP() << "run by SecretStore.NeverWaitsForAServiceThatDoesNotAnswer";
    const QString name = QStringLiteral("silent secrets");
    auto silent = std::make_unique<SilentService>(
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name),
        QStringLiteral("org.freedesktop.secrets"));
    // The silent service must own the name before the store first asks, or the store would meet a
    // bus without any service.
    ASSERT_TRUE(silent->isRegistered());
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");

    // The call returns at once; the service is asked away from the caller.
    const QFuture<SecretStore::Read> first = store.read(service);
    ASSERT_TRUE(Testing::eventually([&] { return silent->calls > 0; })) << "the service was asked";
    EXPECT_EQ(Testing::resultOf(first).status, SecretStore::Status::unavailable);

    // Until it answers that call, the service is asked nothing more.
    const int asked = silent->calls;
    const QFuture<bool> saved = store.save("a secret", service);
    store.remove(service);
    const QFuture<SecretStore::Read> again = store.read(service);
    EXPECT_FALSE(Testing::resultOf(saved));
    EXPECT_EQ(Testing::resultOf(again).status, SecretStore::Status::unavailable);
    // Compared after both futures have ended, so the save, the removal and the read have had their
    // chance to call.
    EXPECT_EQ(silent->calls, asked);
}

TEST(SecretStore, KeepsItemsInTheKeyring) {
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is missing (scripts/setup installs it)";
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    const QProcessEnvironment environment = home.environment(caseVariable, "keyring");
    // The daemon gets the same environment as the child, so both meet on the private bus.
    Keyring keyring(environment);
    ASSERT_TRUE(keyring.isReady()) << keyring.errors().toStdString();

    const ChildRun run = runChild(environment, "SecretStoreOnTheBus.*");
    // Stopped before the files are read, so that it no longer writes to them during the search.
    keyring.stop();
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    // The secrets are in the encrypted keyring only.
    for (const QString& file : filesUnder(home.path())) {
        QFile content(home.folder.filePath(file));
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        // Both saved texts, "first secret" and "second secret", contain this word, so one search
        // finds either in plain form.
        EXPECT_FALSE(content.readAll().contains("secret")) << file.toStdString();
    }
}

TEST(SecretStore, KeepsNothingWithoutAService) {
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    // Listed once the bus is up, so files that belong to the bus do not count as a change.
    const QStringList before = filesUnder(home.path());
    const ChildRun run = runChild(home.environment(caseVariable, "none"), "SecretStoreOnTheBus.*");
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    // With no service the store must not fall back to writing the secret to a file.
    EXPECT_EQ(filesUnder(home.path()), before);
}

// The same rules as for the keyring: a later save replaces, services stay apart, and a second
// removal does no harm.
TEST(MemorySecretStore, KeepsOneItemPerService) {
    Platform::MemorySecretStore store;
    EXPECT_EQ(store.read("a").result().status, SecretStore::Status::notFound);
    EXPECT_TRUE(store.save("1", "a").result());
    EXPECT_TRUE(store.save("2", "a").result());
    EXPECT_EQ(store.read("a").result().data, "2");
    EXPECT_EQ(store.read("b").result().status, SecretStore::Status::notFound);
    store.remove("a");
    store.remove("a");
    EXPECT_EQ(store.read("a").result().status, SecretStore::Status::notFound);
}

TEST(SecretStore, NeverWaitsForAServiceThatDoesNotAnswer) {
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    // The bus starts without a secret service; the child itself registers the silent one.
    const ChildRun run = runChild(home.environment(caseVariable, "silent"), "SecretStoreOnTheBus.*");
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
}
