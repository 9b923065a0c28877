/*
 * Checks the static helpers of CodexConfig with plain values: text, environment and home go in,
 * and the answer is compared. directory picks the configuration folder, featureFlag and
 * hooksDisabled scan the text of a config for switches, and hookKey builds the names that
 * hasTrustState looks up in such a text. Only the folder test needs real files, for its link.
 */
#include "Agents/Setup/CodexConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CodexConfig, FindsTheHomeFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("real"));
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("link")));
    const QString home = dir.path();
    EXPECT_EQ(CodexConfig::directory({}, home), home + "/.codex");
    EXPECT_EQ(CodexConfig::directory({{"CODEX_HOME", ""}}, home), home + "/.codex");
    // An existing folder comes back with its links resolved, so the expected side is canonical
    // too. The nonexistent paths below can't be resolved and are only cleaned:
    // /nonexistent//a/../codex becomes /nonexistent/codex.
    EXPECT_EQ(CodexConfig::directory({{"CODEX_HOME", dir.filePath("link")}}, home),
              QDir(dir.filePath("real")).canonicalPath());
    EXPECT_EQ(CodexConfig::directory({{"CODEX_HOME", "/nonexistent/codex/"}}, home), "/nonexistent/codex");
    EXPECT_EQ(CodexConfig::directory({{"CODEX_HOME", "/nonexistent//a/../codex"}}, home), "/nonexistent/codex");
}

TEST(CodexConfig, ReadsFeatureFlagsFromALineScan) {
    // codexHooks has three states: nullopt means that no bare true or false was found, as with a
    // quoted "false" or with False. hooksDisabled is true when either hooks or codex_hooks ends as
    // false. Of two lines for one key the last wins.
    const struct {
        QString text;
        std::optional<bool> codexHooks;
        bool hooksDisabled;
    } cases[] = {
        {"", std::nullopt, false},
        {"[features]\ncodex_hooks = false # off for now\n", false, true},
        {"[features]\nhooks = true\ncodex_hooks = false\n", false, true},
        {"[features]\nhooks = false\n", std::nullopt, true},
        {"features.codex_hooks = false\n", false, true},
        {"[other]\nfeatures.codex_hooks = false\n", std::nullopt, false},
        {"[other]\n[[array]]\nfeatures.codex_hooks = false\n", false, true},
        {"[ features ] # spaced\r\n\tcodex_hooks\t=\tfalse\r\n", false, true},
        {"[features]\ncodex_hooks = \"false\"\ncodex_hooks2 = false\n", std::nullopt, false},
        {"[features]\ncodex_hooks = False\n", std::nullopt, false},
        {"[features]\ncodex_hooks = false\ncodex_hooks = true\n", true, false},
        {"[features]\n==codex_hooks = false\n", false, true},
        {"[features]\ncodex_hooks =\n", std::nullopt, false},
        {"[features]\u2028codex_hooks = false", false, true},
        {"[features\ncodex_hooks = false", false, true},
        {"[features]\ncodex_hooks = false=true\n", std::nullopt, false},
    };
    for (const auto& [text, codexHooks, hooksDisabled] : cases) {
        EXPECT_EQ(CodexConfig::featureFlag("codex_hooks", text), codexHooks) << text.toStdString();
        EXPECT_EQ(CodexConfig::hooksDisabled(text), hooksDisabled) << text.toStdString();
    }
}

TEST(CodexConfig, NamesHookKeysAndFindsTheirTrust) {
    EXPECT_EQ(CodexConfig::hookKey("/Users/me/.codex/hooks.json", "UserPromptSubmit", 2),
              "/Users/me/.codex/hooks.json:user_prompt_submit:2:0");
    EXPECT_EQ(CodexConfig::hookKey("/h", "PreToolUse", 0), "/h:pre_tool_use:0:0");
    EXPECT_EQ(CodexConfig::hookKey("/h", "ABC", 1), "/h:a_b_c:1:0");

    const QString text = "[hooks.state.\"/h:stop:0:0\"]\ntrusted_hash = \"x\"\n[hooks.state.'/h:start:0:0']\n";
    EXPECT_TRUE(CodexConfig::hasTrustState({}, text));
    EXPECT_TRUE(CodexConfig::hasTrustState({"/h:stop:0:0"}, text));
    // One key short is enough for false: the table of /h:start:0:0 has no trusted_hash.
    EXPECT_FALSE(CodexConfig::hasTrustState({"/h:stop:0:0", "/h:start:0:0"}, text));
}
