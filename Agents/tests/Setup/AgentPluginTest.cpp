/*
 * Installs and removes the plug-in files of OpenCode and Amp in a temporary home and checks what
 * happens to the files and settings around them. OpenCode needs its files and also an entry in the
 * "plugin" list of config.json; Amp needs just its file. The words "Managed by Tolva" in a file
 * mark it as ours, and a file without them is neither overwritten nor deleted. Fixture sources
 * serve all tests but the last, which runs the shipped plug-ins under node and parses the events
 * they send.
 */
#include "Agents/Setup/AgentPlugin.h"
#include "Agents/Setup/AgentSetup.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Agents/ClaudeHookEvent.h"
#include "Agents/tests/SetupTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using SetupTesting::contents;
using SetupTesting::put;
using SetupTesting::sources;

using State = AgentHooksConfig::InstallState;

// Gives 0 when the file cannot be examined. An unchanged number after a second install is the sign
// that the file was not replaced by a new one.
ino_t inodeOf(const QString& path) {
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Members are initialised in the order they are declared, so dir must come before home, and home
// before the plug-ins and paths built from it. The empty environment makes both plug-ins fall back
// to .config under this home.
struct PluginHome {
    QTemporaryDir dir;
    QString home = dir.path();
    AgentPlugin opencode = AgentPlugin::opencode({}, home, sources());
    AgentPlugin amp = AgentPlugin::amp({}, home, sources());
    QString config = home + "/.config/opencode/config.json";
    // The registration is a file URL and not a plain path, so comparisons with the config must use
    // this form.
    QString entry = QUrl::fromLocalFile(home + "/.config/opencode/tolva/opencode-v1.js").toString();
};

}  // namespace

TEST(AgentPlugin, InstallsOpenCodeFromNothingAndRegistersIt) {
    PluginHome h;
    EXPECT_EQ(h.opencode.installState(), State::absent);
    ASSERT_TRUE(h.opencode.install());
    for (const char* path : {"tolva/opencode-v1.js", "plugins/tolva/tui.js", "plugins/tolva/index.js"})
        EXPECT_TRUE(contents(h.opencode.directory + "/" + path).contains("Managed by Tolva")) << path;
    // With no config there before, the install makes one that holds nothing but our registration.
    EXPECT_EQ(contents(h.config), "{\n  \"plugin\": [\n    \"" + h.entry.toUtf8() + "\"\n  ]\n}\n");
    EXPECT_EQ(h.opencode.installState(), State::current);

    // Current files are left as they are.
    const ino_t before = inodeOf(h.opencode.directory + "/plugins/tolva/index.js");
    ASSERT_TRUE(h.opencode.install());
    EXPECT_EQ(inodeOf(h.opencode.directory + "/plugins/tolva/index.js"), before);
}

// The first list has our entry twice around the user's; the second has one that points to another
// folder. Both the duplicate and the old location are recognised as ours and replaced by a single
// entry at the end.
TEST(AgentPlugin, LeavesExactlyOneRegistrationOfOursAfterTheUsersEntries) {
    PluginHome h;
    for (const QByteArray& list : {"[\"" + h.entry.toUtf8() + "\", \"mine\", \"" + h.entry.toUtf8() + "\"]",
                                   QByteArray("[\"file:///old/place/tolva/opencode-v1.js\", \"mine\", {\"x\": 1}]")}) {
        // Brings the plug-in files up to date first, so that the config written next is the only
        // reason for the outdated state.
        ASSERT_TRUE(h.opencode.install());
        put(h.config, "{\"theme\": \"x\", \"plugin\": " + list + ", \"z\": 2}");
        EXPECT_EQ(h.opencode.installState(), State::outdated) << list.toStdString();
        ASSERT_TRUE(h.opencode.install());
        const auto document = HooksFile::Document::parse(contents(h.config));
        ASSERT_TRUE(document);
        const JSONValue& plugin = *document->value.value("plugin");
        EXPECT_EQ(plugin.items().back().text(), h.entry);
        EXPECT_EQ(plugin.items()[0].text(), "mine");
        // "plugin" keeps its place between "theme" and "z": the list is edited where it stands,
        // not removed and added again.
        EXPECT_EQ(document->value.members()[1].key, "plugin");
        EXPECT_EQ(h.opencode.installState(), State::current);
    }
}

