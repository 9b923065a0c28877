// The small desktop layers of the account: the computer's name, notifications, the web
// sign-in's wait and its scheme handler.
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/HostName.h"
#include "Platform/Desktop/Notifications.h"
#include "Platform/Desktop/WebSignIn.h"

#include "TestSupport/Patience.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform;

namespace {

// Stands in for hostnamed. The class info gives the D-Bus interface under which Qt exports the
// property, so it must match the name the client asks for.
class FakeHostname final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.hostname1")
    Q_PROPERTY(QString PrettyHostname READ prettyHostname)
public:
    explicit FakeHostname(QString pretty) : pretty_(std::move(pretty)) {}
    QString prettyHostname() const { return pretty_; }

private:
    QString pretty_;
};

// A notification server that remembers what it was asked and answers with the test's clicks.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // What one Notify call carried, less the arguments the tests don't look at.
    struct Shown {
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    QList<uint> closed;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so the unused ones have to stay.
    // A new notification gets the length of the list as its id: the first is 1, the second 2. A
    // replacement keeps its id but is still appended, so after one the next new id skips a number.
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.append({replaces, summary, body, actions});
        return replaces ? replaces : uint(shown.size());
    }
    // Only records the request. NotificationClosed isn't sent in return; a test emits it when it
    // wants one.
    void CloseNotification(uint id) { closed.append(id); }

signals:
    // Emitted by the tests to play the user's clicks and closings; the object's export carries
    // them onto the bus.
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

}  // namespace

TEST(ComputerName, IsThePrettyNameElseTheHostName) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    // No hostnamed on the bus: the host name.
    EXPECT_EQ(computerName(bus.connect("client-none")), QSysInfo::machineHostName());
    // The pretty name is trimmed, so "  Büro  " gives "Büro", and an empty one counts as none and
    // falls back to the host name.
    const struct {
        const char* pretty;
        QString expected;
    } cases[] = {
        {"Ada's Laptop", QStringLiteral("Ada's Laptop")},
        {"  Büro  ", QStringLiteral("Büro")},
        {"", QSysInfo::machineHostName()},
    };
    // Numbers the connections, as QtDBus tells them apart by name: the first round uses hostname-1
    // and hostname-1-client.
    int round = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("hostname-%1").arg(++round);
        QDBusConnection service = bus.connect(name);
        // The name is read with a blocking call: the stand-in answers from a thread of its own.
        QThread thread;
        thread.start();
        FakeHostname hostname{QString::fromUtf8(c.pretty)};
        // Qt runs calls to an exported object in that object's thread, so the property can be read
        // while this thread is blocked in computerName.
        hostname.moveToThread(&thread);
        ASSERT_TRUE(service.registerService("org.freedesktop.hostname1"));
        ASSERT_TRUE(
            service.registerObject("/org/freedesktop/hostname1", &hostname, QDBusConnection::ExportAllProperties));
        EXPECT_EQ(computerName(bus.connect(name + "-client")), c.expected) << c.pretty;
        // Unregistered while the object still exists, and the service name is given up so that the
        // next round's connection can claim it.
        service.unregisterObject("/org/freedesktop/hostname1");
        service.unregisterService("org.freedesktop.hostname1");
        // A QThread must not be destroyed while it runs. Waiting here also means nothing is still
        // using hostname when it goes out of scope.
        thread.quit();
        thread.wait();
    }
}

TEST(ComputerName, IsAskedAwayFromTheCallersThread) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    QDBusConnection service = bus.connect("hostname-here");
    // The stand-in answers on this thread: a blocking call from here would wait out its 2 s and
    // get no answer.
    FakeHostname hostname{QStringLiteral("Ada's Laptop")};
    ASSERT_TRUE(service.registerService("org.freedesktop.hostname1"));
    ASSERT_TRUE(service.registerObject("/org/freedesktop/hostname1", &hostname, QDBusConnection::ExportAllProperties));
    const QFuture<QString> name = computerNameLater(bus.connect("hostname-here-client"));
    ASSERT_TRUE(Testing::eventually([&] { return name.isFinished(); }));
    EXPECT_EQ(name.result(), QStringLiteral("Ada's Laptop"));
}

