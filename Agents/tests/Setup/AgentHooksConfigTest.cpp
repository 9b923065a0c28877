/*
 * Checks how our hook entries are added to, recognised in and removed from the settings text of
 * eleven agents, all in memory, with fixtures for the expected bytes. Ten of them go through
 * HooksFile::Document and JSONValue; Kimi's TOML is edited as text, as one block between markers,
 * with install, state and removal calls of its own. The helpers turn text into JSON and back, so a
 * test can compare either structure or exact bytes. Entries that mention TOLVA_AGENT_HOOK stand in
 * for ours and are set beside a user's own, to show which of the two an edit may change.
 */
#include "Agents/Setup/AgentHooksConfig.h"
#include "Agents/tests/SetupTesting.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using State = AgentHooksConfig::InstallState;

// Holds pointers to the shared configs, not copies. An agent added here also needs two fixtures,
// such as hooks/claude.json and hooks/claude-user.json, because the golden test builds their names
// from the agent's raw value.
const QList<const AgentHooksConfig*>& allConfigs() {
    static const QList<const AgentHooksConfig*> configs{
        &AgentHooksConfig::claude(),    &AgentHooksConfig::codex(), &AgentHooksConfig::gemini(),
        &AgentHooksConfig::qwen(),      &AgentHooksConfig::kimi(),  &AgentHooksConfig::qoder(),
        &AgentHooksConfig::codebuddy(), &AgentHooksConfig::droid(), &AgentHooksConfig::grok(),
        &AgentHooksConfig::copilot(),   &AgentHooksConfig::cursor()};
    return configs;
}

// Text that does not parse is recorded as a failure together with the text itself, and the test
// goes on with a default JSONValue.
JSONValue json(QByteArrayView text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << std::string(text.data(), size_t(text.size()));
    return value ? *value : JSONValue();
}

// Renders through a fresh document, so the layout comes from the renderer alone and not from any
// text the value was parsed from.
QByteArray render(const JSONValue& value) {
    HooksFile::Document document;
    document.value = value;
    return document.rendered();
}

// Gives the bytes a settings file would hold after installing. No bytes stands for a file that
// does not exist; Kimi sees that as empty text, while the JSON agents let Document::parse turn it
// into a document that can be edited.
QByteArray installed(const AgentHooksConfig& config, const std::optional<QByteArray>& bytes) {
    if (config.agent == AgentKind::kimi) {
        const QString text = bytes ? QString::fromUtf8(*bytes) : QString();
        return config.installingBlock(text).toUtf8();
    }
    auto document = HooksFile::Document::parse(bytes);
    EXPECT_TRUE(document);
    auto value = config.installing(document->value);
    EXPECT_TRUE(value);
    // Only the value is swapped. The document that parsed the input also renders the result, so
    // whatever it noted about the input can still shape the output.
    document->value = *value;
    return document->rendered();
}

// This is a JSON string literal, with its outer quotes and escaped inner ones, so it can be pasted
// straight into JSON text.
const QByteArray ourClaude =
    R"("[ -x \"${TOLVA_AGENT_HOOK-}\" ] && exec \"$TOLVA_AGENT_HOOK\" claude; cat >/dev/null")";

// One group as it stands in an event's list, with a single handler inside. The text before the
// handler, {"hooks": [, is 11 characters and the text after it, ]}, is 2; tests below cut the bare
// handler out with those numbers.
QByteArray ourGroup(const char* timeout = "10") {
    return R"({"hooks": [{"type": "command", "command": )" + ourClaude + R"(, "timeout": )" + timeout + "}]}";
}

}  // namespace

TEST(AgentHooksConfig, WritesTheGoldenEntriesForEachAgent) {
    for (const AgentHooksConfig* config : allConfigs()) {
        const QString agent = rawValue(config->agent);
        const QString extension = config->agent == AgentKind::kimi ? ".toml" : ".json";
        const QByteArray user = SetupTesting::fixture(config->agent == AgentKind::kimi ? "hooks/user-config.toml"
                                                                                       : "hooks/user-settings.json");
        EXPECT_EQ(installed(*config, std::nullopt), SetupTesting::fixture("hooks/" + agent + extension))
            << agent.toStdString();
        // The second fixture starts from a user's file, so it pins down where our entries go among
        // foreign ones and that the rest survives.
        const QByteArray withUser = installed(*config, user);
        EXPECT_EQ(withUser, SetupTesting::fixture("hooks/" + agent + "-user" + extension)) << agent.toStdString();
        // Installing is settled: a second pass changes nothing and reads as current.
        EXPECT_EQ(installed(*config, withUser), withUser) << agent.toStdString();
        if (config->agent == AgentKind::kimi)
            EXPECT_EQ(config->tomlInstallState(QString::fromUtf8(withUser)), State::current);
        else
            EXPECT_EQ(config->installState(json(withUser)), State::current) << agent.toStdString();
    }
}

