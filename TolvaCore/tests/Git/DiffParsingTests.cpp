#include "TolvaCore/Git/UnifiedDiff.h"
#include "TolvaCore/Git/WordDiff.h"

#include <gtest/gtest.h>

using Kind = DiffLine::Kind;

TEST(UnifiedDiff, NumbersTheLinesOfEachHunk) {
    const QString text = "warning: before any file\n"
                         "diff --git a/src/x.c b/src/x.c\n"
                         "index 1..2 100644\n"
                         "--- a/src/x.c\n"
                         "+++ b/src/x.c\n"
                         "@@ -10,3 +10,4 @@ int f()\n"
                         " a\n-b\n+c\n+d\n e\n"
                         "\\ No newline at end of file\n"
                         "--- not a header inside a hunk\n";
    const std::vector<FileDiff> files = UnifiedDiff::parse(text);
    ASSERT_EQ(files.size(), 1u);
    const DiffLines expected = {
        {Kind::hunk, {}, {}, "@@ -10,3 +10,4 @@ int f()"},
        {Kind::context, 10, 10, "a"},
        {Kind::removed, 11, {}, "b"},
        {Kind::added, {}, 11, "c"},
        {Kind::added, {}, 12, "d"},
        {Kind::context, 12, 13, "e"},
        {Kind::removed, 13, {}, "-- not a header inside a hunk"},
    };
    EXPECT_EQ(files[0].lines, expected);
    EXPECT_EQ(files[0].oldPath, "src/x.c");
    EXPECT_EQ(files[0].newPath, "src/x.c");
    EXPECT_EQ(files[0].counts(), std::pair(2, 2));
}

TEST(UnifiedDiff, PathsOfNewDeletedRenamedAndBinaryFiles) {
    const QString text =
        "diff --git a/n.txt b/n.txt\nnew file mode 100644\n--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1,2 @@\n+1\n+2\n"
        "diff --git a/d.txt b/d.txt\ndeleted file mode 100644\n--- a/d.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"
        "diff --git a/old.txt b/new.txt\nsimilarity index 100%\nrename from old.txt\nrename to new.txt\n"
        "diff --git a/i.png b/i.png\nBinary files a/i.png and b/i.png differ\n"
        "diff --git a/a b/c b/a b/c\n--- a/a b/c\n+++ b/a b/c\n"
        "diff --git a/my file.txt b/my file.txt\n--- a/my file.txt\t\n+++ b/my file.txt\t\n"
        "diff --git a/m.c b/m.c\n@@@ -1,2 -1,2 +1,3 @@@\n+ x\n"
        "diff --git odd\n";
    const std::vector<FileDiff> files = UnifiedDiff::parse(text);
    ASSERT_EQ(files.size(), 8u);
    EXPECT_EQ(files[0].oldPath, std::nullopt);
    EXPECT_EQ(files[0].newPath, "n.txt");
    EXPECT_EQ(files[0].lines[1], (DiffLine{Kind::added, {}, 1, "1"}));
    EXPECT_EQ(files[0].lines[2], (DiffLine{Kind::added, {}, 2, "2"}));
    EXPECT_EQ(files[1].newPath, std::nullopt);
    EXPECT_EQ(files[1].path(), "d.txt");
    EXPECT_EQ(files[1].lines[1], (DiffLine{Kind::removed, 1, {}, "x"}));
    EXPECT_EQ(files[2].oldPath, "old.txt");
    EXPECT_EQ(files[2].newPath, "new.txt");
    EXPECT_TRUE(files[2].lines.empty());
    EXPECT_TRUE(files[3].isBinary);
    EXPECT_TRUE(files[3].lines.empty());
    EXPECT_EQ(files[4].oldPath, "a b/c") << "the header lines correct the split at the first \" b/\"";
    EXPECT_EQ(files[4].newPath, "a b/c");
    EXPECT_EQ(files[5].newPath, "my file.txt");
    EXPECT_TRUE(files[6].lines.empty()) << "a combined diff's header is refused";
    EXPECT_EQ(files[7].path(), "");
    EXPECT_TRUE(UnifiedDiff::parse(QString("no diff here\n")).empty());
}

