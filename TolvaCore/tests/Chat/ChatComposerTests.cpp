/*
 * Checks the pure text side of the chat's input: which word of a draft asks for completion, how
 * candidates are ranked and written back into the draft, how attachments are named and escaped,
 * and how an agent's input box is read off terminal text. No connection or event loop is needed,
 * since each call maps its arguments straight to a value. The pieces build on each other: a
 * completion replaces the word the parser found, and the search for unsent text starts from the
 * lines read out of the box. Most checks run from tables, whose failure message names the row.
 */
#include "TolvaCore/Chat/AgentInputBox.h"
#include "TolvaCore/Chat/ChatAttachment.h"
#include "TolvaCore/Chat/ChatCompletion.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QStringList texts(const std::vector<ChatCompletion>& completions) {
    QStringList result;
    for (const ChatCompletion& completion : completions) result << completion.text;
    return result;
}

}  // namespace

TEST(ChatCompletion, TheDraftsLastWordIsAFileOrALeadingCommand) {
    using Kind = ChatCompletion::Kind;
    // A slash counts only as the draft's first character, so "fix /clear" gives nothing, and a
    // second slash makes "/usr/bin" a path, not a command. Whitespace ends a word: "/clear " has
    // no open word left, while the line feed in "line\n@a" lets a new one begin.
    const struct {
        const char* draft;
        std::optional<ChatCompletion::Word> word;
    } cases[] = {
        {"", std::nullopt},
        {"/", ChatCompletion::Word{Kind::command, ""}},
        {"/co", ChatCompletion::Word{Kind::command, "co"}},
        {"fix /clear", std::nullopt},
        {"/usr/bin", std::nullopt},
        {"look at @src/ma", ChatCompletion::Word{Kind::file, "src/ma"}},
        {"@", ChatCompletion::Word{Kind::file, ""}},
        {"line\n@a", ChatCompletion::Word{Kind::file, "a"}},
        {"/clear ", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatCompletion::word(c.draft), c.word) << c.draft;
}

TEST(ChatCompletion, RanksPrefixesThenSubstringsThenScatteredLetters) {
    const auto claude = ChatCompletion::commands(AgentKind::claude);
    // An ASSERT, because the lines below index claude[7] and would read past the end of a shorter
    // list.
    ASSERT_EQ(claude.size(), 17u);
    EXPECT_EQ(ChatCompletion::commands(AgentKind::codex).size(), 9u);
    EXPECT_TRUE(ChatCompletion::commands(AgentKind::gemini).empty());
    EXPECT_EQ(claude[7], (ChatCompletion{ChatCompletion::Kind::command, "/model", "Choose the model", true}));
    EXPECT_EQ(claude[7].id(), "command/model");

    // An empty query must keep the order of the built-in list, which is what the user sees after
    // typing just "/".
    EXPECT_EQ(ChatCompletion::ranked(claude, ""), claude);
    // All four begin with "co" after the slash, so the slash takes no part in the match. "mdl"
    // below matches no substring and is found through m-o-d-e-l, and "REV" shows that case is
    // ignored.
    EXPECT_EQ(texts(ChatCompletion::ranked(claude, "co")), (QStringList{"/cost", "/config", "/compact", "/context"}));
    EXPECT_EQ(texts(ChatCompletion::ranked(claude, "mdl")), QStringList{"/model"});
    EXPECT_EQ(texts(ChatCompletion::ranked(claude, "REV")), (QStringList{"/review", "/security-review"}));
    EXPECT_EQ(texts(ChatCompletion::ranked(claude, "zz")), QStringList());
    const std::vector<ChatCompletion> files = {{ChatCompletion::Kind::file, "src/main/", {}, false},
                                               {ChatCompletion::Kind::file, "main.c", {}, false}};
    // The input order is reversed: "main.c" starts with the query, while "src/main/" merely
    // contains it.
    EXPECT_EQ(texts(ChatCompletion::ranked(files, "main")), (QStringList{"main.c", "src/main/"}));
}

TEST(ChatCompletion, AppliedReplacesTheLastWordAndFoldersTakeNoSpace) {
    const ChatCompletion folder{ChatCompletion::Kind::file, "src/main/", {}, false};
    const ChatCompletion file{ChatCompletion::Kind::file, "src/main.c", {}, false};
    const ChatCompletion command{ChatCompletion::Kind::command, "/compact", {}, false};
    EXPECT_TRUE(folder.isFolder());
    EXPECT_FALSE(file.isFolder());
    // A folder leaves the word open so that completion can go on inside it. A file or a command is
    // finished, and its trailing space closes the word.
    EXPECT_EQ(folder.applied("look @src/ma"), "look @src/main/");
    EXPECT_EQ(file.applied("look @src/ma"), "look @src/main.c ");
    EXPECT_EQ(command.applied("/co"), "/compact ");
}

TEST(ChatAttachment, NamesEscapesAndJoinsPaths) {
    const QDateTime pasted(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::systemTimeZone());
    EXPECT_EQ(ChatAttachment::fileName("paste", "png", pasted), "paste-20250102-030405.png");
    // The same instant given in UTC must still yield the local 03:04:05, so the name can't depend
    // on the time zone the caller's value carries.
    EXPECT_EQ(ChatAttachment::fileName("paste", "png", pasted.toUTC()), "paste-20250102-030405.png") << "local time";

    EXPECT_EQ(ChatAttachment::shellEscaped("/tmp/plain-name_1.png"), "/tmp/plain-name_1.png");
    EXPECT_EQ(ChatAttachment::shellEscaped("/tmp/a b (1).png"), "/tmp/a\\ b\\ \\(1\\).png");
    // Space, tab, quotes, brackets and shell operators each get a backslash, the backslash itself
    // included. The last two characters, ~ and %, pass through unchanged.
    EXPECT_EQ(ChatAttachment::shellEscaped(" \\()[]{}<>\"'`!#$&;|*?\t~%"),
              "\\ \\\\\\(\\)\\[\\]\\{\\}\\<\\>\\\"\\'\\`\\!\\#\\$\\&\\;\\|\\*\\?\\\t~%");
    EXPECT_EQ(ChatAttachment::pathText({"/a b.png", "/c.png"}), "/a\\ b.png /c.png ");
    // The closing space is added even when there are no paths, so a caller with no attachments
    // must not send this text.
    EXPECT_EQ(ChatAttachment::pathText({}), " ");

    // Same name and same data, yet two ids: attachments are told apart by id, so one of two
    // identical images can be removed alone.
    const ChatAttachment one = ChatAttachment::make("a.png", "x"), two = ChatAttachment::make("a.png", "x");
    EXPECT_NE(one.id, two.id);
}

TEST(AgentInputBox, ReadsTheBoxEachAgentDraws) {
    // Forty line characters count as a border. The "short rule" row uses five and is rejected.
    const QString rule(40, u'\u2500');
    const struct {
        const char* name;
        AgentKind agent;
        QString screen;
        std::optional<QStringList> lines;
    } cases[] = {
        {"claude box", AgentKind::claude,
         "output\n" + rule + "\n❯ fix the bug\n  and the test\n\n  end  \n" + rule + "\n  ? for shortcuts",
         QStringList{"fix the bug", "and the test", "", "end"}},
        {"claude empty prompt", AgentKind::claude, rule + "\n  ❯ \n" + rule, QStringList{""}},
        {"claude single rule", AgentKind::claude, "❯ text\n" + rule, std::nullopt},
        {"claude no glyph", AgentKind::claude, rule + "\n> text\n" + rule, std::nullopt},
        {"claude nothing between", AgentKind::claude, rule + "\n" + rule, std::nullopt},
        {"claude short rule", AgentKind::claude, "─────\n❯ text\n─────", std::nullopt},
        {"claude last two rules", AgentKind::claude, rule + "\n❯ old\n" + rule + "\n❯ new\n" + rule,
         QStringList{"new"}},
        {"codex lower prompt", AgentKind::codex, "› first\n  more\n\n› second\n  wrapped\nfooter\n  not box",
         QStringList{"second", "wrapped"}},
        {"codex blank ends", AgentKind::codex, "› one\n   \n  two", QStringList{"one"}},
        {"codex none", AgentKind::codex, "no prompt here", std::nullopt},
        {"gemini", AgentKind::gemini, rule + "\n❯ text\n" + rule, std::nullopt},
    };
    // For Claude the text between the last two rules counts, and a blank line inside it is kept as
    // an empty entry. For Codex the last prompt glyph starts the box, and a blank or unindented
    // line ends it, so "footer" cuts off "not box".
    for (const auto& c : cases) EXPECT_EQ(AgentInputBox::lines(c.screen, c.agent), c.lines) << c.name;
}

TEST(AgentInputBox, FindsTheLatestSendsTheBoxStillHolds) {
    const QString rule(40, u'\u2500');
    const auto claude = [&](const QString& box) { return rule + u'\n' + box + u'\n' + rule; };
    // In the first row the box runs "first part" and "second part" together and wraps inside the
    // second, yet both sends are recognised, so the comparison can't depend on whitespace. They
    // come back as sent, joined by a line feed, and "older" is left out because the box doesn't
    // hold it.
    const struct {
        const char* name;
        QString screen;
        QStringList recent;
        std::optional<QString> unsent;
    } cases[] = {
        {"last two",
         claude("❯ first partsecond\n  part"),
         {"older", "first part", "second part"},
         "first part\nsecond part"},
        {"only last", claude("❯ second part"), {"first part", "second part"}, "second part"},
        {"placeholder", claude("❯ [Pasted text #1 +40 lines]"), {"a", "long paste"}, "long paste"},
        {"no match", claude("❯ something else"), {"a"}, std::nullopt},
        {"empty box", claude("❯ "), {"a"}, std::nullopt},
        {"no recent", claude("❯ a"), {}, std::nullopt},
        {"no box", "❯ a", {"a"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentInputBox::unsentText(c.screen, AgentKind::claude, c.recent), c.unsent) << c.name;
    // An empty box is a list with one empty string, not nullopt. unsentText gives nullopt for both
    // an empty and an absent box, so a caller that must tell them apart needs lines().
    EXPECT_EQ(AgentInputBox::lines(claude("❯ "), AgentKind::claude), QStringList{""}) << "the box is there, empty";
}
