/*
 * Drives AgentSetup as a whole: it finds the agents present in a home, installs our entries,
 * follows changes and reports a state for each agent. Each test builds a SetupHome, prepares files
 * in it and only then calls make, because installing already happens during construction.
 * Afterwards, refreshAll, setEnabled or a change on disk leads to the next look at the files.
 * Codex's trust step is captured in a list, so a test decides when and how it ends. The last tests
 * install on a pretended remote machine through read and write callbacks.
 */
#include "Agents/Setup/AgentSetup.h"
#include "Platform/UserDefaults.h"
#include "Agents/tests/SetupTesting.h"
#include "TestSupport/Patience.h"
#include "TestSupport/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using SetupTesting::contents;
using SetupTesting::put;

using Kind = AgentSetup::Integration::State::Kind;

// An earlier form of our command. It is recognised as ours through the variable's name but differs
// from what is installed today, so it counts as outdated.
const QByteArray oldClaudeEntries =
    R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "exec $TOLVA_AGENT_HOOK claude"}]}]}})";

// A temporary home with its own defaults and a trust step that waits for the test.
struct SetupHome {
    // Declared first because home and the defaults file lie inside it, and destroyed last, which
    // removes the whole tree.
    QTemporaryDir dir;
    QString home = dir.path();
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    // Keeps the callback instead of calling it, so a trust request stays open until the test calls
    // done.
    struct TrustCall {
        QString path, command;
        std::function<void(CodexHookTrust::Outcome)> done;
    };
    QList<TrustCall> trustCalls;

    // The trust callback captures this, so the SetupHome has to outlive the AgentSetup made from
    // it; tests declare h before setup for that reason. With managesHooks false the setup looks at
    // the files but does not write them.
    std::unique_ptr<AgentSetup> make(bool managesHooks = true) {
        return std::make_unique<AgentSetup>(
            AgentSetup::defaultTargets({}, home, SetupTesting::sources()), defaults, managesHooks,
            [this](const QString& path, const QString& command, std::function<void(CodexHookTrust::Outcome)> done) {
                trustCalls.append({path, command, std::move(done)});
            },
            home);
    }
    QString path(const char* relative) const { return home + "/" + relative; }
};

}  // namespace

// An agent counts as present when its folder exists. The three folders made here get entries,
// while Gemini has none and must not be given one.
TEST(AgentSetup, InstallsIntoPresentAgentsAndReportsTheRest) {
    SetupHome h;
    QDir().mkpath(h.path(".claude"));
    QDir().mkpath(h.path(".kimi-code"));
    QDir().mkpath(h.path(".config/opencode"));
    const auto setup = h.make();

    EXPECT_EQ(contents(h.path(".claude/settings.json")), SetupTesting::fixture("hooks/claude.json"));
    EXPECT_EQ(contents(h.path(".kimi-code/config.toml")), SetupTesting::fixture("hooks/kimi.toml"));
    EXPECT_TRUE(QFileInfo::exists(h.path(".config/opencode/plugins/tolva/index.js")));
    const auto claude = setup->integration(AgentKind::claude);
    ASSERT_TRUE(claude);
    EXPECT_EQ(
        *claude,
        (AgentSetup::Integration{
            AgentKind::claude, true, {Kind::installed, {}}, true, false, false, false, "~/.claude/settings.json"}));
    const auto gemini = setup->integration(AgentKind::gemini);
    EXPECT_EQ(gemini->state.kind, Kind::notInstalled);
    EXPECT_FALSE(gemini->isFound);
    EXPECT_FALSE(QFileInfo::exists(h.path(".gemini")));
    EXPECT_EQ(setup->integration(AgentKind::opencode)->path, "~/.config/opencode/tolva/opencode-v1.js");
    EXPECT_EQ(setup->integration(AgentKind::opencode)->state.kind, Kind::installed);
    // The eleven agents with hook settings plus the two with plug-ins, listed whether or not they
    // were found.
    EXPECT_EQ(setup->integrations().size(), 13);
    // There is no .codex folder in this home, so there are no Codex hooks to be trusted.
    EXPECT_TRUE(h.trustCalls.isEmpty());
}