TEST(AgentPlugin, UninstallRemovesOnlyWhatIsOurs) {
    PluginHome h;
    ASSERT_TRUE(h.opencode.install());
    // Our entry is the only one in this list, so removal takes the whole "plugin" key with it and
    // leaves a and b in order.
    put(h.config, "{\"a\": 1, \"plugin\": [\"" + h.entry.toUtf8() + "\"], \"b\": 2}\n");
    put(h.opencode.directory + "/plugins/other.js", "theirs");
    ASSERT_TRUE(h.opencode.uninstall());
    EXPECT_FALSE(QFileInfo::exists(h.opencode.directory + "/tolva"));
    EXPECT_FALSE(QFileInfo::exists(h.opencode.directory + "/plugins/tolva"));
    EXPECT_EQ(contents(h.opencode.directory + "/plugins/other.js"), "theirs");
    EXPECT_EQ(contents(h.config), "{\n  \"a\": 1,\n  \"b\": 2\n}\n");
    EXPECT_EQ(h.opencode.installState(), State::absent);

    // Amp has no registration: its folder's config.json is never read or written.
    put(h.amp.directory + "/config.json", "not json");
    ASSERT_TRUE(h.amp.install());
    EXPECT_EQ(h.amp.installState(), State::current);
    ASSERT_TRUE(h.amp.uninstall());
    EXPECT_EQ(contents(h.amp.directory + "/config.json"), "not json");
    EXPECT_FALSE(QFileInfo::exists(h.amp.directory + "/plugins/tolva-agent-status.ts"));
    // The plugins folder is shared with the user's own plug-ins, so it stays even when ours was
    // the only file in it.
    EXPECT_TRUE(QFileInfo::exists(h.amp.directory + "/plugins"));
}

// Files are written one after another, and the install stops at the first foreign one. The module
// under tolva was already written by then, which is why the state is outdated and not absent.
// Uninstalling still succeeds: it removes what is ours and passes over the user's file.
TEST(AgentPlugin, StopsAtAFileItDidNotWrite) {
    PluginHome h;
    put(h.opencode.directory + "/plugins/tolva/tui.js", "user's own");
    const auto refused = h.opencode.install();
    ASSERT_FALSE(refused);
    EXPECT_EQ(AgentSetup::message(refused.error()),
              "~/.config/opencode/plugins/tolva/tui.js wasn't added by Tolva, so it's left alone.");
    EXPECT_TRUE(QFileInfo::exists(h.opencode.directory + "/tolva/opencode-v1.js"));
    EXPECT_EQ(h.opencode.installState(), State::outdated);
    ASSERT_TRUE(h.opencode.uninstall());
    EXPECT_EQ(contents(h.opencode.directory + "/plugins/tolva/tui.js"), "user's own");

    // Without sources the install fails before it creates anything, so not even the folder
    // appears.
    AgentPlugin missing = AgentPlugin::amp({}, h.home, {});
    const auto noSource = missing.install();
    ASSERT_FALSE(noSource);
    EXPECT_EQ(AgentSetup::message(noSource.error()), "The plugin is missing from Tolva. Reinstall Tolva.");
    EXPECT_FALSE(QFileInfo::exists(missing.directory));
}

// The three configs are invalid JSON, a top level that is no object and a "plugin" that is no
// list. An install reports each as a failure, while an uninstall succeeds, and both leave the
// bytes alone.
TEST(AgentPlugin, LeavesAConfigItCannotEdit) {
    PluginHome h;
    for (const QByteArray& config :
         {QByteArray("{\"plugin\": [1,]}"), QByteArray("[]"), QByteArray("{\"plugin\": \"x\"}")}) {
        // Each round starts without a config, because the one left from the round before would
        // make this first install fail.
        QFile::remove(h.config);
        ASSERT_TRUE(h.opencode.install());
        put(h.config, config);
        EXPECT_EQ(h.opencode.installState(), State::outdated);
        const auto failed = h.opencode.install();
        ASSERT_FALSE(failed);
        EXPECT_EQ(contents(h.config), config);
        ASSERT_TRUE(h.opencode.uninstall());
        EXPECT_EQ(contents(h.config), config);
    }
    // The uninstall left the last config in place, so this install meets the "plugin" that is a
    // string.
    EXPECT_EQ(AgentSetup::message(h.opencode.install().error()),
              "The file's “hooks” section has an unexpected format.");
}

// An empty variable counts as unset. OPENCODE_CONFIG_DIR wins over XDG_CONFIG_HOME and is used as
// it is, while the XDG folder gets the agent's name appended: /o stays /o, but /x becomes
// /x/opencode.
TEST(AgentPlugin, FindsItsFoldersThroughTheEnvironment) {
    const QString home = "/home/u";
    EXPECT_EQ(AgentPlugin::opencode({{"OPENCODE_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", ""}}, home, sources()).directory,
              "/home/u/.config/opencode");
    EXPECT_EQ(AgentPlugin::opencode({{"XDG_CONFIG_HOME", "/x"}}, home, sources()).directory, "/x/opencode");
    EXPECT_EQ(
        AgentPlugin::opencode({{"OPENCODE_CONFIG_DIR", "/o"}, {"XDG_CONFIG_HOME", "/x"}}, home, sources()).directory,
        "/o");
    EXPECT_EQ(AgentPlugin::amp({{"XDG_CONFIG_HOME", "/x"}}, home, sources()).directory, "/x/amp");
    // A relative one is no XDG folder: the plug-ins never land in the folder Tolva started from.
    EXPECT_EQ(AgentPlugin::opencode({{"XDG_CONFIG_HOME", "cfg"}}, home, sources()).directory,
              "/home/u/.config/opencode");
    EXPECT_EQ(AgentPlugin::amp({{"XDG_CONFIG_HOME", "./cfg"}}, home, sources()).directory, "/home/u/.config/amp");
}

