/*
 * Runs the load-or-create step of the linked identity against gnome-keyring-daemon on a private
 * session bus. One start of the application is one child process: start() runs the
 * LinkedIdentityOnTheBus test with the case variable set, and the child prints a line that start()
 * parses into a Start. The outer tests compare such answers while the keyring is present, gone,
 * back again or locked. The starts of one test share its Home, so a later start can find what an
 * earlier one stored. A key has to be made first, before the keyring is taken away or locked.
 */
#include "Remote/LinkedIdentity.h"

#include "Platform/tests/SecretServiceBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>

using namespace SecretServiceBus;

namespace {

// The child test reads this variable by its literal name, so the two texts must agree. Without the
// value "start" the child skips itself, and a plain run of the whole test program leaves the
// user's own secret store alone.
const QString caseVariable = QStringLiteral("TOLVA_LINKED_IDENTITY_CASE");
const QString service = QStringLiteral("org.tolva.Tolva.tests.linked-identity");

QString statusName(Platform::SecretStore::Status status) {
    switch (status) {
    case Platform::SecretStore::Status::found: return QStringLiteral("found");
    case Platform::SecretStore::Status::notFound: return QStringLiteral("notFound");
    case Platform::SecretStore::Status::unavailable: return QStringLiteral("unavailable");
    }
    // A value outside the three cases gives an empty text. The pattern in start() needs at least
    // one character per field, so the parent would then report a failure.
    return {};
}

// What one start of the application did with its key, as the child reported it.
struct Start {
    QString before;  // the store's answer before the start
    QString key;     // the key's bytes in hex, or "none"
    QString after;   // the stored item in hex, or the store's answer
};

// Runs the child to its end and takes its answers from the output. Hex digits and status names are
// all word characters, so \w+ takes in a field whole. If the child fails or prints no such line,
// the checks here record it and the fields come back empty.
Start start(const Home& home) {
    const ChildRun run = runChild(home.environment(caseVariable, QStringLiteral("start")), "LinkedIdentityOnTheBus.*");
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    const auto match = QRegularExpression(QStringLiteral("before=(\\w+) key=(\\w+) after=(\\w+)")).match(run.output);
    EXPECT_TRUE(match.hasMatch()) << run.output.toStdString();
    return {match.captured(1), match.captured(2), match.captured(3)};
}

}  // namespace

// One start of the application: run by the test below in a process whose session bus is a
// private one.
TEST(LinkedIdentityOnTheBus, LoadsOrMakesTheKey) {
    if (qEnvironmentVariable("TOLVA_LINKED_IDENTITY_CASE") != "start")
        GTEST_SKIP() << "run by LinkedIdentity.KeepsItsKeyInTheKeyringThroughAnUnavailableStart";
    Platform::SecretStore& store = Platform::SecretStore::system();
    // Asked before loadOrCreate, which may itself store a key; afterwards a first start would look
    // like a later one. result() waits for the future, so the three steps run strictly in turn.
    const QString before = statusName(store.read(service).result().status);
    const auto key = LinkedIdentity::loadOrCreate(store, service).result();
    // Read from the store again instead of reusing the returned key, so the report shows what was
    // really kept.
    const auto stored = store.read(service).result();
    const QString after = stored.status == Platform::SecretStore::Status::found
                              ? QString::fromLatin1(stored.data.toHex())
                              : statusName(stored.status);
    const QString made =
        key ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key->data()), 32).toHex()) : "none";
    // The field names and their order must match the pattern in start().
    std::printf("before=%s key=%s after=%s\n", qPrintable(before), qPrintable(made), qPrintable(after));
    // Output that does not go to a terminal is buffered in blocks, so the line is pushed out here.
    std::fflush(stdout);
}