TEST(Notifications, ShowsPlainTextAndAnswersActionsOfShownOnes) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    QDBusConnection service = bus.connect("server");
    FakeNotificationServer server;
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    // The slots are exported to take the app's calls, the signals so that an emit below reaches
    // the app over the bus.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &server,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    Notifications notifications(bus.connect("app"));
    // Only this category is given an action, as a pair of id and label. "account-device" is used
    // further down without being set up.
    notifications.setCategory("device-approval", {{"deny", "Deny"}});
    QList<std::tuple<QString, QString, QHash<QString, QString>>> responses;
    QObject::connect(&notifications, &Notifications::responded,
                     [&](const QString& category, const QString& action, const QHash<QString, QString>& info) {
                         responses.append({category, action, info});
                     });

    // The outer optional tells whether an answer has come, the inner one holds the failure. An
    // inner nullopt therefore means the notification was shown.
    std::optional<std::optional<QString>> added;
    // The fields are the identifier, the category, the title, the body and the info that is handed
    // back with a response.
    whenFinished(notifications.add({"device-approval.d1",
                                    "device-approval",
                                    "New iPhone wants to connect",
                                    "“<b>Eve</b> & co” signed in",
                                    {{"id", "d1"}}}),
                 &notifications, [&](std::optional<QString> failure) { added = failure; });
    ASSERT_TRUE(Testing::eventually([&] { return added.has_value(); }));
    EXPECT_EQ(*added, std::nullopt);
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, "New iPhone wants to connect");
    // Servers read the body as markup: it arrives escaped.
    EXPECT_EQ(server.shown[0].body, "“&lt;b&gt;Eve&lt;/b&gt; &amp; co” signed in");
    // The list alternates ids and labels. "default", the click on the notification itself, comes
    // first with an empty label, followed by the category's own actions.
    EXPECT_EQ(server.shown[0].actions, (QStringList{"default", "", "deny", "Deny"}));

    // A category without actions still answers clicks.
    whenFinished(notifications.add({"account-device.d2", "account-device", "New device signed in", "Pad", {}}),
                 &notifications, [](std::optional<QString>) {});
    ASSERT_TRUE(Testing::eventually([&] { return server.shown.size() == 2; }));
    EXPECT_EQ(server.shown[1].actions, (QStringList{"default", ""}));

    // 1 and 2 are the ids the server gave out above, in the order of the two calls. The app has to
    // turn them back into category and info.
    emit server.ActionInvoked(1, "deny");
    emit server.ActionInvoked(2, "default");
    emit server.ActionInvoked(77, "default");  // not one of ours
    ASSERT_TRUE(Testing::eventually([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses[0],
              std::make_tuple(QString("device-approval"), QString("deny"), QHash<QString, QString>{{"id", "d1"}}));
    // The second one was added without info, so its response carries an empty hash.
    EXPECT_EQ(responses[1], std::make_tuple(QString("account-device"), QString("default"), QHash<QString, QString>()));

    // The same identifier replaces; withdrawing closes only what is shown.
    whenFinished(notifications.add({"device-approval.d1", "device-approval", "again", "", {}}), &notifications,
                 [](std::optional<QString>) {});
    ASSERT_TRUE(Testing::eventually([&] { return server.shown.size() == 3; }));
    // "device-approval.d1" was shown under id 1, so adding it again passes 1 as the id to replace.
    // The server answers with 1 once more, and that is the id a later withdrawal has to close.
    EXPECT_EQ(server.shown[2].replaces, 1u);
    // The bus keeps each side's messages in order: once a later notification is shown and
    // answered, what was sent before it has arrived.
    int marks = 0;
    // Every mark has a new identifier, so it is a notification of its own and doesn't replace the
    // one before. Gives false if the server's answer doesn't come in time.
    const auto roundTrip = [&] {
        const QFuture<std::optional<QString>> shownMark =
            notifications.add({QStringLiteral("mark.%1").arg(++marks), "mark", "mark", "", {}});
        return Testing::eventually([&] { return shownMark.isFinished(); });
    };
    // The server says that id 2 is gone. The round trip makes sure the app has heard so before it
    // is asked to withdraw it.
    emit server.NotificationClosed(2, 2);
    ASSERT_TRUE(roundTrip());
    // One still shown, one already closed by the server and one never shown: only the first may
    // lead to a CloseNotification.
    notifications.removeDelivered({"device-approval.d1", "account-device.d2", "device-approval.none"});
    // The close request has no answer to wait for here, so a later notification shows that it has
    // arrived.
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(server.closed, QList<uint>{1});
}

TEST(Notifications, ReportsAMissingServer) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    // Nobody owns the notification service's name on this bus, so the call can't be answered by a
    // server.
    Notifications notifications(bus.connect("lonely"));
    std::optional<std::optional<QString>> added;
    whenFinished(notifications.add({"a", "account-device", "t", "b", {}}), &notifications,
                 [&](std::optional<QString> failure) { added = failure; });
    ASSERT_TRUE(Testing::eventually([&] { return added.has_value(); }));
    // The outer optional is known to be set by now; this asks for the failure inside it.
    EXPECT_TRUE(added->has_value());
}