// With the variable set to an executable, exec replaces the shell and cat is never reached.
// Otherwise the test in brackets fails and cat reads the event to its end, so the agent can write
// it all and the hook still succeeds. The form ${TOLVA_AGENT_HOOK-} gives an empty string when the
// variable is unset, even in a shell that treats unset variables as errors.
TEST(AgentHooksConfig, TheCommandRunsTheSessionsHookProgramOrSwallowsTheEvent) {
    const QString command = AgentHooksConfig::claude().command();
    EXPECT_EQ(command,
              QStringLiteral("[ -x \"${TOLVA_AGENT_HOOK-}\" ] && exec \"$TOLVA_AGENT_HOOK\" claude; cat >/dev/null"));
    EXPECT_EQ(command.indexOf(u"claude"), 58);
    // Gemini's group differs from Claude's in more than the agent's name: it carries a "name" and
    // a timeout of 10000, where the Claude groups here use 10.
    EXPECT_EQ(render(AgentHooksConfig::gemini().group("SessionStart")),
              "{\n  \"hooks\": [\n    {\n      \"type\": \"command\",\n      \"name\": \"Tolva\",\n      \"command\": "
              "\"[ -x \\\"${TOLVA_AGENT_HOOK-}\\\" ] && exec \\\"$TOLVA_AGENT_HOOK\\\" gemini; cat >/dev/null\",\n"
              "      \"timeout\": 10000\n    }\n  ]\n}\n");
}

// Absent means that no entry of ours was found, even where the shape is unusable, such as an
// object in place of an event's list. Outdated means that ours are there but not exactly as an
// install would leave them: in one event only, with another timeout, under an event we do not use,
// or twice.
TEST(AgentHooksConfig, TellsTheInstallState) {
    const AgentHooksConfig& claude = AgentHooksConfig::claude();
    // The last rows edit this rendered text, so their search strings follow the renderer's
    // spacing, as in "PreToolUse": [ with one space. A user's group in front leaves the state
    // current; a second group of ours makes it outdated.
    const QByteArray current = installed(claude, std::nullopt);
    // The "Stop" row drops the closing ]} of this group and appends our handler plus its own
    // closing, which gives one group holding both the user's handler and ours. That is outdated
    // although a proper group of ours follows it.
    const QByteArray user = R"({"matcher": "Bash", "hooks": [{"type": "command", "command": "audit"}]})";
    const struct {
        QByteArray document;
        State state;
    } cases[] = {
        {"[]", State::absent},
        {"{}", State::absent},
        {R"({"hooks": []})", State::absent},
        {R"({"hooks": {"PreToolUse": [)" + user + "]}}", State::absent},
        {R"({"hooks": {"PreToolUse": )" + ourGroup() + "}}", State::absent},
        {R"({"hooks": {"PreToolUse": [)" + ourGroup() + "]}}", State::outdated},
        {R"({"hooks": {"PreToolUse": [)" + ourGroup("5") + "]}}", State::outdated},
        {R"({"hooks": {"Gone": [)" + ourGroup() + "]}}", State::outdated},
        {current, State::current},
        {QByteArray(current).replace(R"("PreToolUse": [)", R"("PreToolUse": [)" + user + ","), State::current},
        {QByteArray(current).replace(R"("PreToolUse": [)", R"("PreToolUse": [)" + ourGroup() + ","), State::outdated},
        {QByteArray(current).replace(R"("Stop": [)",
                                     R"("Stop": [)" + user.chopped(2) + ", " + ourGroup().mid(11) + ","),
         State::outdated},
    };
    for (const auto& [document, state] : cases)
        EXPECT_EQ(claude.installState(json(document)), state) << document.toStdString();
}

