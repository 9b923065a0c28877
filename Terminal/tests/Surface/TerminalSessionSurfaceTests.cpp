// Terminals of the registry with real surfaces: daemon terminals run a stand-in for the
// attach client under scripted daemons on the fake clock, in-process terminals the real
// login shell.

#include "Terminal/tests/ScriptedRegistry.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"
#include "Terminal/tests/ScriptedTerminalSource.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace terminal_test;
using protocol::ControlRequest;
using State = TerminalSession::State;

namespace {

const QUuid machineA = QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
const QUuid machineB = QUuid::fromString(QStringLiteral("A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8"));

// Stands in for the daemon's attach client: shows its arguments, folder and startup command one
// to a line, then keeps what is typed in a file named after its session.
class FakeAttach {
public:
    // Writes the script, closes it and then makes it executable. Closing comes first because the
    // contents have to be on disk, and Linux refuses to run a file that is still open for writing.
    FakeAttach() {
        QFile script(program());
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The fifth argument is the session's id and names the file beside the script that
        // collects the input. Raw mode without echo keeps the typed bytes unchanged and off the
        // screen. The STARTUP line is the last thing printed, so tests wait for it to know that
        // the client has come this far.
        script.write("#!/bin/sh\n"
                     "for a in \"$@\"; do printf '[%s]\\r\\n' \"$a\"; done\n"
                     "printf 'CWD [%s]\\r\\nSTARTUP [%s]\\r\\n' \"$(pwd)\" \"$TOLVA_STARTUP_COMMAND\"\n"
                     "stty raw -echo\n"
                     "exec cat > \"$(dirname \"$0\")/$5\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString program() const { return QDir(folder.path()).filePath(QStringLiteral("fake-attach")); }
    // The name has to match the script's fifth argument, an upper-case id without braces. A file
    // that doesn't exist yet reads as empty, so an empty result means that nothing has arrived so
    // far.
    QByteArray typed(const QUuid& session) const {
        QFile file(QDir(folder.path()).filePath(session.toString(QUuid::WithoutBraces).toUpper()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder = shortTemporaryDirectory();
};

// Gives an empty string for a terminal without a view or surface, such as one that waits for its
// machine or was released, so tests can poll it in any state.
QString screen(const TerminalSession& terminal) {
    const auto* view = terminal.view();
    return view && view->surface() ? view->surface()->screenText() : QString();
}

bool screenHas(const TerminalSession& terminal, const QString& text, Platform::FakeMainExecutor& executor) {
    return waitUntil([&] { return screen(terminal).contains(text); }, &executor);
}

// A shown window that terminals are put into, and taken out of.
class Window {
public:
    Window() {
        widget.resize(800, 480);
        // Given the widget as its parent, the layout installs itself there and is owned by it;
        // show relies on finding it.
        new QVBoxLayout(&widget);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    void show(TerminalSession& terminal) {
        widget.layout()->addWidget(terminal.view());
        terminal.view()->show();
    }
    // Without a parent the view becomes a hidden top-level widget and no longer belongs to the
    // window, so the window's end doesn't take it along.
    void hide(TerminalSession& terminal) { terminal.view()->setParent(nullptr); }

    QWidget widget;
};

// A daemon of this machine played by the test, whose terminals run the stand-in attach client.
class Registry : public ::testing::Test {
protected:
    std::shared_ptr<TerminalSession> open(const QUuid& id, const QString& folder = QDir::tempPath()) {
        // The added slash marks the path as a folder. It is why tests that open "/srv/a" expect
        // "/srv/a/" as the working directory.
        return registry.openSession(id, QUrl::fromLocalFile(folder + u'/'));
    }

    // The order of these members matters: the machine and the registry are built with the executor
    // and the attach script's path, and being declared later they are destroyed before them.
    Platform::FakeMainExecutor executor;
    FakeAttach attach;
    ScriptedMachine local{executor, false, attach.program()};
    // Tests replace its functions after the registry was built, so the registry has to ask this
    // very object each time it needs something.
    ScriptedTerminalSource source;
    TerminalSessions registry{local.handle, executor, source};
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid(), third = QUuid::createUuid(),
                fourth = QUuid::createUuid(), fifth = QUuid::createUuid();
};

TEST_F(Registry, OpeningASessionTwiceGivesOneTerminalThatHandsItsStartupCommandToTheDaemon) {
    std::vector<QUuid> used;
    // The space and quotes in the command show that it reaches the client unchanged through the
    // environment instead of being split or unquoted on the way.
    source.startup = [](const QUuid&) { return std::optional<QString>(QStringLiteral("claude --resume 'x y'")); };
    QObject::connect(&registry, &TerminalSessions::onStartupCommand, [&](const QUuid& id) { used.push_back(id); });
    source.variables = [](const QUuid& id) {
        return TerminalSession::Environment{{QStringLiteral("TOLVA_SESSION_ID"), id.toString()}};
    };
    local.connect(R"("upgrade")");
    QTemporaryDir project;
    const auto terminal = open(first, project.path());
    // The other folder is ignored, because the session already has a terminal; the CWD line below
    // still has to name the project's.
    const auto again = open(first, QStringLiteral("/elsewhere"));
    EXPECT_EQ(terminal, again);
    EXPECT_EQ(registry.sessions().size(), 1);
    ASSERT_TRUE(terminal->view());
    EXPECT_EQ(terminal->state(), State::running);
    EXPECT_EQ(terminal->startupCommand(), std::nullopt);  // only the attach client has it now
    for (const QString& line :
         {QStringLiteral("[attach]"), QStringLiteral("[--session]"),
          QStringLiteral("[%1]").arg(first.toString(QUuid::WithoutBraces).toUpper()),
          QStringLiteral("CWD [%1]").arg(project.path()), QStringLiteral("STARTUP [claude --resume 'x y']")})
        EXPECT_TRUE(screenHas(*terminal, line, executor)) << line.toStdString() << "\n"
                                                          << screen(*terminal).toStdString();
    // The marker for another machine must be missing, as this daemon is local.
    EXPECT_FALSE(screen(*terminal).contains(QStringLiteral("[--remote]")));

    // Used only when the daemon says so; never typed by the application.
    executor.advance(std::chrono::seconds(6));
    // Six seconds is past the five after which a terminal inside the application types its command
    // itself. Here that fallback must not happen, and the command doesn't count as used yet.
    EXPECT_TRUE(used.empty());
    // The daemon's word that the session was created with its startup command is what makes the
    // registry report the command as used.
    local.play(registry, {R"({"type":"created","session":")" + uuid(first) + R"(","startup":true})"});
    EXPECT_EQ(used, std::vector<QUuid>{first});
    // The client received the command through its environment, so nothing may have come in as
    // typed text.
    EXPECT_TRUE(attach.typed(first).isEmpty());
}

TEST_F(Registry, ARemoteTerminalWaitsForItsMachinesDaemonAndAttachesWithItsFolderThere) {
    ScriptedMachine remote(executor, true, attach.program());
    // Each session gets its own machine, so that linking up one machine can be seen to leave the
    // other's terminal waiting.
    source.machine = [&](const QUuid& id) { return id == first ? machineA : machineB; };
    std::vector<QUuid> opened;
    QObject::connect(&registry, &TerminalSessions::onRemoteSessionOpen,
                     [&](const QUuid& machine) { opened.push_back(machine); });
    const auto there = open(first, QStringLiteral("/srv/remote app"));
    const auto elsewhere = open(second, QStringLiteral("/srv/other"));
    // Opening a terminal announces its machine even though there is no daemon for it yet, one
    // signal for each terminal in the order of opening.
    EXPECT_EQ(opened, (std::vector<QUuid>{machineA, machineB}));
    for (const auto* terminal : {there.get(), elsewhere.get()}) {
        EXPECT_EQ(terminal->state(), State::waitingForMachine);
        EXPECT_EQ(terminal->view(), nullptr);
        EXPECT_TRUE(terminal->isRemote());
    }

    registry.setRemoteDaemon(remote.handle, machineA);
    EXPECT_EQ(there->state(), State::running);
    EXPECT_EQ(there->daemon(), remote.handle);
    // The folder exists on the other machine, so it is handed over as an argument after --cwd, in
    // exactly this order. The client itself runs here and starts in the home folder.
    for (const QString& line : {QStringLiteral("[--remote]\n[--cwd]\n[/srv/remote app]\n"),
                                QStringLiteral("[--remote]"), QStringLiteral("CWD [%1]").arg(QDir::homePath())})
        EXPECT_TRUE(screenHas(*there, line, executor)) << screen(*there).toStdString();
    EXPECT_EQ(elsewhere->state(), State::waitingForMachine);
    EXPECT_EQ(elsewhere->daemon(), nullptr);
}

TEST_F(Registry, StartNewShellStartsWithTheStartupCommandTheSourceGivesThen) {
    std::optional<QString> command;
    // Captured by reference, so the answer changes once the test sets command. A terminal that
    // kept the first answer would start again with an empty one.
    source.startup = [&](const QUuid&) { return command; };
    local.connect(R"("upgrade")");
    const auto terminal = open(first);
    // Waits until the first client has printed its empty command, so that the text awaited after
    // the restart can only come from the second.
    ASSERT_TRUE(screenHas(*terminal, QStringLiteral("STARTUP []"), executor)) << screen(*terminal).toStdString();
    command = QStringLiteral("claude --resume r1");
    terminal->restart();
    EXPECT_TRUE(screenHas(*terminal, QStringLiteral("STARTUP [claude --resume r1]"), executor))
        << screen(*terminal).toStdString();
}

TEST_F(Registry, CtrlVInARemoteTerminalHandsPastedFilesOnWhileTheSourceSaysItsAgentRuns) {
    ScriptedMachine remote(executor, true, attach.program());
    source.machine = [](const QUuid&) { return machineA; };
    bool agentRuns = true;
    // Read again at each key press, which lets the test end the agent between two presses without
    // touching the terminal.
    source.running = [&](const QUuid& id) { return id == first && agentRuns; };
    registry.setRemoteDaemon(remote.handle, machineA);
    const auto terminal = open(first);
    ASSERT_TRUE(screenHas(*terminal, QStringLiteral("[--remote]"), executor)) << screen(*terminal).toStdString();
    Window window;
    window.show(*terminal);
    QList<QUrl> handed;
    QObject::connect(&registry, &TerminalSessions::onRemoteFileDrop,
                     [&](const QUuid&, const QList<QUrl>& files) { handed += files; });
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    // The clipboard owns the data from here on.
    QGuiApplication::clipboard()->setMimeData(files);
    QTest::keyClick(terminal->view(), Qt::Key_V, Qt::ControlModifier);
    // Checked straight after the key press, with no wait: the files are handed on while the key is
    // being handled.
    EXPECT_EQ(handed, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    agentRuns = false;
    QTest::keyClick(terminal->view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(handed.size(), 1) << "without the agent the key is the program's";
}

TEST_F(Registry, PathsAreTypedEscapedIntoTheSurfaceOrSentToTheDaemonWithoutReturn) {
    // The prompt capability is needed for the second half, where the daemon has to type the paths.
    // The second session is known to the daemon but isn't opened here.
    local.connect(R"("upgrade","prompt")");
    local.play(registry, {sessionsLine({entry(first), entry(second)})});
    const auto terminal = open(first);
    ASSERT_TRUE(screenHas(*terminal, QStringLiteral("STARTUP ["), executor));
    // An empty list must type nothing; even a lone space would show up in front of "/tmp/a" in the
    // comparison below.
    registry.insertPaths({}, first);
    registry.insertPaths({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b c")}, first);
    // Each path is followed by a space, the last one too, and a space inside a path gets a
    // backslash. No return is sent, so the user can go on typing after the paths.
    EXPECT_TRUE(waitUntil([&] { return attach.typed(first) == "/tmp/a /tmp/b\\ c "; }, &executor))
        << attach.typed(first).constData();

    // No terminal here: the daemon types it.
    registry.insertPaths({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b c")}, second);
    const auto prompt = local.next<ControlRequest::Prompt>();
    EXPECT_EQ(prompt.text, "/tmp/a /tmp/b\\ c ");
    // The request must say that the text isn't to be submitted, which matches the missing return
    // in the terminal above.
    EXPECT_FALSE(prompt.submit);
    EXPECT_EQ(prompt.session, uuid(second));
}

TEST_F(Registry, HiddenTerminalsGiveUpTheirSurfacesAsThePolicyAllowsAndComeBackOrEnd) {
    Window window;
    local.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first), entry(second), entry(third), entry(fourth)})});
    // Four terminals for four cases: one in a window, one hidden with nothing to keep it, one
    // hidden with an upload under way and one hidden with an error notice.
    const auto shown = open(first), hidden = open(second), uploading = open(third), failed = open(fourth);
    window.show(*shown);
    uploading->showDropNotice(QStringLiteral("Uploading a.png…"), false);
    failed->showDropNotice(QStringLiteral("Couldn't upload"), true);
    // The shown terminal must have stopped counting as hidden before the clock moves, or its 120
    // seconds would run as well.
    ASSERT_TRUE(waitUntil([&] { return !shown->hiddenSince(); }, &executor));

    // The error notice clears itself after 8 seconds: one is up when the 120 seconds are over.
    executor.advance(std::chrono::seconds(118));
    // Put up at 118 seconds, this notice would clear itself at 126, so it is still there when the
    // clock reaches 125 and the release has been decided.
    failed->showDropNotice(QStringLiteral("Couldn't upload"), true);
    uploading->showDropNotice(QStringLiteral("Uploading b.png…"), false);
    executor.advance(std::chrono::seconds(7));
    // Without both notices the checks below would say nothing about how a notice affects the
    // release.
    ASSERT_TRUE(uploading->dropNotice() && failed->dropNotice());
    EXPECT_FALSE(shown->isReleased());
    EXPECT_TRUE(shown->view());
    EXPECT_TRUE(hidden->isReleased());
    EXPECT_EQ(hidden->view(), nullptr);
    // Letting go of the surface isn't the end of the session: the view is gone while the terminal
    // still counts as running.
    EXPECT_EQ(hidden->state(), State::running);
    EXPECT_FALSE(uploading->isReleased());  // keeps its notice, and with it the surface
    // An error notice doesn't hold the surface, unlike that of an upload.
    EXPECT_TRUE(failed->isReleased());

    // Released, a terminal follows its title and end through the daemon.
    local.play(registry, {R"({"type":"title","session":")" + uuid(second) + R"(","title":"⠋ Build"})",
                          R"({"type":"exited","session":")" + uuid(fourth) + R"("})"});
    // The spinner sign and the space after it are taken off, as with a title that comes from a
    // surface.
    EXPECT_EQ(hidden->title(), QStringLiteral("Build"));
    EXPECT_EQ(failed->state(), State::exited);
    // An ended terminal no longer counts as released, since there is no session left to attach to.
    EXPECT_FALSE(failed->isReleased());
    hidden->restoreIfReleased();
    ASSERT_TRUE(hidden->view());
    EXPECT_FALSE(hidden->isReleased());
    // Coming back starts a new attach client, which prints its lines again on a fresh surface.
    EXPECT_TRUE(screenHas(*hidden, QStringLiteral("STARTUP ["), executor));
    // Not released a second time while its daemon is away.
    local.lose();
    // The terminal was never put into a window, so another 125 seconds would be enough to release
    // it if its daemon were connected.
    executor.advance(std::chrono::seconds(125));
    EXPECT_TRUE(hidden->view());
    EXPECT_FALSE(hidden->isReleased());
}

TEST_F(Registry, AReleasedTerminalWhoseSessionTheDaemonDroppedEndsInsteadOfAttaching) {
    local.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first)})});
    const auto terminal = open(first);
    executor.advance(std::chrono::seconds(125));
    ASSERT_TRUE(terminal->isReleased());
    // The daemon's new list lacks the session while the terminal has no surface of its own that
    // could notice the end.
    local.play(registry, {sessionsLine({})});
    terminal->restoreIfReleased();
    // The check happens on restoring: the terminal turns to exited and gets no view, so no client
    // is started for a session that is gone.
    EXPECT_EQ(terminal->state(), State::exited);
    EXPECT_FALSE(terminal->isReleased());
    EXPECT_EQ(terminal->view(), nullptr);
    // One not released is left alone.
    terminal->restoreIfReleased();
    EXPECT_EQ(terminal->view(), nullptr);
}

TEST_F(Registry, RestartTerminalsReopensOnlyTheShownTerminalsOnceTheNewDaemonConnects) {
    Window window;
    bool restarted = false;
    source.startup = [&](const QUuid& id) -> std::optional<QString> {
        // Until the flag is set no terminal has a command, so all five print an empty one.
        // Afterwards the first gets "resume 1" and the second "resume 2", which shows that each is
        // asked for by its own id.
        if (!restarted || id == third) return std::nullopt;  // the third has no agent to resume
        return QStringLiteral("resume %1").arg(id == first ? 1 : id == second ? 2 : 0);
    };
    local.connect(R"("upgrade")", R"(,"login_session":2)");
    local.play(registry, {sessionsLine({entry(first), entry(second), entry(third), entry(fourth), entry(fifth)})});
    // All five sessions of the list count as started under an earlier login.
    EXPECT_EQ(registry.earlierLoginTerminals(), 5);
    std::vector<std::shared_ptr<TerminalSession>> terminals;
    // A QPointer turns null when its view is deleted. A raw pointer would dangle, and a new view
    // placed at the same address would look like the old one.
    std::vector<QPointer<TerminalSurfaceView>> before;
    for (const auto& id : {first, second, third, fourth, fifth}) {
        terminals.push_back(open(id));
        before.emplace_back(terminals.back()->view());
    }
    // The first three are shown and the last two stay hidden, which decides who is reopened.
    for (int i = 0; i < 3; ++i) window.show(*terminals[i]);
    // All clients have to be up before the restart, so that the output awaited later belongs to
    // the reopened terminals.
    for (const auto& terminal : terminals) ASSERT_TRUE(screenHas(*terminal, QStringLiteral("STARTUP []"), executor));

    restarted = true;
    // Nothing but a shutdown request goes out at this point; the terminals are reopened when the
    // next daemon connects, which the test plays below.
    registry.restartEarlierLoginTerminals();
    EXPECT_TRUE(std::holds_alternative<ControlRequest::Shutdown>(local.request()->value));
    local.reconnect(R"("upgrade")", R"(,"login_session":1)");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(terminals[i]->view()) << i;
        EXPECT_NE(terminals[i]->view(), before[i].data()) << i;
    }
    EXPECT_TRUE(screenHas(*terminals[0], QStringLiteral("STARTUP [resume 1]"), executor));
    EXPECT_TRUE(screenHas(*terminals[1], QStringLiteral("STARTUP [resume 2]"), executor));
    // The third was shown and so is reopened as well, but with a plain shell, because the source
    // has no command for it.
    EXPECT_TRUE(screenHas(*terminals[2], QStringLiteral("STARTUP []"), executor));
    // The hidden ones keep the very views they had.
    for (int i = 3; i < 5; ++i) EXPECT_EQ(terminals[i]->view(), before[i].data()) << i;
    // A second link-up reopens nothing.
    QPointer<TerminalSurfaceView> reopened = terminals[0]->view();
    // The reopening belongs to the restart that was asked for and is used up by the first
    // connection after it.
    local.reconnect(R"("upgrade")", R"(,"login_session":1)");
    EXPECT_EQ(terminals[0]->view(), reopened.data());
}

TEST_F(Registry, KeepingOnlyTheListedTerminalsClosesAndForgetsTheOthers) {
    local.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first), entry(second)})});
    const auto kept = open(first), closed = open(second);
    registry.keepOnly({first}, false);
    // Exactly one request goes out, for the second session; the silence after it shows that the
    // first isn't closed along with it.
    EXPECT_EQ(local.next<ControlRequest::Close>().session, uuid(second));
    EXPECT_TRUE(local.silent());
    EXPECT_EQ(registry.session(second), nullptr);
    // The test still holds the closed terminal, but its view is gone already: the surface doesn't
    // wait for the last owner.
    EXPECT_EQ(closed->view(), nullptr);
    EXPECT_EQ(registry.session(first), kept);
    EXPECT_TRUE(kept->view());
    // Opened again, it is a new terminal.
    EXPECT_NE(open(second), closed);
}