TEST(WebSignIn, TakesOneCallbackOfItsSchemeWhileItWaits) {
    FakeMainExecutor executor;
    QList<QUrl> opened;
    // Stands in for the browser: it notes the address and reports that it was opened.
    WebSignIn signIn(executor, [&](const QUrl& url) {
        opened << url;
        return true;
    });
    // Nothing waits: a callback from anywhere is dropped.
    EXPECT_FALSE(signIn.takeCallback(QUrl("tolva-dev://auth?code=evil")));

    std::optional<WebSignIn::Result> result;
    whenFinished(signIn.authenticate(QUrl("https://example.test/v1/app-sign-in/start"), "tolva-dev"), &signIn,
                 [&](WebSignIn::Result r) { result = r; });
    // Checked without waiting, so the address has to be opened within the authenticate call
    // itself.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.test/v1/app-sign-in/start")});
    // A callback of another scheme is refused and doesn't end the wait, as the next line still
    // succeeds.
    EXPECT_FALSE(signIn.takeCallback(QUrl("tolva://auth?code=other-scheme")));
    // Schemes are compared without regard to case, so this one matches "tolva-dev".
    EXPECT_TRUE(signIn.takeCallback(QUrl("TOLVA-DEV://auth?code=abc")));
    // The first callback ended the wait, so a second is refused even though the result hasn't been
    // handed to the handler yet.
    EXPECT_FALSE(signIn.takeCallback(QUrl("tolva-dev://auth?code=second")));
    ASSERT_TRUE(Testing::eventually([&] { return result.has_value(); }));
    EXPECT_EQ(*result, WebSignIn::Result(QUrl("TOLVA-DEV://auth?code=abc")));
}

TEST(WebSignIn, EndsCancelledUnopenedOrAfterTenMinutes) {
    FakeMainExecutor executor;
    // Captured by reference, so setting it later changes what the same signIn's opener reports.
    bool opens = false;
    WebSignIn signIn(executor, [&](const QUrl&) { return opens; });
    // Starts a sign-in, runs during while it waits and gives how it ended. If no result comes, the
    // optional stays empty and compares unequal to every expected Result.
    const auto run = [&](auto&& during) {
        std::optional<WebSignIn::Result> result;
        whenFinished(signIn.authenticate(QUrl("https://example.test/start"), "tolva"), &signIn,
                     [&](WebSignIn::Result r) { result = r; });
        during();
        Testing::eventually([&] { return result.has_value(); });
        return result;
    };
    // The opener reports failure, and that alone ends the sign-in: during does nothing here.
    EXPECT_EQ(run([] {}), WebSignIn::Result(std::unexpected(WebSignIn::Failure::notOpened)));
    opens = true;
    EXPECT_EQ(run([&] { signIn.cancel(); }), WebSignIn::Result(std::unexpected(WebSignIn::Failure::cancelled)));
    EXPECT_EQ(run([&] {
                  // Tests both sides of the limit on the fake clock: one second short of it the
                  // sign-in still waits, and the last second ends it.
                  executor.advance(WebSignIn::timeout - std::chrono::seconds(1));
                  EXPECT_TRUE(signIn.isWaiting());
                  executor.advance(std::chrono::seconds(1));
              }),
              WebSignIn::Result(std::unexpected(WebSignIn::Failure::timedOut)));
    EXPECT_FALSE(signIn.isWaiting());
    // The scheme is the right one, but the wait timed out, so the callback is dropped.
    EXPECT_FALSE(signIn.takeCallback(QUrl("tolva://auth?code=late")));
}

