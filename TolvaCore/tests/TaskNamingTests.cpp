/*
 * Checks how a task's prompt becomes a title, how text becomes a slug, and how names are made
 * unique, drawn at random and accepted as branch names. The title and slug tests run tables of
 * input and expected result, while the branch test runs one list that must pass and one that must
 * fail. The functions are called directly, and the only state passed in is the set of taken names.
 */
#include "TolvaCore/TaskNaming.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace TaskNaming;

TEST(TaskNaming, TitleIsTheFirstLineWithTextCutAtEightyCharacters) {
    const QString family = QString::fromUtf8("👨‍👩‍👧");  // one character of eight UTF-16 units
    const QString e = QString::fromUtf8("e\u0301");                  // e with a combining accent: one character
    // Blank lines before the text are skipped, whichever line break ends them, and the chosen line
    // is trimmed. The limit counts characters as a reader sees them, so 80 families, 640 UTF-16
    // units, stay whole. Trimming also follows the cut: 79 letters, two spaces and a "b" are cut
    // to 79 letters and a space, the space goes, and the ellipsis comes after the 79 letters.
    const struct {
        QString prompt;
        std::optional<QString> title;
    } cases[] = {
        {"Fix the login page", "Fix the login page"},
        {"\n  \t\n\r\n   Fix it  \t\nsecond line", "Fix it"},
        {QString::fromUtf8("\u2028\u2029\u0085\v\fFix it"), "Fix it"},
        {" \t\n\r\n \u2028  ", std::nullopt},
        {"", std::nullopt},
        {QString(80, u'a'), QString(80, u'a')},
        {QString(81, u'a'), QString(80, u'a') + QChar(0x2026)},
        {QString(79, u'a') + "  b", QString(79, u'a') + QChar(0x2026)},
        {family.repeated(80), family.repeated(80)},
        {family.repeated(81), family.repeated(80) + QChar(0x2026)},
        {e.repeated(81), e.repeated(80) + QChar(0x2026)},
    };
    for (const auto& c : cases) EXPECT_EQ(title(c.prompt), c.title) << c.prompt.toStdString();
}

TEST(TaskNaming, SlugsAreShortLowerCaseAsciiWords) {
    // Two limits apply, six words and 40 characters. Six words of six letters with five hyphens
    // would be 41, so the sixth is dropped whole and 34 remain; a single word of 50 letters is cut
    // at 40 instead. Text with no letter or digit gives an empty slug, which callers must be ready
    // for.
    const std::pair<const char*, const char*> cases[] = {
        {"Fix the Login Page!", "fix-the-login-page"},
        {"naïve résumé", "naive-resume"},
        {"a b c d e f g", "a-b-c-d-e-f"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
        {"!?.,;:-- ... ##", ""},
        {"", ""},
        {"aaaaaa bbbbbb cccccc dddddd eeeeee ffffff gggggg hhhhhh", "aaaaaa-bbbbbb-cccccc-dddddd-eeeeee"},
        {"Привет мир", "privet-mir"},
        {"Ελληνικά", "ellenika"},
        {"Straße_über  ÆON 2024", "stra-e-uber-on-2024"},  // ß and Æ are not ASCII letters
        {"feature/Add-OAuth2 (v2)", "feature-add-oauth2-v2"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(slug(QString::fromUtf8(text)), expected) << text;
}

TEST(TaskNaming, UniqueNamesCountFromTwo) {
    const QSet<QString> taken{"abyssinian", "abyssinian-2"};
    auto isTaken = [&](const QString& name) { return taken.contains(name); };
    // The plain name and "-2" are both taken, so the count goes on to 3; a free name, as below,
    // comes back without a number.
    EXPECT_EQ(unique("abyssinian", isTaken), "abyssinian-3");
    EXPECT_EQ(unique("bengal", isTaken), "bengal");
}

TEST(TaskNaming, RandomWordsComeFromTheList) {
    EXPECT_EQ(words().size(), 28);
    EXPECT_EQ(words().first(), "abyssinian");
    EXPECT_EQ(words().last(), "turkish-van");
    // The draw is random, so the test can only ask that each of 50 results is in the list.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(words().contains(randomWord()));
    EXPECT_EQ(branchPrefix, "tolva/");
}

TEST(TaskNaming, BranchNamesFollowGitsRules) {
    for (const char* good : {"tolva/abyssinian", "feature/x@y", "x.lock/y", "main", "a.b", "ünï/code"})
        EXPECT_TRUE(isValidBranchName(QString::fromUtf8(good))) << good;
    // Two of the literals are split before their last "b" because a hex escape takes in every hex
    // digit that follows: "\x7fb" would be read as one number.
    for (const char* bad : {"",
                            "-x",
                            "/x",
                            "x/",
                            "x.",
                            "x.lock",
                            "a..b",
                            "a//b",
                            "a@{1}",
                            "@",
                            "a b",
                            "a:b",
                            "a\\b",
                            "a\tb",
                            "a\x7f"
                            "b",
                            ".hidden",
                            "feature/.x",
                            "a~1",
                            "a^",
                            "a?",
                            "a*",
                            "a[b",
                            "a\xe2\x80\x8b"
                            "b" /* zero-width space, a format character */})
        EXPECT_FALSE(isValidBranchName(QString::fromUtf8(bad))) << bad;
}