TEST_F(Registry, DirectoriesAndSignalsComeFromTheSurfaceUnlessTheDaemonReportsThem) {
    ScriptedMachine remote(executor, true, attach.program());
    // The first session has no machine and belongs to the local daemon; the second lives on
    // machineA.
    source.machine = [&](const QUuid& id) { return id == second ? std::optional(machineA) : std::nullopt; };
    registry.setRemoteDaemon(remote.handle, machineA);
    std::vector<std::string> log;
    QObject::connect(&registry, &TerminalSessions::onDirectoryChange, [&](const QUuid& id, const QUrl& url) {
        log.push_back((id == first ? "here " : "there ") + url.toLocalFile().toStdString());
    });
    QObject::connect(&registry, &TerminalSessions::onKeyPress,
                     [&](const QUuid&, const QString& key) { log.push_back("key " + key.toStdString()); });
    QObject::connect(&registry, &TerminalSessions::onProgressChange,
                     [&](const QUuid&, bool active) { log.push_back(active ? "busy" : "idle"); });
    QObject::connect(&registry, &TerminalSessions::onForegroundChange,
                     [&](const QUuid&, const std::optional<ForegroundProcess>& process) {
                         // Reports that there is no process are left out of the log, which keeps
                         // the expected entries to those that name one.
                         if (process) log.push_back("foreground");
                     });
    // The two daemons differ in the signals capability: the local one reports progress and keys
    // itself, the remote one doesn't.
    local.connect(R"("upgrade","signals")");
    remote.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first, R"(,"foreground":7)")})});
    remote.play(registry, {sessionsLine({entry(second)})});
    const auto here = open(first, QStringLiteral("/srv/a")), there = open(second, QStringLiteral("/srv/b"));
    // Opening may already have reported something, and the comparisons below are exact, so the log
    // starts afresh before each step.
    log.clear();

    local.play(registry, {R"({"type":"directory","session":")" + uuid(first) + R"(","path":"/srv/c"})"});
    remote.play(registry, {R"({"type":"directory","session":")" + uuid(second) + R"(","path":"/srv/d"})"});
    // The local terminal ignores the daemon's directory and keeps its own, while the remote one
    // takes it over. That is why the log holds a single entry.
    EXPECT_EQ(here->workingDirectory(), QUrl::fromLocalFile(QStringLiteral("/srv/a/")));
    EXPECT_EQ(there->workingDirectory(), QUrl::fromLocalFile(QStringLiteral("/srv/d/")));
    EXPECT_EQ(log, std::vector<std::string>{"there /srv/d/"});
    log.clear();

    // The surface's own reports; this daemon sends progress and keys itself, the other does not.
    emit here->view()->onDirectoryChange(QUrl::fromLocalFile(QStringLiteral("/srv/e")));
    // A directory report from the surface is what shows that the shell is integrated.
    EXPECT_TRUE(here->hasShellIntegration());
    emit here->view()->onProgressChange(true);
    emit here->view()->onKeyPress(QStringLiteral("a"));
    // Progress and the key from this surface are missing on purpose: the local daemon sends them
    // itself, and passing both on would report them twice.
    EXPECT_EQ(log, std::vector<std::string>{"here /srv/e"});
    // The list now names process 8 where 7 was known. The log is cleared after it, so the entry
    // checked below comes from the return key alone.
    local.play(registry, {sessionsLine({entry(first, R"(,"foreground":8)")})});
    log.clear();
    emit here->view()->onKeyPress(QStringLiteral("\r"));  // still checks the foreground
    EXPECT_EQ(log, std::vector<std::string>{"foreground"});
    log.clear();
    emit there->view()->onProgressChange(true);
    emit there->view()->onKeyPress(QStringLiteral("b"));
    // Without the signals capability the surface is the source for both, so they are passed on.
    EXPECT_EQ(log, (std::vector<std::string>{"busy", "key b"}));
}