TEST(AgentHooksConfig, InstallsBesideTheUsersEntriesAndReplacesOnlyOurs) {
    const AgentHooksConfig& claude = AgentHooksConfig::claude();
    const QByteArray user = R"({"hooks": [{"type": "command", "command": "audit"}]})";
    // Our handler sits inside the user's group here: mid skips the 11 characters before it, and
    // the length, 13 less than the whole, also leaves off the 2 after it.
    const QByteArray mixed =
        R"({"hooks": [{"type": "command", "command": "audit"}, )" + ourGroup().mid(11, ourGroup().size() - 13) + "]}";
    // Takes the text of one event's list and gives back that list after installing, so the cases
    // below can ignore the other events.
    auto preToolUse = [&](const QByteArray& list) {
        auto value = claude.installing(json(R"({"hooks": {"PreToolUse": )" + list + "}}"));
        EXPECT_TRUE(value);
        return value ? *value->value("hooks")->value("PreToolUse") : JSONValue();
    };
    const JSONValue ours = claude.group("PreToolUse");

    EXPECT_EQ(preToolUse("[" + user + "]"), JSONValue::array({json(user), ours}));
    // The user's group loses our handler but stays, and ours comes back as a group of its own
    // behind it.
    EXPECT_EQ(preToolUse("[" + mixed + "]"), JSONValue::array({json(user), ours}));
    // The stale group in second place is replaced where it stands instead of moving to the end, so
    // the user's last group stays last.
    EXPECT_EQ(preToolUse("[" + mixed + ", " + ourGroup("5") + ", " + user + "]"),
              JSONValue::array({json(user), ours, json(user)}));
    EXPECT_EQ(preToolUse("[" + ourGroup("5") + ", " + ourGroup() + "]"), JSONValue::array({ours}));
    EXPECT_EQ(preToolUse("[]"), JSONValue::array({ours}));

    // Events we no longer use lose our entries, and disappear once nothing is left.
    const auto cleaned = claude.installing(
        json(R"({"hooks": {"Gone": [)" + ourGroup() + R"(], "Kept": [)" + mixed + R"(], "Empty": [], "Odd": 3}})"));
    ASSERT_TRUE(cleaned);
    const JSONValue& hooks = *cleaned->value("hooks");
    EXPECT_FALSE(hooks.value("Gone"));
    EXPECT_EQ(*hooks.value("Kept"), JSONValue::array({json(user)}));
    EXPECT_EQ(*hooks.value("Empty"), JSONValue::array());
    EXPECT_EQ(hooks.value("Odd")->text(), "3");
    // With "Gone" removed, "Kept" moves up to first place: the user's events keep their order and
    // ours come after them.
    EXPECT_EQ(hooks.members()[0].key, "Kept");
}

// Installing needs an object at the top, an object under "hooks" and a list under each event we
// write to. The "Other" case shows that an event we do not use may have any shape.
TEST(AgentHooksConfig, RefusesShapesItCannotEdit) {
    for (const QByteArray& document : {QByteArray("[]"), QByteArray(R"({"hooks": []})"),
                                       QByteArray(R"({"hooks": {"Stop": {}}})"), QByteArray("\"text\"")})
        EXPECT_EQ(AgentHooksConfig::claude().installing(json(document)).error(),
                  AgentHooksConfig::SettingsError::unexpectedStructure)
            << document.toStdString();
    EXPECT_FALSE(AgentHooksConfig::removingHooks(json("[]")));
    EXPECT_TRUE(AgentHooksConfig::claude().installing(json(R"({"hooks": {"Other": {}}})")));
}

// A container goes only when taking out our entry emptied it. In the first row the "Stop" list and
// then "hooks" itself disappear, while an empty {} or [] that was there before stays. Unlike
// installing, removal accepts a "hooks" of the wrong type and returns it unchanged. In the last
// row a "command" that is no string keeps the entry, although "bash" names our variable.
TEST(AgentHooksConfig, RemovesOnlyOurEntries) {
    const struct {
        QByteArray before, after;
    } cases[] = {
        {R"({"a": 1, "hooks": {"Stop": [)" + ourGroup() + R"(]}, "version": 1})", R"({"a": 1, "version": 1})"},
        {R"({"hooks": {}})", R"({"hooks": {}})"},
        {R"({"hooks": []})", R"({"hooks": []})"},
        {R"({"hooks": {"Stop": [], "Go": [)" + ourGroup() + "]}}", R"({"hooks": {"Stop": []}})"},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "mine"}, {"command": "$TOLVA_AGENT_HOOK"}]}]}})",
         R"({"hooks": {"Stop": [{"hooks": [{"command": "mine"}]}]}})"},
        {R"({"version": 1, "hooks": {"stop": [{"command": "$TOLVA_AGENT_HOOK"}, {"bash": "mine"}]}})",
         R"({"version": 1, "hooks": {"stop": [{"bash": "mine"}]}})"},
        {R"({"hooks": {"Stop": [{"command": 3, "bash": "$TOLVA_AGENT_HOOK"}]}})",
         R"({"hooks": {"Stop": [{"command": 3, "bash": "$TOLVA_AGENT_HOOK"}]}})"},
    };
    for (const auto& [before, after] : cases) {
        const auto removed = AgentHooksConfig::removingHooks(json(before));
        ASSERT_TRUE(removed) << before.toStdString();
        // Both sides are rendered, so the compact text of the table compares equal to the edited
        // value whatever its spacing.
        EXPECT_EQ(render(*removed), render(json(after))) << before.toStdString();
    }
}