TEST(UnifiedDiff, QuotedPathsAreReadBackToTheirBytes) {
    const struct {
        const char* header;  // the "diff --git" line's paths and the "---"/"+++" lines
        std::optional<QString> oldPath, newPath;
    } cases[] = {
        {"\"a/line\\nfeed.txt\" \"b/line\\nfeed.txt\"\n--- \"a/line\\nfeed.txt\"\n+++ \"b/line\\nfeed.txt\"\n",
         "line\nfeed.txt", "line\nfeed.txt"},
        {"\"a/tab\\there\" \"b/tab\\there\"\n--- \"a/tab\\there\"\n+++ \"b/tab\\there\"\n", "tab\there", "tab\there"},
        {"\"a/say \\\"hi\\\\\\\".txt\" \"b/say \\\"hi\\\\\\\".txt\"\n", "say \"hi\\\".txt", "say \"hi\\\".txt"},
        {"\"a/bell\\007\" \"b/bell\\007\"\n", "bell\a", "bell\a"},
        {"\"a/\\303\\251t\\303\\251\" \"b/\\303\\251t\\303\\251\"\n", QString::fromUtf8("été"),
         QString::fromUtf8("été")},
        {"a/plain.txt \"b/new\\tname.txt\"\n", "plain.txt", "new\tname.txt"},
        {"\"a/old\\tname.txt\" b/plain.txt\n", "old\tname.txt", "plain.txt"},
        {"\"a/new\\tfile\" \"b/new\\tfile\"\nnew file mode 100644\n--- /dev/null\n+++ \"b/new\\tfile\"\n", std::nullopt,
         "new\tfile"},
        {"\"a/ends in a backslash\\\" b/x\n", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<FileDiff> files =
            UnifiedDiff::parse(QString::fromUtf8("diff --git ") + QString::fromUtf8(c.header));
        ASSERT_EQ(files.size(), 1u) << c.header;
        EXPECT_EQ(files[0].oldPath, c.oldPath) << c.header;
        EXPECT_EQ(files[0].newPath, c.newPath) << c.header;
    }
}

TEST(UnifiedDiff, HunkHeaders) {
    const std::pair<QString, std::optional<std::pair<int, int>>> cases[] = {
        {"@@ -10,3 +10,4 @@ f", std::pair(10, 10)},
        {"@@ -0,0 +1,2 @@", std::pair(1, 1)},
        {"@@  -5  +7 @@", std::pair(5, 7)},
        {"@@ -,,3 +2 @@", std::pair(3, 2)},
        {"@@ -a +1 @@", std::nullopt},
        {"@@ +1 -1 @@", std::nullopt},
        {"@@ -1", std::nullopt},
        {"@@ - +1 @@", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(UnifiedDiff::hunkHeader(line), expected) << line.toStdString();
}

TEST(WordDiff, MarksTheChangedTokens) {
    using Ranges = std::vector<TextRange>;
    struct Case {
        QString oldLine, newLine;
        std::optional<std::pair<Ranges, Ranges>> expected;
    };
    QString many;
    for (int i = 0; i < 150; ++i) many += "a ";
    many += "b";  // 301 tokens
    const Case cases[] = {
        {"let x = 1", "let x = 2", std::pair(Ranges{{8, 1}}, Ranges{{8, 1}})},
        {"foo(bar)", "foo(baz)", std::pair(Ranges{{4, 3}}, Ranges{{4, 3}})},
        {"a.b", "a b", std::pair(Ranges{{1, 1}}, Ranges{{1, 1}})},
        {"f(a)", "f(b+c)", std::pair(Ranges{{2, 1}}, Ranges{{2, 3}})},
        {"a b c", "a x y c", std::pair(Ranges{{2, 1}}, Ranges{{2, 1}, {4, 2}})},
        {QString::fromUtf8("hello sch\xc3\xb6n"), QString::fromUtf8("hello sch\xc3\xa4n"),
         std::pair(Ranges{{6, 5}}, Ranges{{6, 5}})},
        {QString::fromUtf8("caf\xc3\xa9 ok!"), QString::fromUtf8("cafe\xcc\x81 ok?"),
         std::pair(Ranges{{7, 1}}, Ranges{{8, 1}})},
        {"same", "same", std::nullopt},
        {"", "x", std::nullopt},
        {"abc", "xyz", std::nullopt},
        {many, many + "c", std::nullopt},
        {"a b", many, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordDiff::changes(c.oldLine, c.newLine), c.expected)
            << c.oldLine.left(20).toStdString() << " / " << c.newLine.left(20).toStdString();
}