TEST_F(Registry, TheTerminalKeepsItsTitleNoticesAndLinkFromItsSurface) {
    local.connect(R"("upgrade")");
    const auto terminal = open(first);
    // Valid until the surface is released further down; the reference must not be used after that.
    auto& view = *terminal->view();
    int raw = 0, cleaned = 0;
    QObject::connect(&registry, &TerminalSessions::onTitleChange, [&](const QUuid&) { ++cleaned; });
    QObject::connect(terminal.get(), &TerminalSession::onRawTitleChange, [&] { ++raw; });
    emit view.onTitleChange(QStringLiteral("⠋  Build "));
    emit view.onTitleChange(QStringLiteral("✳ Build"));
    // Both titles come out as "Build" once the leading sign and the outer spaces are gone. The raw
    // title changed twice, the cleaned one once, and listeners of the registry hear just the
    // latter.
    EXPECT_EQ(terminal->title(), QStringLiteral("Build"));
    EXPECT_EQ(raw, 2);
    EXPECT_EQ(cleaned, 1);

    // Each copy shows "Copied" for 1.2 seconds from the last one.
    emit view.onCopy();
    executor.advance(std::chrono::seconds(1));
    emit view.onCopy();
    // The second copy came at 1 second and starts the 1.2 seconds over, so the end is at 2.2. The
    // note is still up at 2.199; counted from the first copy it would have been gone at 1.2.
    executor.advance(std::chrono::milliseconds(1199));
    EXPECT_TRUE(terminal->showsCopied());
    executor.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(terminal->showsCopied());

    // An error notice goes after 8 seconds unless another notice replaced it; an upload's stays.
    terminal->showDropNotice(QStringLiteral("Couldn't upload"), true);
    executor.advance(std::chrono::seconds(7));
    terminal->showDropNotice(QStringLiteral("Uploading…"), false);
    // The replaced error's 8 seconds run out during this time, and they must not take the upload's
    // notice with them.
    executor.advance(std::chrono::seconds(30));
    EXPECT_EQ(terminal->dropNotice(), (TerminalSession::DropNotice{QStringLiteral("Uploading…"), false}));
    terminal->showDropNotice(QStringLiteral("Couldn't upload"), true);
    executor.advance(std::chrono::seconds(8));
    EXPECT_EQ(terminal->dropNotice(), std::nullopt);
    terminal->showDropNotice(QStringLiteral("Couldn't upload"), true);
    terminal->dismissDropNotice();
    EXPECT_EQ(terminal->dropNotice(), std::nullopt);

    emit view.onHoverLink(QStringLiteral("https://example.com"));
    EXPECT_EQ(terminal->hoveredLink(), QStringLiteral("https://example.com"));
    terminal->releaseSurface();
    // The link was under the pointer in a surface that no longer exists, so it goes along with it.
    EXPECT_EQ(terminal->hoveredLink(), std::nullopt);
    EXPECT_EQ(terminal->hiddenSince(), std::nullopt);
    terminal->releaseSurface();  // nothing left to free
    // Releasing gives up the surface and leaves the session as it was, even when done twice.
    EXPECT_EQ(terminal->state(), State::running);
}