// An agent installed while the application runs: its folder appears, at home or deeper in
// folders that were not there either, and gets our entries then.
TEST(AgentSetup, InstallsIntoAnAgentWhoseFolderAppearsLater) {
    SetupHome h;
    const auto setup = h.make();
    ASSERT_FALSE(setup->integration(AgentKind::claude)->isFound);
    ASSERT_TRUE(QDir().mkpath(h.path(".claude")));
    // The test does not call refreshAll, so the setup itself has to notice the new folder.
    EXPECT_TRUE(Testing::eventually(
        [&] { return contents(h.path(".claude/settings.json")) == SetupTesting::fixture("hooks/claude.json"); }));
    EXPECT_EQ(setup->integration(AgentKind::claude)->state.kind, Kind::installed);

    // Neither folder existed when the setup was made. They appear in two steps, so noticing
    // .config is not enough; the folder inside it has to be noticed too.
    ASSERT_TRUE(QDir().mkpath(h.path(".config")));
    ASSERT_TRUE(QDir().mkpath(h.path(".config/opencode")));
    EXPECT_TRUE(
        Testing::eventually([&] { return QFileInfo::exists(h.path(".config/opencode/plugins/tolva/index.js")); }));
    EXPECT_TRUE(setup->integration(AgentKind::opencode)->isFound);
}

// A write happens only if the setup manages hooks, the agent is enabled and the entries are not
// current. Outdated entries are still reported as installed. The last row shows that finding an
// agent switched off removes nothing; removal belongs to the moment of switching off.
TEST(AgentSetup, DecidesWhatToWriteFromTheStateAndWhetherToInstall) {
    const QByteArray current = SetupTesting::fixture("hooks/claude.json");
    const struct {
        QByteArray file;  // empty: none
        bool managesHooks, enabled;
        Kind state;
        bool rewritten;
    } cases[] = {
        {"", false, true, Kind::notInstalled, false},
        {"", true, false, Kind::notInstalled, false},
        {"", true, true, Kind::installed, true},
        {current, false, true, Kind::installed, false},
        {current, true, true, Kind::installed, false},
        {oldClaudeEntries, true, true, Kind::installed, true},
        {oldClaudeEntries, false, true, Kind::installed, false},
        {oldClaudeEntries, true, false, Kind::installed, false},
    };
    for (const auto& [file, managesHooks, enabled, state, rewritten] : cases) {
        SetupHome h;
        QDir().mkpath(h.path(".claude"));
        if (!file.isEmpty()) put(h.path(".claude/settings.json"), file);
        // The key lists the agents that are off by their raw names, and it has to be set before
        // the setup is made, since construction already decides what to write.
        if (!enabled) h.defaults.setValue(QString(AgentSetup::disabledKey), QStringList{"claude"});
        const auto setup = h.make(managesHooks);
        EXPECT_EQ(setup->integration(AgentKind::claude)->state.kind, state)
            << file.toStdString() << managesHooks << enabled;
        const QByteArray after = contents(h.path(".claude/settings.json"));
        // The helper returns "<missing>" for a file that is not there, so a row that starts
        // without a file counts as rewritten once one appears.
        EXPECT_EQ(after != (file.isEmpty() ? QByteArray("<missing>") : file), rewritten)
            << file.toStdString() << managesHooks;
        if (rewritten) {
            EXPECT_EQ(AgentHooksConfig::claude().installState(*JSONValue::parse(after)),
                      AgentHooksConfig::InstallState::current);
        }
    }
}

// The comma before the closing brace makes the file invalid JSON. It must not be replaced by a
// fresh one, as that would lose the user's settings.
TEST(AgentSetup, AFileThatIsNotJSONStaysAsItIsUntilRepaired) {
    SetupHome h;
    put(h.path(".claude/settings.json"), "{\"model\": \"opus\",}\n");
    const auto setup = h.make();
    EXPECT_EQ(setup->integration(AgentKind::claude)->state,
              (AgentSetup::Integration::State{Kind::unreadable, "The file isn't valid JSON."}));
    EXPECT_EQ(contents(h.path(".claude/settings.json")), "{\"model\": \"opus\",}\n");

    QSignalSpy changed(setup.get(), &AgentSetup::integrationsChanged);
    // Looking again finds the same state, and the signal is sent only for a change.
    setup->refreshAll();
    EXPECT_EQ(changed.count(), 0);
    put(h.path(".claude/settings.json"), "{\"model\": \"opus\"}\n");
    // One refresh both sees the repaired file and installs into it, and it reports the two
    // together in a single signal.
    setup->refreshAll();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(setup->integration(AgentKind::claude)->state.kind, Kind::installed);
    EXPECT_TRUE(contents(h.path(".claude/settings.json")).startsWith("{\n  \"model\": \"opus\",\n  \"hooks\""));

    put(h.path(".cursor/hooks.json"), "{\"hooks\": []}");
    setup->refreshAll();
    EXPECT_EQ(setup->integration(AgentKind::cursor)->state.message,
              "The file's “hooks” section has an unexpected format.");
    // A folder stands where the settings file should be, which is unreadable and not the same as
    // missing.
    QDir().mkpath(h.path(".factory/settings.json"));
    setup->refreshAll();
    EXPECT_EQ(setup->integration(AgentKind::droid)->state.kind, Kind::unreadable);
}

