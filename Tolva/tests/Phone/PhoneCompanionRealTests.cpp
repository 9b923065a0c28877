// The phone settings and layout on the real daemon of this build: what reaches it is counted
// by a proxy in front of its socket, and edits it stored for phones come back to the model.

#include "Platform/UserDefaults.h"
#include "Projects/ProjectsModel.h"
#include "Projects/tests/ProjectsTesting.h"
#include "Tolva/Phone/ChangeRerun.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/Phone/PhoneLayout.h"
#include "Tolva/tests/Phone/PhoneRealDaemon.h"
#include "TestSupport/RecordingRemoteMachineAccess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Names of the messages to the daemon, as phone.sent() counts them.
const QString settings = QStringLiteral("phone_settings");
const QString layout = QStringLiteral("layout");
const QString iconPut = QStringLiteral("project_icon_put");

// folder must stay declared before defaults: the file's path is built from it, and the folder is
// removed only after defaults is destroyed.
struct Defaults {
    QTemporaryDir folder;
    Platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
};

// Each call makes a new id, so two machines never share an entry. Names under .invalid are
// reserved and never resolve, so no real host can be reached.
RemoteMachine machine(const QString& name) {
    RemoteMachine record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.host = QStringLiteral("host.invalid");
    return record;
}

// Loading finishes later, so this waits for it and the tests can use the sessions at once. A load
// that doesn't finish fails the test but still returns the model.
std::unique_ptr<ProjectsModel> loadedModel(ProjectLibrary library, PhoneRealDaemon& phone) {
    auto model =
        std::make_unique<ProjectsModel>(std::make_shared<InMemoryProjectStore>(std::move(library)),
                                        std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(QDir::homePath()));
    const auto loading = model->load();
    EXPECT_TRUE(phone.wait([&] { return loading.isFinished(); }));
    return model;
}

// Every project named "Icon…" has the same icon.
std::optional<SharedProjectIcon> fakeIcon(const Project& project) {
    if (!project.name.startsWith(u"Icon")) return std::nullopt;
    return SharedProjectIcon{ProjectIconImage(QByteArrayLiteral("\x89PNG one")), std::nullopt};
}

}  // namespace

TEST(PhoneCompanionReal, PhoneSettingsGoOutOncePerChangeUnderEachMachinesOwnName) {
    PhoneRealDaemon phone;
    ASSERT_TRUE(phone.start());
    Defaults stored;
    // The function supplies the host name, which displayName() falls back to when the stored name
    // is blank.
    MobileSettings mobile(stored.defaults, [] { return std::optional(QStringLiteral("studio-host")); });
    RecordingRemoteMachineAccess machines({machine(QStringLiteral("Build Box"))});
    mobile.keepPushing(*phone.terminals, machines, phone.executor);
    // The first push comes from keepPushing() itself, before any change; the counts below start
    // from this 1.
    EXPECT_EQ(phone.sent(settings), 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        int sent;  // in all, after the change
    };
    // What counts is the name shown, not the text stored: "Desk" and "  Desk \n" are the same and
    // stay at 2, while a blank name shows as "studio-host" and makes 4. An added machine leaves
    // the count alone, because its settings are not for this machine's daemon.
    const Step steps[] = {
        {"a name", [&] { mobile.setName(QStringLiteral("Desk")); }, 2},
        {"the same name again", [&] { mobile.setName(QStringLiteral("Desk")); }, 2},
        {"spaces around it: the name shown is the same", [&] { mobile.setName(QStringLiteral("  Desk \n")); }, 2},
        {"two changes before the push runs",
         [&] {
             // Nothing reads the count between these two changes, so one message has to carry
             // both: 2 becomes 3, not 4.
             mobile.setName(QStringLiteral("Desk 2"));
             mobile.setKeepsPhoneSize(true);
         },
         3},
        {"a machine added", [&] { machines.add(machine(QStringLiteral("Second"))); }, 3},
        {"only spaces: the host name", [&] { mobile.setName(QStringLiteral("   ")); }, 4},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(phone.sent(settings), step.sent) << step.what;
    }
    EXPECT_EQ(mobile.displayName(), QStringLiteral("studio-host"));
    // The stored text stays as typed; only displayName() treats it as blank.
    EXPECT_EQ(stored.defaults.value(MobileSettings::nameKey).toString(), QStringLiteral("   "));
    EXPECT_TRUE(stored.defaults.value(MobileSettings::keepsPhoneSizeKey).toBool());
    // Each remote machine's daemon gets its own name, whatever this machine is called.
    for (const RemoteMachine& remote : machines.machines()) {
        // Covers "Second" too, which was added after pushing began. The expected true comes from
        // the setKeepsPhoneSize(true) step.
        const auto stored = phone.terminals->phoneSettings().find(remote.id);
        ASSERT_NE(stored, phone.terminals->phoneSettings().end());
        EXPECT_EQ(stored->second, (TerminalSessions::PhoneSettings{remote.name, true}));
    }
}