// A title changed at full speed checks the foreground each time it changes, and once more
// shortly after the last change, with one timer; the same title again checks nothing.
TEST_F(Registry, ATitleChangedAtFullSpeedChecksTheForegroundAgainOnceAfterTheLastChange) {
    local.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first, R"(,"foreground":7)")})});
    std::vector<qint32> seen;
    QObject::connect(&registry, &TerminalSessions::onForegroundChange,
                     [&](const QUuid&, const std::optional<ForegroundProcess>& process) {
                         // Zero stands for no process, so a check that lost the process would show
                         // up in the list instead of being skipped.
                         seen.push_back(process ? std::get<qint32>(process->value) : 0);
                     });
    const auto terminal = open(first);
    int raw = 0;
    QObject::connect(terminal.get(), &TerminalSession::onRawTitleChange, [&] { ++raw; });
    auto& view = *terminal->view();
    executor.advance(600ms);  // the checks after opening are done
    EXPECT_EQ(seen, std::vector<qint32>{7});

    // The number of waiting tasks before the burst; what counts is how many the burst adds.
    const std::size_t waiting = executor.pendingCount();
    for (int i = 0; i < 10'000; ++i) emit view.onTitleChange(QString::number(i));
    for (int i = 0; i < 3; ++i) emit view.onTitleChange(QStringLiteral("same"));
    // 10,000 different titles and the first "same" make 10,001 changes. The two repeats don't
    // count.
    EXPECT_EQ(raw, 10'001);
    // One more task at most: each change has to move the same timer on instead of starting
    // another, or thousands would be waiting here.
    EXPECT_LE(executor.pendingCount(), waiting + 1);

    // The burst goes on a little, then the program changes: the check after the burst counts
    // from its end.
    executor.advance(100ms);
    emit view.onTitleChange(QStringLiteral("last"));
    // Comes after the title on purpose. The check made at once for "last" still finds 7, so the 8
    // can be found by none but the delayed check.
    local.play(registry, {sessionsLine({entry(first, R"(,"foreground":8)")})});
    // The delay is 150 milliseconds from the last change. One counted from the burst would have
    // run out 50 milliseconds after "last" and found process 8 too early.
    executor.advance(149ms);
    EXPECT_EQ(seen, std::vector<qint32>{7});
    executor.advance(1ms);
    EXPECT_EQ(seen, (std::vector<qint32>{7, 8}));
}

TEST_F(Registry, ATerminalWhoseFolderIsGoneOrAFileStartsInTheHomeFolder) {
    local.connect(R"("upgrade")");
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates an empty file, so the path exists but isn't a folder.
    QFile(file).open(QIODevice::WriteOnly);
    const QString gone = QDir(folder.path()).filePath(QStringLiteral("gone"));
    for (const auto& [id, path] : {std::pair{first, file}, std::pair{second, gone}}) {
        const auto terminal = open(id, path);
        EXPECT_TRUE(screenHas(*terminal, QStringLiteral("CWD [%1]").arg(QDir::homePath()), executor))
            << path.toStdString();
        // Just the client's starting folder falls back to home; the terminal goes on reporting the
        // path it was opened with.
        EXPECT_EQ(terminal->workingDirectory(), QUrl::fromLocalFile(path + u'/'));
    }
}

TEST_F(Registry, AGuestTerminalRunsItsAttachLineInTheHomeFolder) {
    const TerminalSession guest(
        first, TerminalDaemon::guestAttachCommand(attach.program(), QStringLiteral("/d"), first), executor);
    // Built straight from a command line, without the registry or a daemon, so it has nothing to
    // wait for and runs at once.
    EXPECT_EQ(guest.state(), State::running);
    EXPECT_EQ(guest.daemon(), nullptr);
    EXPECT_FALSE(guest.isRemote());
    for (const QString& line : {QStringLiteral("[--guest]"), QStringLiteral("CWD [%1]").arg(QDir::homePath())})
        EXPECT_TRUE(screenHas(guest, line, executor)) << screen(guest).toStdString();
    // A guest terminal stays out of the registry, even though it uses the id of one of the
    // fixture's sessions.
    EXPECT_TRUE(registry.sessions().isEmpty());
}

// Terminals inside the application: the login shell (bash) with an empty home.
class InProcess : public ::testing::Test {
protected:
    // The empty home keeps the user's own shell files out of the test. The variable belongs to the
    // whole process, so the old value is saved here and put back in TearDown.
    void SetUp() override {
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        // Tests of this fixture set the variable themselves; left behind, it would turn on shell
        // integration in later ones.
        qunsetenv("GHOSTTY_RESOURCES_DIR");
    }
    int count(const TerminalSession& terminal, const QString& text) { return int(screen(terminal).count(text)); }

    QTemporaryDir home;
    QByteArray savedHome;
    Platform::FakeMainExecutor executor;
    TerminalSessions registry{nullptr, executor};
    const QUuid id = QUuid::createUuid();
};

TEST_F(InProcess, TheStartupCommandIsTypedOnceAfterTheFirstDirectoryReportOrAfterFiveSeconds) {
    for (const bool integrated : {true, false}) {
        if (integrated)
            qputenv("GHOSTTY_RESOURCES_DIR", shellResources.toUtf8());
        else
            qunsetenv("GHOSTTY_RESOURCES_DIR");
        ScriptedTerminalSource source;
        // The sum is there to tell output from input: the typed line shows "$((40+2))", and
        // "started-42" appears when the shell has run it. Counting that text therefore counts
        // runs.
        source.startup = [](const QUuid&) { return std::optional<QString>(QStringLiteral("echo started-$((40+2))")); };
        // Hides the fixture's registry, so each round has a new one with its own source and the
        // same id can be opened again.
        TerminalSessions registry(nullptr, executor, source);
        int used = 0;
        QObject::connect(&registry, &TerminalSessions::onStartupCommand, [&](const QUuid&) { ++used; });
        const auto terminal = registry.openSession(id, QUrl::fromLocalFile(home.path()));
        // The use of the command is reported from a posted task and not from within openSession,
        // so it has to be run before the count is checked.
        executor.runPosted();
        EXPECT_EQ(used, 1) << integrated;
        ASSERT_TRUE(terminal->view());
        executor.advance(std::chrono::seconds(1));
        if (integrated) {
            ASSERT_TRUE(waitUntil([&] { return terminal->hasShellIntegration(); }, &executor));
            // With integration the command follows 200 milliseconds after the first directory
            // report: still held at 199, typed at 200.
            executor.advance(std::chrono::milliseconds(199));
            EXPECT_TRUE(terminal->startupCommand());
            executor.advance(std::chrono::milliseconds(1));
            EXPECT_FALSE(terminal->startupCommand());
        } else {
            // Without integration the five seconds count from the opening. One has passed already,
            // so 3,999 milliseconds more make 4,999, and the next one is due.
            executor.advance(std::chrono::milliseconds(3999));
            EXPECT_TRUE(terminal->startupCommand());
            executor.advance(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(screenHas(*terminal, QStringLiteral("started-42"), executor)) << screen(*terminal).toStdString();
        // Takes the integrated round past the five seconds too, where the fallback would type the
        // command a second time if it were still armed.
        executor.advance(std::chrono::seconds(5));
        EXPECT_EQ(count(*terminal, QStringLiteral("started-42")), 1) << integrated;
        EXPECT_FALSE(terminal->hasShellIntegration() != integrated);
    }
}

TEST_F(InProcess, PromptsAreTypedIntoTheShellUntilItHasEnded) {
    qputenv("GHOSTTY_RESOURCES_DIR", shellResources.toUtf8());
    Window window;
    const auto terminal = registry.openSession(id, QUrl::fromLocalFile(home.path()));
    window.show(*terminal);
    ASSERT_TRUE(waitUntil([&] { return terminal->hasShellIntegration(); }, &executor));
    // The word "ok" is put in by printf, so "typed-ok" shows up in the output and not in the typed
    // line itself.
    const auto typed = registry.sendPrompt(QStringLiteral("printf 'typed-%s\\n' ok"), id, true);
    // The prompt isn't finished when sendPrompt returns; it takes this much time on the fake
    // clock, so settling without moving it on would wait in vain.
    executor.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(settle(typed, executor));
    // An empty result means success; a failure would carry its message.
    EXPECT_EQ(typed.result(), std::nullopt);
    EXPECT_TRUE(screenHas(*terminal, QStringLiteral("typed-ok"), executor));
    // Never released, however long it is hidden.
    window.hide(*terminal);
    // Past the 120 seconds that release a daemon's terminal. Here no daemon keeps the shell alive,
    // so the surface has to stay.
    executor.advance(std::chrono::seconds(125));
    EXPECT_FALSE(terminal->isReleased());

    // Shown and focused again, because the key press below has to reach the view.
    window.show(*terminal);
    terminal->view()->setFocus();
    EXPECT_EQ(registry.sendPrompt(QStringLiteral("exit"), id, true).isFinished(), false);
    executor.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(screenHas(*terminal, QStringLiteral("Process exited. Press any key to close the terminal."), executor));
    // The end of the shell leaves its message on screen, and the terminal turns to exited after a
    // key is pressed.
    QTest::keyClick(terminal->view(), Qt::Key_A);
    ASSERT_TRUE(waitUntil([&] { return terminal->state() == State::exited; }, &executor));
    // With the shell gone the prompt is answered at once with the message, without moving the
    // clock.
    EXPECT_EQ(registry.sendPrompt(QStringLiteral("ls"), id, true).result(), QStringLiteral("The terminal has ended."));
}

}  // namespace
