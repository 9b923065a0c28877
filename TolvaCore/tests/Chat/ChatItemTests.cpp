/*
 * Checks the small values a chat is made of and the helpers that read text into them: line counts
 * of a diff, timestamps, equality of notices, tagged text and the cap on long output. Where a test
 * loops over a table, it usually prints the row's input on a mismatch, so a failing row can be
 * found without a debugger. The tests share no state and can run in any order.
 */
#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/TranscriptTags.h"

#include <gtest/gtest.h>

namespace {

// A line counts by its first character, except that "---" and "+++" lines are file headers. In the
// first row that leaves "-old" and "+new", so 1 and 1; the hunk header and the context line "
// same" add nothing. The blank lines that end the third row add nothing either.
TEST(ChatFileChange, CountsOnlyChangedLinesOfADiff) {
    const struct {
        const char* diff;
        qint64 added, removed;
    } cases[] = {
        {"--- a/f\n+++ b/f\n@@ -1 +1 @@\n-old\n+new\n same", 1, 1},
        {"", 0, 0},
        {"+a\n+b\n-c\n\n", 2, 1},
    };
    for (const auto& c : cases) {
        const ChatFileChange change(QStringLiteral("f"), ChatFileChange::Kind::update, QString::fromUtf8(c.diff));
        EXPECT_EQ(change.added, c.added) << c.diff;
        EXPECT_EQ(change.removed, c.removed) << c.diff;
        EXPECT_EQ(change.diff, QString::fromUtf8(c.diff));
    }
}

// created() makes a diff out of plain content: a hunk header with the number of lines, then each
// line behind a "+". A final newline closes the last line and does not open another, so "a\nb\n"
// and "\n\n" both have 2 lines. Empty content gives a header with the count 0.
TEST(ChatFileChange, NewFileAddsEveryLine) {
    const struct {
        const char* content;
        const char* diff;
        qint64 added;
    } cases[] = {
        {"a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b", 2},
        {"", "@@ -0,0 +1,0 @@\n", 0},
        {"\n\n", "@@ -0,0 +1,2 @@\n+\n+", 2},
        {"++x\ny", "@@ -0,0 +1,2 @@\n+++x\n+y", 1},  // a "+++" line is a file header to the counter
    };
    for (const auto& c : cases) {
        const ChatFileChange change = ChatFileChange::created(QStringLiteral("f"), QString::fromUtf8(c.content));
        EXPECT_EQ(change.kind, ChatFileChange::Kind::add);
        EXPECT_EQ(change.diff, QString::fromUtf8(c.diff)) << c.content;
        EXPECT_EQ(change.added, c.added) << c.content;
        EXPECT_EQ(change.removed, 0);
    }
}

TEST(ChatTool, SumsLineCountsOverChanges) {
    ChatTool tool;
    EXPECT_EQ(tool.lineCounts(), std::make_pair(qint64(0), qint64(0)));
    // The first change adds 1 and removes 1, and the created file adds its 2 lines, which makes 3
    // and 1.
    tool.changes = {ChatFileChange(QStringLiteral("a"), ChatFileChange::Kind::update, QStringLiteral("+1\n-2")),
                    ChatFileChange::created(QStringLiteral("b"), QStringLiteral("x\ny\n"))};
    EXPECT_EQ(tool.lineCounts(), std::make_pair(qint64(3), qint64(1)));
}

// A text needs a date, a time and a zone to be read; without the zone it gives no date, since its
// moment would be a guess. Fractions are optional, and an offset is converted: 13:00:05+0100 is
// noon in GMT.
TEST(ChatItem, ReadsTimestampsInGMT) {
    const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0, 5), Qt::UTC);
    const struct {
        std::optional<QString> text;
        std::optional<QDateTime> date;
    } cases[] = {
        {QStringLiteral("2026-03-01T12:00:05.250Z"), noon.addMSecs(250)},
        {QStringLiteral("2026-03-01T12:00:05Z"), noon},
        {QStringLiteral("2026-03-01T13:00:05+0100"), noon},
        {QStringLiteral("2026-03-01"), std::nullopt},
        {QStringLiteral("2026-03-01T12:00:05"), std::nullopt},
        {QStringLiteral("yesterday"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatItem::date(c.text), c.date) << c.text.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(ChatNotice, ComparesCaseAndPayload) {
    EXPECT_NE(ChatNotice::interrupted(), ChatNotice::compacted());
    EXPECT_EQ(ChatNotice::worked(5), ChatNotice::worked(5));
    EXPECT_NE(ChatNotice::worked(5), ChatNotice::worked(6));
    EXPECT_NE(ChatNotice::info(QStringLiteral("x")), ChatNotice::error(QStringLiteral("x")));
}

// The text runs from the first opening tag to the first closing tag after it, and is not trimmed.
// A closing tag that comes earlier is passed over, and a second opening tag is plain text.
TEST(TranscriptTags, FindsTaggedText) {
    const struct {
        const char* text;
        std::optional<QString> inner;
    } cases[] = {
        {"x<command-name> /model </command-name>y", QStringLiteral(" /model ")},
        {"<command-name>/model", std::nullopt},
        {"</command-name><command-name>a</command-name>", QStringLiteral("a")},
        {"<command-name>a<command-name>b</command-name>", QStringLiteral("a<command-name>b")},
    };
    for (const auto& c : cases) EXPECT_EQ(taggedText(u"command-name", QString::fromUtf8(c.text)), c.inner) << c.text;
}

// The whole text, apart from blank space around it, must be one element with the same name at both
// ends. Attributes, an empty name or words after the closing tag make it ordinary text.
TEST(TranscriptTags, RecognisesASingleElement) {
    const struct {
        const char* text;
        bool element;
    } cases[] = {
        {"\n\n<system-reminder>\nbe brief\n</system-reminder>\n\n", true},
        {"<a_1-b>x</a_1-b>", true},
        {"<reminder>x</reminder> and more", false},
        {"<reminder kind=\"x\">y</reminder kind=\"x\">", false},
        {"<>x</>", false},
        {"<reminder>x</other>", false},
        {"plain", false},
        {"<unclosed", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTagElement(QString::fromUtf8(c.text)), c.element) << c.text;
}

TEST(TruncatedOutput, CapsAtTwentyThousandCharacters) {
    const QString exact(20000, u'x');
    EXPECT_EQ(ClaudeTranscript::truncatedOutput(exact), exact);
    // The mark comes on top of the 20000 characters that are kept, on a line of its own.
    EXPECT_EQ(ClaudeTranscript::truncatedOutput(exact + u'y'), exact + QStringLiteral("\n…"));
    // Counted as the user sees them: an accented letter built of two code units is one.
    const QString accented = QStringLiteral("e\u0301").repeated(20000);
    // This string has 40000 code units, so a cap that went by size() would cut it in half.
    EXPECT_EQ(ClaudeTranscript::truncatedOutput(accented), accented);
    EXPECT_EQ(ClaudeTranscript::truncatedOutput(accented + u'z'), accented + QStringLiteral("\n…"));
}

}  // namespace