// Cursor and Copilot files carry a "version" beside "hooks". A missing one is put in front of the
// user's keys; an existing one is kept whatever its value and place, so x, version and hooks make
// three members.
TEST(AgentHooksConfig, FlatStylesGetAVersionFirstAndKeepAnExistingOne) {
    const auto added = AgentHooksConfig::cursor().installing(json(R"({"x": 1})"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->members()[0].key, "version");
    EXPECT_EQ(added->members()[0].value.text(), "1");
    const auto kept = AgentHooksConfig::copilot().installing(json(R"({"x": 1, "version": "two"})"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->members()[1].value.text(), "two");
    EXPECT_EQ(kept->members().size(), 3u);
}

TEST(AgentHooksConfig, FindsGroupPositionsAndTheUsersSwitch) {
    const AgentHooksConfig& codex = AgentHooksConfig::codex();
    const QByteArray user = R"({"hooks": [{"command": "mine"}]})";
    HooksFile::Document document;
    document.value = *codex.installing(json(R"({"hooks": {"Stop": [)" + user + ", " + user + "]}}"));
    const QMap<QString, int> indexes = codex.groupIndexes(document);
    // QMap::value gives 0 for a missing key, so this count is what shows that "SessionStart"
    // really has a position and is not just defaulting to 0.
    EXPECT_EQ(indexes.size(), codex.events.size());
    // The user's two groups take positions 0 and 1, which puts ours at 2.
    EXPECT_EQ(indexes.value("Stop"), 2);
    EXPECT_EQ(indexes.value("SessionStart"), 0);

    EXPECT_TRUE(AgentHooksConfig::areHooksDisabled(json(R"({"disableAllHooks": true, "disableAllHooks": false})")));
    // Only the boolean true switches hooks off. The string "true", a missing key and a top level
    // that is no object all count as not disabled.
    for (const char* off : {R"({"disableAllHooks": "true"})", R"({"disableAllHooks": false})", "{}", "[true]"})
        EXPECT_FALSE(AgentHooksConfig::areHooksDisabled(json(off))) << off;
}

// A block runs from one header line to the next, and lines before the first header form a block
// too. Text inside a multi-line string is never a header: four quotes open such a string and leave
// it open, so [not] stays in the same block. The split looks at lines and not at values, so the
// array row "  [1]," begins a block as well. Line endings, CRLF included, are not part of the
// lines.
TEST(AgentHooksConfig, SplitsTOMLIntoBlocksByHeader) {
    const struct {
        QString text;
        QList<QStringList> blocks;
        QList<bool> hooks;
    } cases[] = {
        {"", {}, {}},
        {"a = 1\n[x]\nb = 2\n", {{"a = 1"}, {"[x]", "b = 2"}}, {false, false}},
        {"[[hooks]] # ours\r\nc = 1\r\n[[ hooks ]]\n", {{"[[hooks]] # ours", "c = 1"}, {"[[ hooks ]]"}}, {true, false}},
        {"s = \"\"\"\n[not]\n\"\"\"\n[t]", {{"s = \"\"\"", "[not]", "\"\"\""}, {"[t]"}}, {false, false}},
        {"s = '''\n[not]\n'''", {{"s = '''", "[not]", "'''"}}, {false}},
        {"a = [\n  [1],\n]", {{"a = ["}, {"  [1],", "]"}}, {false, false}},
        {"s = \"\"\"\"\n[not]", {{"s = \"\"\"\"", "[not]"}}, {false}},
    };
    for (const auto& [text, blocks, hooks] : cases) {
        const auto found = AgentHooksConfig::TOMLBlock::blocks(text);
        // Must stop the test on a mismatch, because the loop below indexes the expected lists by
        // the found blocks.
        ASSERT_EQ(found.size(), blocks.size()) << text.toStdString();
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].lines, blocks[i]) << text.toStdString();
            EXPECT_EQ(found[i].isHooks, hooks[i]) << text.toStdString();
        }
    }
}

