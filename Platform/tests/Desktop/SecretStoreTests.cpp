#include "Platform/Desktop/SecretStore.h"
#include "Platform/tests/SecretServiceBus.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using Platform::SecretStore;
using namespace SecretServiceBus;

namespace {

const QString caseVariable = QStringLiteral("TOLVA_SECRET_STORE_CASE");

}  // namespace

// Run by the tests below in a process of their own, whose session bus is a private one.
TEST(SecretStoreOnTheBus, KeepsOneItemPerService) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "keyring")
        GTEST_SKIP() << "run by SecretStore.KeepsItemsInTheKeyring";
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");
    EXPECT_EQ(store.read(service).status, SecretStore::Status::notFound);
    EXPECT_TRUE(store.save("first secret", service));
    EXPECT_TRUE(store.save("second secret", service));
    const auto read = store.read(service);
    EXPECT_EQ(read.status, SecretStore::Status::found);
    EXPECT_EQ(read.data, "second secret");
    // Another service is another item.
    EXPECT_EQ(store.read(service + ".other").status, SecretStore::Status::notFound);
    store.remove(service);
    EXPECT_EQ(store.read(service).status, SecretStore::Status::notFound);
    store.remove(service);
    EXPECT_TRUE(store.save(QByteArray("\0binary\xff", 8), service));
    EXPECT_EQ(store.read(service).data, QByteArray("\0binary\xff", 8));
}

TEST(SecretStoreOnTheBus, AnswersUnavailableWithoutAService) {
    if (qEnvironmentVariable("TOLVA_SECRET_STORE_CASE") != "none")
        GTEST_SKIP() << "run by SecretStore.KeepsNothingWithoutAService";
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("org.tolva.Tolva.tests.account");
    EXPECT_FALSE(store.save("a secret", service));
    EXPECT_EQ(store.read(service).status, SecretStore::Status::unavailable);
    store.remove(service);
}

TEST(SecretStore, KeepsItemsInTheKeyring) {
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is missing (scripts/setup installs it)";
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    const QProcessEnvironment environment = home.environment(caseVariable, "keyring");
    Keyring keyring(environment);
    ASSERT_TRUE(keyring.isReady()) << keyring.errors().toStdString();

    const ChildRun run = runChild(environment, "SecretStoreOnTheBus.*");
    keyring.stop();
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    // The secrets are in the encrypted keyring only.
    for (const QString& file : filesUnder(home.path())) {
        QFile content(home.folder.filePath(file));
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        EXPECT_FALSE(content.readAll().contains("secret")) << file.toStdString();
    }
}

TEST(SecretStore, KeepsNothingWithoutAService) {
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    const QStringList before = filesUnder(home.path());
    const ChildRun run = runChild(home.environment(caseVariable, "none"), "SecretStoreOnTheBus.*");
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    EXPECT_EQ(filesUnder(home.path()), before);
}

TEST(MemorySecretStore, KeepsOneItemPerService) {
    Platform::MemorySecretStore store;
    EXPECT_EQ(store.read("a").status, SecretStore::Status::notFound);
    EXPECT_TRUE(store.save("1", "a"));
    EXPECT_TRUE(store.save("2", "a"));
    EXPECT_EQ(store.read("a").data, "2");
    EXPECT_EQ(store.read("b").status, SecretStore::Status::notFound);
    store.remove("a");
    store.remove("a");
    EXPECT_EQ(store.read("a").status, SecretStore::Status::notFound);
}