TEST(SchemeHandler, WritesTheEntryAndKeepsTheOtherHandlers) {
    QTemporaryDir home;
    const QByteArray data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    // The list has to exist before the registration. The data folder is not made here, so
    // registerSchemeHandler must create it along with applications.
    QDir().mkpath(home.path() + "/config");
    QFile list(home.path() + "/config/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // An association in another section, an old handler for our scheme and a handler for another
    // scheme after it: a rewrite that dropped or reordered lines would show.
    list.write("[Added Associations]\ntext/plain=vim.desktop;\n[Default Applications]\n"
               "x-scheme-handler/tolva-dev=old.desktop\nx-scheme-handler/https=firefox.desktop\n");
    list.close();

    // Registering a second time must not add a second line for the scheme.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(registerSchemeHandler("org.tolva.Tolva.dev", "Tolva Dev", "tolva-dev", "/opt/my $apps/bin/Tolva"));
    QFile entry(home.path() + "/data/applications/org.tolva.Tolva.dev.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The quotes hold the path with its space together. In a quoted Exec argument $ needs a
    // backslash, and that backslash is itself escaped in the entry's string, so the file holds two
    // of them before $apps. The URL takes the place of %u.
    EXPECT_TRUE(text.contains("Exec=\"/opt/my \\\\$apps/bin/Tolva\" %u\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/tolva-dev;\n"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Only the handler of tolva-dev has changed, in its old place; the other lines are as they
    // were.
    EXPECT_EQ(list.readAll(), "[Added Associations]\ntext/plain=vim.desktop;\n[Default Applications]\n"
                              "x-scheme-handler/tolva-dev=org.tolva.Tolva.dev.desktop\n"
                              "x-scheme-handler/https=firefox.desktop\n");
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_CONFIG_HOME", config);
}

namespace {

// The XDG variables and the home folder as a test sets them, put back afterwards.
struct DesktopHome {
    QTemporaryDir home;
    // Member initialisers run before the constructor's body, so these hold the values from before
    // the test's own are set.
    QByteArray saved[3] = {qgetenv("HOME"), qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME")};
    DesktopHome(const QByteArray& data, const QByteArray& config) {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", data);
        qputenv("XDG_CONFIG_HOME", config);
    }
    ~DesktopHome() {
        qputenv("HOME", saved[0]);
        qputenv("XDG_DATA_HOME", saved[1]);
        qputenv("XDG_CONFIG_HOME", saved[2]);
    }
    QString path(const char* relative) const { return home.path() + '/' + relative; }
};

// A file replaced by renaming a new one over it gets another inode, so an equal number before and
// after tells that it was left alone. Follows links, and gives 0 if the file can't be read with
// stat.
ino_t inodeOf(const QString& path) {
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// A dotfiles link stays a link, and a list that already names us is not written again.
TEST(SchemeHandler, KeepsALinkedListALinkAndLeavesAnUnchangedOneAlone) {
    QTemporaryDir elsewhere;
    DesktopHome h((elsewhere.path() + "/data").toUtf8(), (elsewhere.path() + "/config").toUtf8());
    // kept is the real file in the dotfiles folder, list the link to it in the config folder where
    // the registration looks.
    const QString kept = h.path("dotfiles/mimeapps.list"), list = elsewhere.path() + "/config/mimeapps.list";
    QDir().mkpath(h.path("dotfiles"));
    QDir().mkpath(elsewhere.path() + "/config");
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Our scheme has no line yet, so this covers adding one, where the test above covers replacing
    // one.
    file.write("[Default Applications]\nx-scheme-handler/https=firefox.desktop\n");
    file.close();
    ASSERT_TRUE(QFile::link(kept, list));

    ASSERT_TRUE(registerSchemeHandler("org.tolva.Tolva.dev", "Tolva Dev", "tolva-dev", "/opt/Tolva"));
    const QString entry = elsewhere.path() + "/data/applications/org.tolva.Tolva.dev.desktop";
    // Taken after the first registration, which has to write both files; the second has the same
    // arguments and so nothing to change.
    const ino_t listInode = inodeOf(kept), entryInode = inodeOf(entry);
    ASSERT_TRUE(registerSchemeHandler("org.tolva.Tolva.dev", "Tolva Dev", "tolva-dev", "/opt/Tolva"));
    EXPECT_TRUE(QFileInfo(list).isSymLink());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[Default Applications]\nx-scheme-handler/https=firefox.desktop\n"
                              "x-scheme-handler/tolva-dev=org.tolva.Tolva.dev.desktop\n");
    EXPECT_EQ(inodeOf(kept), listInode);
    EXPECT_EQ(inodeOf(entry), entryInode);
}

// Relative XDG folders are ignored: nothing lands in the folder Tolva was started from.
TEST(SchemeHandler, IgnoresRelativeXdgFolders) {
    // Both folders are relative, so the defaults under HOME, .local/share and .config, have to be
    // used instead.
    DesktopHome h("data", "config");
    QTemporaryDir started;
    const QString before = QDir::currentPath();
    // An empty folder becomes the current one, so that anything written to a relative path would
    // show up in it.
    ASSERT_TRUE(QDir::setCurrent(started.path()));
    const auto registered = registerSchemeHandler("org.tolva.Tolva.dev", "Tolva Dev", "tolva-dev", "/opt/Tolva");
    // Put back before the assertion: a failing ASSERT leaves the test at once, and later tests
    // would start in a folder that has been removed.
    QDir::setCurrent(before);
    ASSERT_TRUE(registered);
    // Hidden entries count too, so a stray dot folder would also fail this.
    EXPECT_TRUE(QDir(started.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QFileInfo::exists(h.path(".local/share/applications/org.tolva.Tolva.dev.desktop")));
    EXPECT_TRUE(QFileInfo::exists(h.path(".config/mimeapps.list")));
}

#include "DesktopServicesTests.moc"