TEST(AgentHooksConfig, KeepsTheUsersTOMLAroundOurBlock) {
    const AgentHooksConfig& kimi = AgentHooksConfig::kimi();
    // Installing into empty text gives the bare block, which then serves as a building piece for
    // the expected texts below.
    const QString block = kimi.installingBlock(QString());
    EXPECT_EQ(block.count(u'\n'), 66);
    EXPECT_TRUE(block.startsWith(AgentHooksConfig::blockStart));
    EXPECT_EQ(kimi.tomlInstallState(QString()), State::absent);
    EXPECT_EQ(kimi.tomlInstallState(block), State::current);

    // Indentation, trailing spaces, comments and blank lines inside the block do not count as
    // changes; the state depends on what the tables say.
    const QString messy = QString(block).replace("timeout = 10\n[[hooks]]", "  timeout = 10   \n# note\n\n[[hooks]]");
    EXPECT_EQ(kimi.tomlInstallState(messy), State::current);
    EXPECT_EQ(kimi.tomlInstallState(QString(block).replace("timeout = 10\n[[hooks]]\nevent = \"SessionEnd\"",
                                                           "timeout = 5\n[[hooks]]\nevent = \"SessionEnd\"")),
              State::outdated);
    // The first piece is whatever precedes the first table. The text is put together again from
    // only the first two tables, in reverse order, so it no longer matches what an install writes.
    const QStringList tables = block.split("[[hooks]]");
    EXPECT_EQ(kimi.tomlInstallState(tables[0] + "[[hooks]]" + tables[2] + "[[hooks]]" + tables[1]), State::outdated);

    // Both results start from "before"; removal is not run on the installed text. Trailing blank
    // lines shrink until one stands before the block, and the file's CRLF endings are used for the
    // block too. A start marker without its end costs the user only that marker line. A block with
    // user text after it moves to the end.
    const struct {
        QString before, installedText, removedText;
    } cases[] = {
        {"", block, ""},
        {"a = 1\n\n\n", "a = 1\n\n" + block, "a = 1\n"},
        {"a = 1\r\n", QString("a = 1\n\n" + block).replace("\n", "\r\n"), "a = 1\r\n"},
        {"# >>> Tolva agent status\na = 1\n", "a = 1\n\n" + block, "a = 1\n"},
        {block + "[[hooks]]\nevent = \"Mine\"\n", "[[hooks]]\nevent = \"Mine\"\n\n" + block,
         "[[hooks]]\nevent = \"Mine\"\n"},
        // What the user wrote after our end marker stays theirs.
        {block + "user = true\n", "user = true\n\n" + block, "user = true\n"},
        {block, block, ""},
    };
    for (const auto& [before, installedText, removedText] : cases) {
        EXPECT_EQ(kimi.installingBlock(before), installedText) << before.toStdString();
        EXPECT_EQ(AgentHooksConfig::removingBlock(before), removedText) << before.toStdString();
    }
}

// Quote marks inside a one-line string or a comment must not be read as the start of a multi-line
// string, or the block after them would seem to be string content and a second one would be added.
// The row ending in five quotes closes its string with the last three, the two before them being
// content.
TEST(AgentHooksConfig, QuotesInStringsAndCommentsLeaveOneTOMLBlockAndTheUsersBytes) {
    const AgentHooksConfig& kimi = AgentHooksConfig::kimi();
    const QString block = kimi.installingBlock(QString());
    const QString shapes[] = {
        "note = '\"\"\"'\n",
        "# long prompts go in \"\"\" strings\n",
        "note = \"'''\"\n",
        "k = 1 # '''\n",
        "say = \"the \\\"\\\"\\\" mark\"\n",
        "s = '''x'''\n",
        "s = \"\"\"one \\\"\"\" two\"\"\"\n",
        "s = \"\"\"\nfirst\n[not]\nlast\"\"\"\"\"\n",
        "s = '''\n\"\"\"\n'''\n",
        "[table]\nkey = '\"\"\"' # \"\"\" too\n",
        "[[hooks]]\nevent = \"Mine\"\ncommand = 'echo \"\"\"'\n",
        // Not TOML: a string left open before our block.
        "open = \"\"\"\n",
    };
    for (const QString& user : shapes) {
        const QString once = kimi.installingBlock(user);
        // Each shape ends in one newline, so exactly one more makes the blank line before the
        // block, and removal has to take that one away again.
        EXPECT_EQ(once, user + "\n" + block) << user.toStdString();
        EXPECT_EQ(kimi.installingBlock(once), once) << user.toStdString();
        EXPECT_EQ(kimi.tomlInstallState(once), State::current) << user.toStdString();
        EXPECT_EQ(AgentHooksConfig::removingBlock(once), user) << user.toStdString();
    }
}