// The agent reads the last of two "hooks"; ours go nowhere it would not read them.
TEST(AgentSetup, SettingsWithHooksTwiceAreRefusedWithTheReasonAndLeftAlone) {
    SetupHome h;
    const QByteArray twice = "{\n  \"hooks\": {},\n  \"model\": \"opus\",\n  \"hooks\": {\"Stop\": []}\n}\n";
    // Cuts the value of "hooks" out of the old entries: 10 characters before it and the closing
    // brace after it, 11 in all. The result has our entries in the first "hooks" and nothing in
    // the second.
    const QByteArray oursFirst =
        "{\"hooks\": " + QByteArray(oldClaudeEntries).mid(10, oldClaudeEntries.size() - 11) + ", \"hooks\": {}}\n";
    for (const QByteArray& settings : {twice, oursFirst}) {
        put(h.path(".claude/settings.json"), settings);
        const auto setup = h.make();
        // A second look must come to the same refusal and still write nothing.
        setup->refreshAll();
        EXPECT_EQ(setup->integration(AgentKind::claude)->state,
                  (AgentSetup::Integration::State{Kind::unreadable, "The file has more than one “hooks” section."}))
            << settings.toStdString();
        EXPECT_EQ(contents(h.path(".claude/settings.json")), settings);
        // A backup would show that an edit had been started.
        EXPECT_FALSE(QFileInfo::exists(h.path(".claude/settings.json.tolva-backup")));
    }
}

// Settings that are no file of a sane size are unreadable and stay as they are: nothing waits on a
// FIFO, reads a device without end or takes a huge file into memory, and nothing is written there.
TEST(AgentSetup, SettingsThatAreNoFileOfASaneSizeAreUnreadableAndLeftAlone) {
    enum class Made { fifo, deviceLink, linkLoop, huge };
    const struct {
        const char* name;
        Made made;
    } cases[] = {{"a FIFO", Made::fifo},
                 {"a link to /dev/zero", Made::deviceLink},
                 {"a link in a loop", Made::linkLoop},
                 {"valid JSON past 16 MiB", Made::huge}};
    for (const auto& c : cases) {
        SetupHome h;
        const QString settings = h.path(".claude/settings.json");
        QDir().mkpath(h.path(".claude"));
        // Only the first case needs a FIFO, so it is made inside the switch. It has to live past
        // the construction of the setup, which is when the file is read.
        std::optional<Testing::WatchedFifo> pipe;
        QByteArray huge;
        switch (c.made) {
        case Made::fifo: pipe.emplace(settings); break;
        case Made::deviceLink: QFile::link(QStringLiteral("/dev/zero"), settings); break;
        case Made::linkLoop: QFile::link(settings, settings); break;
        case Made::huge:
            // The object is 17 bytes and is followed by 16,777,216 spaces, which JSON allows after
            // a value. Size is therefore the only ground for refusing this file.
            huge = "{\"model\": \"opus\"}" + QByteArray(16 << 20, ' ');
            put(settings, huge);
            break;
        }
        const auto setup = h.make();
        if (pipe) {
            pipe->passed();
            EXPECT_EQ(pipe->rescues(), 0) << c.name << " was waited on";
        }
        EXPECT_EQ(setup->integration(AgentKind::claude)->state.kind, Kind::unreadable) << c.name;
        const QFileInfo after(settings);
        // The link itself must still be there; a write that put a regular file in its place would
        // show up here.
        EXPECT_EQ(after.isSymLink(), c.made == Made::deviceLink || c.made == Made::linkLoop) << c.name;
        // Contents are compared for the regular file only, because reading the FIFO could block
        // and /dev/zero has no end.
        if (c.made == Made::huge) {
            EXPECT_EQ(contents(settings), huge) << c.name;
        }
        EXPECT_FALSE(QFileInfo::exists(settings + HooksFile::backupSuffix)) << c.name;
    }
}

