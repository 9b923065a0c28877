/*
 * Checks the fixed vocabulary of agents and statuses, and the JSON form of a stored conversation.
 * Raw words must convert to enum values and back without loss, and the JSON coding uses those same
 * words. Conversations build on this: their agent member is such a word, and a bad one surfaces as
 * a decoding error.
 */
#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/AgentStatus.h"

#include "TolvaCore/Json/JsonCoding.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using K = AgentKind;

TEST(AgentKind, RawWordsMatchExactly) {
    EXPECT_EQ(agentKind(u"claude"), K::claude);
    EXPECT_EQ(agentKind(u"Claude"), std::nullopt);
    EXPECT_EQ(agentKind(u"claude "), std::nullopt);
    EXPECT_EQ(agentStatus(u"needsInput"), AgentStatus::needsInput);
    EXPECT_EQ(agentStatus(u"needsinput"), std::nullopt);
    // The round trip covers every listed value, so a new one whose two conversions disagree fails
    // here.
    for (K kind : allAgentKinds) EXPECT_EQ(agentKind(rawValue(kind)), kind);
    for (AgentStatus status : allAgentStatuses) EXPECT_EQ(agentStatus(rawValue(status)), status);
}

TEST(AgentKind, NamesAndHookFormats) {
    const struct {
        K kind;
        const char* display;
        QStringList programs;
        bool claudeFormat;
    } cases[] = {
        {K::claude, "Claude Code", {"claude", "claude-code"}, true},
        {K::codex, "Codex", {"codex"}, false},
        {K::gemini, "Gemini CLI", {"gemini", "gemini-cli"}, false},
        {K::cursor, "Cursor CLI", {"cursor-agent"}, false},
        {K::copilot, "Copilot CLI", {"copilot"}, true},
        {K::opencode, "OpenCode", {"opencode", "opencode-ai", "opencode2"}, true},
        {K::amp, "Amp", {"amp"}, true},
        {K::qwen, "Qwen Code", {"qwen", "qwen-code"}, true},
        {K::kimi, "Kimi Code", {"kimi", "kimi-code", "kimi-cli"}, true},
        {K::droid, "Droid", {"droid"}, true},
        {K::grok, "Grok", {"grok"}, true},
        {K::qoder, "Qoder", {"qodercli", "qoderclicn"}, true},
        {K::codebuddy, "CodeBuddy", {"codebuddy", "codebuddy-code"}, true},
    };
    // The rows must also stand in the order of allAgentKinds, since the loop pairs the two by
    // index.
    ASSERT_EQ(std::size(cases), allAgentKinds.size());
    QSet<QString> seen;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allAgentKinds[i], c.kind);
        EXPECT_EQ(displayName(c.kind), c.display);
        EXPECT_EQ(programNames(c.kind), c.programs);
        EXPECT_EQ(usesClaudeHookFormat(c.kind), c.claudeFormat);
        // A program name may belong to one agent only. The row's names are looked up before they
        // are added to the set; the other way round, each would find itself.
        for (const QString& name : c.programs) EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.unite(QSet<QString>(c.programs.begin(), c.programs.end()));
    }
    // There are 13 rows, so with kinds counted from zero this is the first value past them; it
    // must answer false.
    EXPECT_FALSE(usesClaudeHookFormat(AgentKind(13)));
}

TEST(AgentKind, CodesAsItsRawWord) {
    EXPECT_EQ(nlohmann::json(K::codebuddy), "codebuddy");
    EXPECT_EQ(nlohmann::json("codebuddy").get<K>(), K::codebuddy);
    EXPECT_EQ(nlohmann::json(AgentStatus::needsInput), "needsInput");
    EXPECT_EQ(nlohmann::json("failed").get<AgentStatus>(), AgentStatus::failed);
    // A string that is no known word and a value that is not a string fail with different
    // exceptions.
    EXPECT_THROW(nlohmann::json("Codex").get<K>(), JsonCoding::Failure);
    EXPECT_THROW(nlohmann::json(1).get<K>(), nlohmann::json::type_error);
    EXPECT_THROW(nlohmann::json("busy").get<AgentStatus>(), JsonCoding::Failure);
}

TEST(AgentConversation, CodesTheStoredSessionMember) {
    const auto decode = [](const char* text) { return nlohmann::json::parse(text).get<AgentConversation>(); };
    // The unknown startedAt member is ignored, and encoding the result again drops it.
    const AgentConversation minimal = decode(R"({"agent": "codex", "id": "t1", "startedAt": 5})");
    EXPECT_EQ(minimal, (AgentConversation{K::codex, "t1", std::nullopt, std::nullopt}));
    EXPECT_EQ(nlohmann::json(minimal), nlohmann::json::parse(R"({"agent": "codex", "id": "t1"})"));

    EXPECT_EQ(decode(R"({"agent": "claude", "id": "s", "title": null, "directory": "/w"})"),
              (AgentConversation{K::claude, "s", std::nullopt, "/w"}));
    // An empty title differs from an absent one: it is written out as "", while the absent
    // directory is left out.
    const AgentConversation empty{K::amp, "", "", std::nullopt};
    // nlohmann sorts object keys by default, which makes the exact text predictable.
    EXPECT_EQ(nlohmann::json(empty).dump(), R"({"agent":"amp","id":"","title":""})");
    EXPECT_EQ(nlohmann::json(empty).get<AgentConversation>(), empty);

    // The second field is a fragment to find in the error message, not the full text.
    const struct {
        const char* text;
        const char* says;
    } failures[] = {
        {R"({"id": "s"})", "\"agent\" is missing"},
        {R"({"agent": "claude"})", "\"id\" is missing"},
        {R"({"agent": "Claude", "id": "s"})", "\"Claude\" is no agent kind"},
        {R"({"agent": "claude", "id": 1})", "\"id\""},
        {R"({"agent": "claude", "id": "s", "title": 2})", "\"title\""},
        {R"(["claude", "s"])", "agent conversation"},
    };
    for (const auto& failure : failures) {
        // This route returns the failure as a value instead of throwing, so its message can be
        // read.
        const auto decoded = JsonCoding::decode<AgentConversation>(nlohmann::json::parse(failure.text));
        ASSERT_FALSE(decoded) << failure.text;
        EXPECT_TRUE(decoded.error().message.contains(QString(failure.says))) << decoded.error().message.toStdString();
    }

    // The same "x" sits once in the directory and once in the title. A hash that merely mixed the
    // members without regard to position would give both the same result.
    EXPECT_NE(qHash(AgentConversation{K::claude, "s", std::nullopt, "x"}),
              qHash(AgentConversation{K::claude, "s", "x", std::nullopt}));
}

}  // namespace