TEST(LinkedIdentity, KeepsItsKeyInTheKeyringThroughAnUnavailableStart) {
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is missing (scripts/setup installs it)";
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    const QProcessEnvironment environment = home.environment(caseVariable, QStringLiteral("start"));
    // Held by pointer so that the test can end the daemon and later start another over the same
    // home.
    auto keyring = std::make_unique<Keyring>(environment);
    ASSERT_TRUE(keyring->isReady()) << keyring->errors().toStdString();

    const Start first = start(home);
    EXPECT_EQ(first.before, "notFound");
    // A key of 32 bytes is 64 hex digits, while "none" has 4 characters. The test stops here
    // without a key, because the later comparisons would say nothing.
    ASSERT_EQ(first.key.size(), 64) << "a new 32-byte key";
    EXPECT_EQ(first.after, first.key) << "and stored";
    const Start second = start(home);
    EXPECT_EQ(second.before, "found");
    EXPECT_EQ(second.key, first.key) << "the next start reads the same key";

    // The keyring is away: no key, and nothing written in its place.
    keyring.reset();
    // Listed after the daemon has ended, so that whatever its own exit changed is not blamed on
    // the next start.
    const QStringList files = filesUnder(home.path());
    const Start away = start(home);
    EXPECT_EQ(away.before, "unavailable");
    EXPECT_EQ(away.key, "none");
    EXPECT_EQ(filesUnder(home.path()), files);

    // Back: the item was kept.
    keyring = std::make_unique<Keyring>(environment);
    ASSERT_TRUE(keyring->isReady()) << keyring->errors().toStdString();
    const Start back = start(home);
    EXPECT_EQ(back.before, "found");
    EXPECT_EQ(back.key, first.key);

    // Only in the encrypted keyring: no file holds the key's bytes.
    const QByteArray key = QByteArray::fromHex(first.key.toLatin1());
    for (const QString& file : filesUnder(home.path())) {
        QFile content(home.folder.filePath(file));
        // A file that can't be opened ends the test instead of passing unread.
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        const QByteArray bytes = content.readAll();
        // The raw bytes and the two usual text forms are looked for, the hex one in lower case as
        // toHex writes it.
        for (const QByteArray& form : {key, key.toHex(), key.toBase64()})
            EXPECT_FALSE(bytes.contains(form)) << file.toStdString();
    }
}

namespace {

// Locks the keyring's default collection, as the desktop does on a timer or at a screen lock.
bool lockDefaultCollection(const QString& bus) {
    const QString name = QStringLiteral("keyring-locker");
    bool locked = false;
    {
        // A connection of its own to the given address, since this process's session bus is not
        // the private one. The block ends this object before disconnectFromBus, because Qt keeps a
        // connection open while an object still refers to it.
        QDBusConnection connection = QDBusConnection::connectToBus(bus, name);
        const auto call = [&](const QString& method, const QVariant& argument) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service"), method);
            message << argument;
            // Waits at most 20000 ms, or 20 s. A timeout comes back as an error message, which the
            // checks on the message type take as a failure.
            return connection.call(message, QDBus::Block, 20000);
        };
        const QDBusMessage alias = call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
        if (alias.type() == QDBusMessage::ReplyMessage && !alias.arguments().isEmpty()) {
            const auto collection = qdbus_cast<QDBusObjectPath>(alias.arguments().constFirst());
            // Lock takes a list of paths, hence the list of one. Just the type of the reply is
            // looked at; whether the lock took hold shows in the next start, which must answer
            // "unavailable".
            locked = call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{collection})).type() ==
                     QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return locked;
}

}  // namespace

// A locked keyring must not pass for an empty one: "notFound" would lead loadOrCreate to make a
// second key beside the one that is merely hidden.
TEST(LinkedIdentity, ALockedKeyringIsUnavailableAndNoNewKeyIsMade) {
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is missing (scripts/setup installs it)";
    Home home;
    ASSERT_FALSE(home.bus.address().isEmpty());
    Keyring keyring(home.environment(caseVariable, QStringLiteral("start")));
    ASSERT_TRUE(keyring.isReady()) << keyring.errors().toStdString();
    const Start first = start(home);
    ASSERT_EQ(first.key.size(), 64);

    ASSERT_TRUE(lockDefaultCollection(home.bus.address()));
    const QStringList files = filesUnder(home.path());
    // Joins the contents of the files listed after the lock, in the order of that list, so two
    // calls give equal bytes as long as no file changed. A file that can't be opened adds nothing.
    const auto stored = [&] {
        QByteArray all;
        for (const QString& file : files) {
            QFile content(home.folder.filePath(file));
            if (content.open(QIODevice::ReadOnly)) all += content.readAll();
        }
        return all;
    };
    const QByteArray before = stored();
    const Start locked = start(home);
    EXPECT_EQ(locked.before, "unavailable");
    EXPECT_EQ(locked.key, "none");
    EXPECT_EQ(filesUnder(home.path()), files);
    EXPECT_EQ(stored(), before) << "nothing written in the key's place";
}