TEST(PhoneCompanionReal, ALayoutGoesOutOncePerChangeAndEachIconOnce) {
    PhoneRealDaemon phone;
    ASSERT_TRUE(phone.start());
    QTemporaryDir work;
    const Project first = makeProject(QStringLiteral("Icon App"), work.path());
    const QUuid remoteMachine = QUuid::createUuid();
    // Belongs to another machine, so its layout is kept under remoteMachine and is not sent to the
    // daemon here: one layout message goes out while layouts() holds two.
    const Project remote =
        makeProject(QStringLiteral("Server"), QStringLiteral("/srv/app"), Project::Kind::folder, remoteMachine);
    const Session session = makeSession(first.id, work.path());
    auto projects = loadedModel({{first, remote}, {session}, {}}, phone);
    Platform::FakeMainExecutor& executor = phone.executor;
    ProjectArtworks artworks;
    const auto updating = PhoneLayout::keepUpdating(*projects, *phone.terminals, fakeIcon, artworks, executor);
    EXPECT_EQ(phone.sent(layout), 1);
    // One icon, since fakeIcon() has none for "Server".
    EXPECT_EQ(phone.sent(iconPut), 1);
    EXPECT_EQ(phone.terminals->layouts().size(), 2u) << "this machine and the remote one";

    struct Step {
        const char* what;
        std::function<void()> change;
        int layouts;
        int icons;
    };
    // Both counts are totals since the start. "Icon Two" changes the layout, so that goes from 2
    // to 3, but its icon has the same bytes as the first project's and is not sent again.
    const Step steps[] = {
        {"a rename", [&] { projects->renameSession(session.id, QStringLiteral("build")); }, 2, 1},
        {"the same name again", [&] { projects->renameSession(session.id, QStringLiteral("build")); }, 2, 1},
        {"an announcement with nothing changed", [&] { emit artworks.changed(); }, 2, 1},
        {"a second project with the same icon",
         [&] { projects->addProject(work.path() + QStringLiteral("/.."), QStringLiteral("Icon Two")); }, 3, 1},
        {"a remote project closed: this machine's layout is not sent again", [&] { projects->closeProject(remote.id); },
         3, 1},
    };
    for (const Step& step : steps) {
        step.change();
        // Lets all pending work run before counting; otherwise a message that should not go out
        // could be missed because it had not been sent yet.
        phone.wait([&] { return executor.pendingCount() == 0; });
        EXPECT_EQ(phone.sent(layout), step.layouts) << step.what;
        EXPECT_EQ(phone.sent(iconPut), step.icons) << step.what;
    }
    // A closed project stays in its machine's layout, marked as closed, instead of dropping out of
    // it.
    const auto& remoteLayout = phone.terminals->layouts().at(remoteMachine);
    ASSERT_EQ(remoteLayout.size(), 1u);
    EXPECT_TRUE(remoteLayout.front().isClosed);
}

TEST(PhoneCompanionReal, EditsAPhoneMadeAreAppliedAndReportedDone) {
    const Project project = makeProject(QStringLiteral("App"), QDir::homePath());
    const Session renamed = makeSession(project.id, QDir::homePath());
    const Session closed = makeSession(project.id, QDir::homePath());
    // What the daemon kept of two edits made on a phone while this application was away.
    PhoneRealDaemon phone([&](const QDir& directory) {
        // The ids in the file are those of the two sessions above, so each edit finds its session
        // in the model loaded below.
        QFile edits(directory.filePath(QStringLiteral("edits.json")));
        ASSERT_TRUE(edits.open(QIODevice::WriteOnly));
        edits.write(QStringLiteral(R"([{"id":"E1","session":"%1","change":"rename","name":"from the phone"},)"
                                   R"({"id":"E2","session":"%2","change":"close"}])")
                        .arg(JsonCoding::uuidText(renamed.id), JsonCoding::uuidText(closed.id))
                        .toUtf8());
    });
    auto projects = loadedModel({{project}, {renamed, closed}, {}}, phone);
    Platform::FakeMainExecutor& executor = phone.executor;
    // Set before start(), with the model already loaded, so that the kept edits find both a
    // handler and their sessions when they arrive.
    phone.source.edit = [&](const QUuid& session, const TerminalSessions::SessionEdit& edit,
                            const std::optional<QUuid>&) {
        return PhoneLayout::applySessionEdit(edit, session, projects.get(), executor);
    };
    ASSERT_TRUE(phone.start());
    ASSERT_TRUE(phone.wait([&] { return projects->session(renamed.id)->name == QStringLiteral("from the phone"); }));
    // Nobody carries the close out here: after twenty rounds of 0.1 s the session goes directly.
    ASSERT_TRUE(phone.wait([&] { return projects->closeRequest().has_value(); }));
    EXPECT_TRUE(projects->closeRequest()->isConfirmed);
    // Nineteen steps of 0.1 s make 1.9 s, one step short of the twenty after which the session
    // goes.
    for (int round = 0; round < 19; ++round) {
        executor.advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(projects->session(closed.id)) << "still waiting for the window";
    // The condition moves the fake clock itself: each check adds 0.1 s, so the twentieth round
    // comes without a real wait of two seconds.
    ASSERT_TRUE(phone.wait([&] {
        executor.advance(std::chrono::milliseconds(100));
        return !projects->session(closed.id);
    }));
    // One report for each edit, E1 and E2. They have to reach the daemon before its file is read
    // below.
    EXPECT_TRUE(phone.wait([&] { return phone.sent(QStringLiteral("session_edit_done")) == 2; }));
    QFile edits(QDir(phone.daemon.directory()).filePath(QStringLiteral("edits.json")));
    ASSERT_TRUE(edits.open(QIODevice::ReadOnly));
    EXPECT_EQ(edits.readAll().trimmed(), "[]") << "the daemon forgot both edits";
}
