/*
 * Covers the choice of a session's title from several candidates, and the text helpers behind it.
 * clean strips decoration from a raw title, resolve walks the candidates in order of preference,
 * and isInformative decides whether a terminal title says more than the agent, its status or the
 * place already do. comparable, titleWords and isLocation give the normal forms and the location
 * test, checked here on their own.
 */
#include "TolvaCore/Agents/SessionTitle.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using K = AgentKind;

TEST(SessionTitle, CleansLeadingSymbols) {
    // Only the start loses symbols: spinners, emoji, the variation selector U+FE0F and whitespace,
    // including the no-break space. A trailing "✅" stays, and so does a trailing newline, although
    // trailing spaces and tabs go.
    const struct {
        QString raw;
        QString cleaned;
    } cases[] = {
        {QString::fromUtf8("⠋ Building app"), "Building app"},
        {QString::fromUtf8("✳\uFE0F Claude Code"), "Claude Code"},
        {QString::fromUtf8("🤖 \t fix tests \t"), "fix tests"},
        {QString::fromUtf8("Deploy ✅"), QString::fromUtf8("Deploy ✅")},
        {QString::fromUtf8("✅ ⠙ "), ""},
        {QString::fromUtf8("\n✳ title\n"), "title\n"},
        {QString::fromUtf8("\u00A0x"), "x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SessionTitle::clean(c.raw), c.cleaned) << c.raw.toStdString();
}

// The order is own name, agent title, informative terminal title, prompt, and then the agent's
// name or the program. Blank text counts as missing, so " \n" as own name lets "Fix login"
// through, and if nothing is left the result is nullopt.
TEST(SessionTitle, ResolvesInOrderOfTrust) {
    // Read at run time because the tilde row needs a directory that really lies in the current
    // user's home to match "~/proj".
    const QString home = QDir::homePath();
    const struct {
        const char* name;
        std::optional<QString> own, agentTitle, terminal, prompt;
        std::optional<K> agent;
        std::optional<QString> program;
        QString directory;
        std::optional<QString> expected;
    } cases[] = {
        {"own name wins", "  Mine \n", "Fix login", "npm run dev", "p", K::claude, "zsh", "/w", "Mine"},
        {"blank own name", " \n", "Fix login", "npm run dev", "p", K::claude, "zsh", "/w", "Fix login"},
        {"agent title over terminal title", std::nullopt, "Fix login", "Refactor parser", "p", K::claude, "", "/w",
         "Fix login"},
        {"agent's own name is no title", std::nullopt, std::nullopt, "Claude Code", std::nullopt, K::claude, "", "/w",
         "Claude Code"},
        {"informative command line", std::nullopt, std::nullopt, "claude --resume abc", "p", K::claude, "", "/w",
         "claude --resume abc"},
        {"bare command line", std::nullopt, std::nullopt, "claude --continue", "the prompt", K::claude, "", "/w",
         "the prompt"},
        {"agent and directory name", std::nullopt, std::nullopt, "Codex - shop", std::nullopt, K::codex, "",
         "/src/shop", "Codex"},
        {"agent and status", std::nullopt, std::nullopt, "Codex: thinking", std::nullopt, K::codex, "", "/src/shop",
         "Codex"},
        {"agent and a bracketed status", std::nullopt, std::nullopt, "Codex (working)", std::nullopt, K::codex, "",
         "/w", "Codex"},
        {"status word alone", std::nullopt, std::nullopt, QString::fromUtf8("⠋ Action Required"), std::nullopt, K::amp,
         "", "/w", "Amp"},
        {"spinner before a real title", std::nullopt, std::nullopt, QString::fromUtf8("⠋ Port the parser"), "p",
         K::claude, "", "/w", "Port the parser"},
        {"a path", std::nullopt, std::nullopt, "~/src/app", std::nullopt, std::nullopt, "vim", "/w", "vim"},
        {"a shell prompt", std::nullopt, std::nullopt, "me@box: ~/src", std::nullopt, std::nullopt, "zsh", "/w", "zsh"},
        {"a colon without an at sign", std::nullopt, std::nullopt, "Build: /tmp", std::nullopt, std::nullopt, "make",
         "/w", "Build: /tmp"},
        {"the directory itself", std::nullopt, std::nullopt, "at " + home + "/proj", std::nullopt, std::nullopt, "zsh",
         home + "/proj", "zsh"},
        {"the directory with a tilde", std::nullopt, std::nullopt, "vim ~/proj", std::nullopt, std::nullopt, "vim",
         home + "/proj", "vim"},
        {"no agent, a command", std::nullopt, std::nullopt, "npm run dev", std::nullopt, std::nullopt, "node", "/w",
         "npm run dev"},
        {"a single path word with an agent", std::nullopt, std::nullopt, "src/main.rs", std::nullopt, K::gemini, "",
         "/w", "Gemini CLI"},
        {"the program", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "  htop ", "/w", "htop"},
        {"nothing", std::nullopt, std::nullopt, "", "  ", std::nullopt, " ", "/w", std::nullopt},
        {"a mark that turns what follows around", std::nullopt, std::nullopt, QString::fromUtf8("invoice\u202Efdp.exe"),
         std::nullopt, std::nullopt, "zsh", "/w", "invoice\\u{202e}fdp.exe"},
        {"the same mark in an agent's title", std::nullopt, QString::fromUtf8("Fix \u202Egnp.exe"), std::nullopt,
         std::nullopt, K::claude, "claude", "/w", "Fix \\u{202e}gnp.exe"},
        {"the same mark in a prompt", std::nullopt, std::nullopt, std::nullopt, QString::fromUtf8("run \u202Eexe"),
         std::nullopt, "zsh", "/w", "run \\u{202e}exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionTitle::resolve(c.own, c.agentTitle, c.terminal, c.prompt, c.agent, c.program, c.directory),
                  c.expected)
            << c.name;
    }
}

TEST(SessionTitle, ComparableFormsAndLocations) {
    // Bracketed parts go, separators and the ellipsis turn into breaks, and the rest is
    // lower-cased with single spaces.
    EXPECT_EQ(SessionTitle::comparable(QString::fromUtf8("Codex — (busy) [x]  Shop · main…")), "codex shop main");
    // Unbalanced brackets: a stray closing one is dropped, an unclosed opening one takes the rest
    // of the text with it.
    EXPECT_EQ(SessionTitle::comparable(u"a) b (c"), "a b");
    EXPECT_EQ(SessionTitle::titleWords(u"--a|b::c"), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(SessionTitle::isLocation(u"  /usr/local"));
    // A shell prompt counts as a location when user@host: is followed by a path starting with / or
    // ~; whitespace after the colon is allowed.
    EXPECT_TRUE(SessionTitle::isLocation(u"u@h:\t~"));
    // Fails because of the space before the at sign; the next one fails because "src" starts with
    // neither / nor ~.
    EXPECT_FALSE(SessionTitle::isLocation(u"u @h:/x"));
    EXPECT_FALSE(SessionTitle::isLocation(u"u@h: src"));
    EXPECT_FALSE(SessionTitle::isInformative("", std::nullopt, "/w"));
    EXPECT_FALSE(SessionTitle::isInformative("claude", K::claude, "/"));
    // "ready" is a status word, so nothing is left beyond the agent's name; "shipped" is not one,
    // so the title stands.
    EXPECT_FALSE(SessionTitle::isInformative("Qwen Code ready", K::qwen, "/w"));
    EXPECT_TRUE(SessionTitle::isInformative("Qwen Code shipped", K::qwen, "/w"));
}

}  // namespace