// Codex's own settings are only looked at: a FIFO there is passed over, not waited on.
TEST(AgentSetup, CodexSettingsThatAreAFIFOAreNotWaitedOn) {
    SetupHome h;
    QDir().mkpath(h.path(".codex"));
    Testing::WatchedFifo pipe(h.path(".codex/config.toml"));
    ASSERT_TRUE(pipe.isMade());
    const auto setup = h.make();
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0);
    EXPECT_FALSE(setup->integration(AgentKind::codex)->areHooksDisabled);
}

// The user's own switch does not stop the install: Claude's entries are written and reported as
// installed, with areHooksDisabled set beside that. For Codex the two feature flags feed separate
// fields, one for hooks and one for the shared server.
TEST(AgentSetup, SeesHooksSwitchedOffInTheAgentsOwnSettings) {
    SetupHome h;
    put(h.path(".claude/settings.json"), "{\"disableAllHooks\": true}");
    put(h.path(".codex/config.toml"), "[features]\ncodex_hooks = false\ndaemon_auto_start = false\n");
    const auto setup = h.make();
    EXPECT_TRUE(setup->integration(AgentKind::claude)->areHooksDisabled);
    EXPECT_EQ(setup->integration(AgentKind::claude)->state.kind, Kind::installed);
    EXPECT_TRUE(setup->integration(AgentKind::codex)->areHooksDisabled);
    EXPECT_FALSE(setup->integration(AgentKind::codex)->usesSharedServer);
}

// A request is made when our Codex entries are installed but not trusted. While one is open, no
// second is made; after a success, lost trust leads to a new one; after a failure, refreshes stay
// quiet until the user changes a setting.
TEST(AgentSetup, AsksCodexToTrustOurHooksOnceAndStopsAfterAFailure) {
    SetupHome h;
    QDir().mkpath(h.path(".codex"));
    const auto setup = h.make();
    const auto codex = setup->integration(AgentKind::codex);
    EXPECT_FALSE(codex->areHooksDisabled);
    EXPECT_TRUE(codex->usesSharedServer);
    EXPECT_TRUE(codex->needsTrust);
    ASSERT_EQ(h.trustCalls.size(), 1);
    EXPECT_EQ(h.trustCalls[0].path, h.path(".codex/hooks.json"));
    EXPECT_EQ(h.trustCalls[0].command, AgentHooksConfig::command(AgentKind::codex));
    setup->refreshAll();
    EXPECT_EQ(h.trustCalls.size(), 1);  // one at a time

    // Codex wrote its trust: the refresh after the outcome sees every key.
    QString trust;
    // Codex keeps its trust per hook, under a key made from the file, the event and a position.
    // Position 0 fits because our group is the only one in each event of this file.
    for (const QString& event : AgentHooksConfig::codex().events)
        trust += "[hooks.state.\"" + CodexConfig::hookKey(h.path(".codex/hooks.json"), event, 0) + "\"]\n";
    // Has to be written before done is called, because the refresh that follows the outcome reads
    // this file.
    put(h.path(".codex/config.toml"), trust.toUtf8());
    h.trustCalls[0].done({CodexHookTrust::Outcome::Kind::trusted, {}});
    EXPECT_FALSE(setup->integration(AgentKind::codex)->needsTrust);

    // Emptying the file takes the trust away. The last request ended well, so the next refresh may
    // ask again.
    put(h.path(".codex/config.toml"), "");
    setup->refreshAll();
    ASSERT_EQ(h.trustCalls.size(), 2);
    h.trustCalls[1].done({CodexHookTrust::Outcome::Kind::codexNotFound, {}});
    EXPECT_TRUE(setup->integration(AgentKind::codex)->needsTrust);
    setup->refreshAll();
    setup->refreshAll();
    EXPECT_EQ(h.trustCalls.size(), 2);
    // Switching on any agent, here one other than Codex, lifts the hold left by the failure and
    // leads to a third request.
    setup->setEnabled(true, AgentKind::gemini);
    EXPECT_EQ(h.trustCalls.size(), 3);

    SetupHome passive;
    QDir().mkpath(passive.path(".codex"));
    put(passive.path(".codex/hooks.json"), SetupTesting::fixture("hooks/codex.json"));
    const auto readOnly = passive.make(false);
    // A setup that does not manage hooks still reports the missing trust but does not ask for it.
    EXPECT_TRUE(readOnly->integration(AgentKind::codex)->needsTrust);
    EXPECT_TRUE(passive.trustCalls.isEmpty());
}