TEST(AgentPlugin, TheShippedPluginsSendClaudeFormatEventsToTheHookProgram) {
    const QString node = QStandardPaths::findExecutable("node");
    ASSERT_FALSE(node.isEmpty()) << "node is needed for the plug-in test";
    // An install would take a shipped file without the marker for the user's own at the next
    // update, so each source has to carry it.
    for (const QString& name : AgentPlugin::pluginSources().keys())
        ASSERT_TRUE(AgentPlugin::pluginSources().value(name).contains("Managed by Tolva")) << name.toStdString();

    QTemporaryDir dir;
    const AgentPlugin opencode = AgentPlugin::opencode({}, dir.path(), AgentPlugin::pluginSources());
    const AgentPlugin amp = AgentPlugin::amp({}, dir.path(), AgentPlugin::pluginSources());
    ASSERT_TRUE(opencode.install());
    ASSERT_TRUE(amp.install());

    const QString received = dir.filePath("received");
    const QString hook = dir.filePath("hook");
    put(hook, "#!/bin/sh\nprintf '%s\\t%s\\n' \"$1\" \"$(cat)\" >> '" + received.toUtf8() + "'\n");
    ASSERT_TRUE(QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    Platform::ProcessRunner::Request request;
    request.program = node;
    request.arguments = {QStringLiteral(TOLVA_TEST_DATA "/plugins/run-plugins.mjs"), opencode.directory,
                         amp.directory + "/plugins/tolva-agent-status.ts"};
    // The plug-ins learn where the hook program is from TOLVA_AGENT_HOOK alone. PATH is there so
    // that the script finds cat.
    request.environment = QStringList{"TOLVA_AGENT_HOOK=" + hook, "PATH=/usr/bin:/bin"};
    request.timeout = std::chrono::seconds(60);
    const auto ran = Platform::ProcessRunner::run(request);
    ASSERT_TRUE(ran);
    ASSERT_EQ(ran->status, 0) << ran->error.toStdString();

    QMap<QString, int> kinds;
    for (const QByteArray& line : contents(received).split('\n')) {
        if (line.isEmpty()) continue;
        // JSON has to escape a tab inside a string, so the only raw tab expected in a line is the
        // separator, and two parts are right.
        const QList<QByteArray> parts = line.split('\t');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        const auto agent = agentKind(QString::fromUtf8(parts[0]));
        ASSERT_TRUE(agent) << line.toStdString();
        const auto event = ClaudeHookEvent::parse(parts[1], *agent, std::nullopt);
        ASSERT_TRUE(event) << line.toStdString();
        EXPECT_TRUE(event->conversationID) << line.toStdString();
        // Counts per agent and kind of event, with keys such as "amp:0" made from the index of the
        // variant's alternative.
        ++kinds[parts[0] + ":" + QString::number(event->kind.index())];
    }
    // Only the alternative's index is used, so callers pass an empty value of the kind they mean
    // and its fields do not matter.
    auto count = [&](const char* agent, const AgentEvent::Kind& kind) {
        return kinds.value(QString::fromLatin1(agent) + ":" + QString::number(kind.index()));
    };
    // Two OpenCode forms, each reporting a whole turn once.
    EXPECT_EQ(count("opencode", AgentEvent::SessionStarted{}), 2);
    EXPECT_EQ(count("opencode", AgentEvent::PromptSubmitted{}), 2);
    EXPECT_EQ(count("opencode", AgentEvent::ToolStarted{}), 2);
    EXPECT_EQ(count("opencode", AgentEvent::ToolFinished{}), 2);
    EXPECT_EQ(count("opencode", AgentEvent::TurnFinished{}), 2);
    EXPECT_EQ(count("amp", AgentEvent::SessionStarted{}), 1);
    EXPECT_EQ(count("amp", AgentEvent::PromptSubmitted{}), 1);
    EXPECT_EQ(count("amp", AgentEvent::ToolStarted{}), 1);
    EXPECT_EQ(count("amp", AgentEvent::TurnFinished{}), 1);
}