TEST(AgentSetup, TurningAnAgentOffRemovesOurEntriesAndOnPutsThemBack) {
    SetupHome h;
    put(h.path(".claude/settings.json"), "{\"model\": \"opus\"}\n");
    put(h.path(".kimi-code/config.toml"), "model = \"k\"\n");
    const auto setup = h.make();

    setup->setEnabled(false, AgentKind::kimi);
    setup->setEnabled(false, AgentKind::claude);
    setup->setEnabled(false, AgentKind::gemini);
    // The stored list has a fixed order: the agents were switched off as kimi, claude, gemini and
    // are kept as claude, gemini, kimi.
    EXPECT_EQ(h.defaults.value(QString(AgentSetup::disabledKey)).toStringList(),
              (QStringList{"claude", "gemini", "kimi"}));
    EXPECT_EQ(contents(h.path(".claude/settings.json")), "{\n  \"model\": \"opus\"\n}\n");
    EXPECT_EQ(contents(h.path(".kimi-code/config.toml")), "model = \"k\"\n");
    // Nothing was there to remove, so nothing is made.
    EXPECT_FALSE(QFileInfo::exists(h.path(".gemini")));
    const auto claude = setup->integration(AgentKind::claude);
    EXPECT_FALSE(claude->isEnabled);
    EXPECT_EQ(claude->state.kind, Kind::notInstalled);

    // A refresh would normally install into a home where .claude exists; the stored choice has to
    // hold it back.
    setup->refreshAll();
    EXPECT_EQ(contents(h.path(".claude/settings.json")), "{\n  \"model\": \"opus\"\n}\n");
    setup->setEnabled(true, AgentKind::claude);
    EXPECT_EQ(h.defaults.value(QString(AgentSetup::disabledKey)).toStringList(), (QStringList{"gemini", "kimi"}));
    EXPECT_EQ(setup->integration(AgentKind::claude)->state.kind, Kind::installed);
    // The fixture begins with a brace and a newline, two characters. Replacing them puts the
    // user's "model" in front, since the entries are added after existing keys.
    EXPECT_EQ(contents(h.path(".claude/settings.json")),
              SetupTesting::fixture("hooks/claude.json").replace(0, 2, "{\n  \"model\": \"opus\",\n"));
}

TEST(AgentSetup, AFailedRemovalKeepsTheAgentOffAndSaysWhy) {
    SetupHome h;
    QDir().mkpath(h.path(".claude"));
    const auto setup = h.make();
    // A folder with something in it now stands where the backup has to go, so the backup cannot be
    // written and the removal fails before the settings are touched. It is made after the setup,
    // so that the install itself still succeeds.
    QDir().mkpath(h.path(".claude/settings.json.tolva-backup/blocked"));
    QSignalSpy errors(setup.get(), &AgentSetup::errorChanged);
    setup->setEnabled(false, AgentKind::claude);
    EXPECT_EQ(errors.count(), 1);
    ASSERT_TRUE(setup->error());
    EXPECT_FALSE(setup->error()->isEmpty());
    const auto claude = setup->integration(AgentKind::claude);
    EXPECT_FALSE(claude->isEnabled);
    // The choice and the file are reported separately: the agent is off, yet its entries are still
    // there and so the state stays installed.
    EXPECT_EQ(claude->state.kind, Kind::installed);
    EXPECT_EQ(contents(h.path(".claude/settings.json")), SetupTesting::fixture("hooks/claude.json"));
    setup->clearError();
    EXPECT_FALSE(setup->error());
}

namespace {

// A machine's files as the remote operations see them, with the writes they took.
struct FakeRemote {
    QMap<QString, RemoteFileRead> files;
    QStringList reads;
    QMap<QString, QByteArray> writes;
    bool writesSucceed = true;

    // Both callbacks capture this, so the FakeRemote has to outlive the operations. They answer
    // before returning, which lets installRemote look at the result straight away.
    AgentSetup::RemoteHookFiles operations() {
        return {[this](const QString& path, std::function<void(RemoteFileRead)> done) {
                    reads.append(path);
                    // A path the test did not set up reads as having no folder, as on a machine
                    // without that agent.
                    done(files.value(path, RemoteFileRead{RemoteFileRead::Case::noDirectory, {}}));
                },
                [this](const QString& path, const QByteArray& bytes, std::function<void(bool)> done) {
                    writes.insert(path, bytes);
                    // Every attempt is recorded, but only a successful write changes what later
                    // reads see. A second install on the same remote therefore finds the entries
                    // of the first.
                    if (writesSucceed) files.insert(path, RemoteFileRead{RemoteFileRead::Case::contents, bytes});
                    done(writesSucceed);
                }};
    }
};

QList<AgentKind> installRemote(AgentSetup& setup, FakeRemote& remote) {
    // Stays empty if the callback is never called, which is a failure; an empty list is a valid
    // answer meaning that nothing was written.
    std::optional<QList<AgentKind>> result;
    setup.installRemoteHooks(remote.operations(), [&](QList<AgentKind> written) { result = written; });
    EXPECT_TRUE(result);
    return result.value_or(QList<AgentKind>{});
}

}  // namespace

TEST(AgentSetup, InstallsCurrentEntriesOnARemoteMachine) {
    SetupHome h;
    const auto setup = h.make();
    FakeRemote remote;
    using Case = RemoteFileRead::Case;
    // Outdated entries are rewritten, a missing file in an existing folder is created, and Kimi's
    // block is added with the file's CRLF endings. A failed read and invalid JSON lead to no
    // write, so nothing unknown is overwritten.
    remote.files = {{"~/.claude/settings.json", {Case::contents, oldClaudeEntries}},
                    {"~/.codex/hooks.json", {Case::missing, {}}},
                    {"~/.gemini/settings.json", {Case::failed, {}}},
                    {"~/.qwen/settings.json", {Case::contents, "{not json"}},
                    {"~/.kimi-code/config.toml", {Case::contents, "a = 1\r\n"}}};
    EXPECT_EQ(installRemote(*setup, remote), (QList<AgentKind>{AgentKind::claude, AgentKind::codex, AgentKind::kimi}));
    EXPECT_EQ(
        AgentHooksConfig::claude().installState(*JSONValue::parse(remote.writes.value("~/.claude/settings.json"))),
        AgentHooksConfig::InstallState::current);
    EXPECT_EQ(remote.writes.value("~/.codex/hooks.json"), SetupTesting::fixture("hooks/codex.json"));
    EXPECT_TRUE(
        remote.writes.value("~/.kimi-code/config.toml").startsWith("a = 1\r\n\r\n# >>> Tolva agent status\r\n"));
    // One read for each agent with hook settings. OpenCode and Amp are not among them, as their
    // plug-ins are not installed this way.
    EXPECT_EQ(remote.reads.size(), 11);
    EXPECT_FALSE(remote.writes.contains("~/.copilot/hooks/tolva.json"));

    // The remote now holds current entries, so a second run writes nothing and returns an empty
    // list.
    remote.writes.clear();
    EXPECT_TRUE(installRemote(*setup, remote).isEmpty());
    EXPECT_TRUE(remote.writes.isEmpty());

    FakeRemote refusing;
    refusing.writesSucceed = false;
    refusing.files = {{"~/.cursor/hooks.json", {Case::missing, {}}}};
    // The write was tried once and refused, and an agent whose write failed must not be returned
    // as installed.
    EXPECT_TRUE(installRemote(*setup, refusing).isEmpty());
    EXPECT_EQ(refusing.writes.size(), 1);

    QStringList everyAgent;
    for (AgentKind agent : allAgentKinds) everyAgent.append(rawValue(agent));
    // The same setup object is used again, so the list of disabled agents has to be read when the
    // remote install starts. With every agent off, the remote is not even read.
    h.defaults.setValue(QString(AgentSetup::disabledKey), everyAgent);
    FakeRemote untouched;
    EXPECT_TRUE(installRemote(*setup, untouched).isEmpty());
    EXPECT_TRUE(untouched.reads.isEmpty());

    h.defaults.remove(QString(AgentSetup::disabledKey));
    FakeRemote passive;
    // A setup that does not manage local hooks leaves remote machines alone as well, reads
    // included, but still calls back with an empty list.
    EXPECT_TRUE(installRemote(*h.make(false), passive).isEmpty());
    EXPECT_TRUE(passive.reads.isEmpty());
}
