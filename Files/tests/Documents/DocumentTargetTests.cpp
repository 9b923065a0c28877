/*
 * Table-driven checks of what a document target derives from its values: joined paths, last path
 * components, titles and icons, a commit's subject and body, and equality with hashing. The two
 * helpers supply a commit with fixed fields and an open document around a given target, so an
 * expected string depends on the case at hand alone. Nothing here touches the disk, and the tests
 * share no state.
 */
#include "Files/Documents/DocumentTarget.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The default date is a fixed instant, not the current time, so two calls with the same message
// give equal commits. The set lookup at the end of the last test relies on that. The hash is
// longer than seven characters, which lets titles show it being cut to "0123456".
CommitReference commit(const QString& message, const QDateTime& date = QDateTime::fromSecsSinceEpoch(1700000000)) {
    return {QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210"), message, QStringLiteral("Ada"),
            date};
}

// Both ids are new on each call, so expected values can rest on the target only.
OpenDocument document(const DocumentTarget& target) {
    return {QUuid::createUuid(), QUuid::createUuid(), target, false};
}

}  // namespace

// A root may or may not end in a separator. "/p" and "/p/" must give the same result, the root "/"
// must not lead to "//etc/hosts", and an empty path gives the root with no separator added.
TEST(DocumentTarget, AbsolutePathsJoinRootAndPathWithOneSeparator) {
    const struct {
        const char* root;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/p", "", "/p"},
        {"/p", "src/a.c", "/p/src/a.c"},
        {"/p/", "src/a.c", "/p/src/a.c"},
        {"/", "etc/hosts", "/etc/hosts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentTarget::file(c.root, c.path).absolutePath(), c.expected) << c.root << " + " << c.path;
}

// "a//" needs more than one trailing separator dropped. "/" is the exception: it stays as it is,
// since stripping it would leave a name with nothing in it.
TEST(DocumentTarget, LastPathComponentsIgnoreATrailingSeparator) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"docs/README.md", "README.md"},
        {"README.md", "README.md"},
        {"src/", "src"},
        {"/", "/"},
        {"", ""},
        {"a//", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(lastPathComponent(c.path), c.expected) << c.path;
}

TEST(DocumentTarget, TitlesIconsAndSymbolsFollowTheKind) {
    const QString root = QStringLiteral("/repo");
    // The message has a body, so the commit title also proves that only the subject is used, with
    // no line break in the tab.
    const CommitReference twoParagraphs = commit(QStringLiteral("Fix the parser\n\nIt dropped the last line.\n"));
    const struct {
        DocumentTarget target;
        const char* title;
        // The icon name is the raw last path component, while the title is made fit for display:
        // the file with U+202E keeps that character here but has it spelled out in its title.
        // Targets other than plain files expect no icon name.
        std::optional<QString> fileIcon;
        const char* symbol;
    } cases[] = {
        {DocumentTarget::file(root, "docs/README.md"), "README.md", QStringLiteral("README.md"), "doc"},
        {DocumentTarget::workingTree(root, "docs/README.md", std::nullopt, false), "README.md", std::nullopt,
         "plusminus"},
        {DocumentTarget::commitFile(root, "src/a.c", twoParagraphs, std::nullopt), "a.c (0123456)", std::nullopt,
         "clock.arrow.circlepath"},
        {DocumentTarget::commitOf(root, "", twoParagraphs), "Commit 0123456: Fix the parser", std::nullopt,
         "clock.arrow.circlepath"},
        {DocumentTarget::commitOf(root, "", commit("")), "Commit 0123456: ", std::nullopt, "clock.arrow.circlepath"},
        {DocumentTarget::log(root, "lib/util.c", true), "History: util.c", std::nullopt, "clock.arrow.circlepath"},
        {DocumentTarget::log(root, "lib/util.c", false), "Git Log", std::nullopt, "clock.arrow.circlepath"},
        {DocumentTarget::allChanges(root, "app"), "All Changes", std::nullopt, "list.bullet.rectangle"},
        // Names show what they hold: no reversed order, no line break.
        {DocumentTarget::file(root, QStringLiteral("rtl\u202etxt.exe")), "rtl\\u{202e}txt.exe",
         QStringLiteral("rtl\u202etxt.exe"), "doc"},
        {DocumentTarget::workingTree(root, "two\nlines.txt", std::nullopt, false), "two\u240alines.txt", std::nullopt,
         "plusminus"},
    };
    for (const auto& c : cases) {
        const OpenDocument open = document(c.target);
        EXPECT_EQ(open.title(), c.title);
        EXPECT_EQ(open.fileIconName(), c.fileIcon) << c.title;
        EXPECT_EQ(open.symbolName(), c.symbol) << c.title;
    }
}

// Seven characters is the most a title takes from a hash, not a required length. A three-character
// hash must come out unpadded.
TEST(DocumentTarget, AShortHashIsUsedWhole) {
    CommitReference shortOne = commit(QStringLiteral("Init"));
    shortOne.hash = QStringLiteral("abc");
    EXPECT_EQ(document(DocumentTarget::commitOf("/r", "", shortOne)).title(), "Commit abc: Init");
    EXPECT_EQ(document(DocumentTarget::commitFile("/r", "x.h", shortOne, std::nullopt)).title(), "x.h (abc)");
}

// The body is trimmed at both ends, so the blank line after the subject, the two spaces of
// indentation and the closing line feeds all go. A message with no line feed, or with nothing
// after it, has an empty body.
TEST(DocumentTarget, CommitSubjectAndBodySplitAtTheFirstLineFeed) {
    const struct {
        const char* message;
        const char* subject;
        const char* body;
    } cases[] = {
        {"Fix the parser\n\n  It dropped the last line.\n\n", "Fix the parser", "It dropped the last line."},
        {"One line only", "One line only", ""},
        {"", "", ""},
        {"Subject\n", "Subject", ""},
    };
    for (const auto& c : cases) {
        const CommitReference reference = commit(c.message);
        EXPECT_EQ(reference.subject(), c.subject) << c.message;
        EXPECT_EQ(reference.body(), c.body) << c.message;
    }
}

TEST(DocumentTarget, EveryCarriedValueAndTheMachineTellTargetsApart) {
    const QString root = QStringLiteral("/repo");
    const QUuid machine = QUuid::createUuid();
    const CommitReference first = commit("Add");
    // Differs from the first commit by one second and nothing else, so equality must look at the
    // date too.
    const CommitReference redated = commit("Add", first.date.addSecs(1));
    const QList<DocumentTarget> distinct{
        DocumentTarget::file(root, "a.c"),
        DocumentTarget::file(root, "a.c", machine),
        DocumentTarget::file("/other", "a.c"),
        DocumentTarget::workingTree(root, "a.c", std::nullopt, false),
        DocumentTarget::workingTree(root, "a.c", std::nullopt, true),
        DocumentTarget::workingTree(root, "a.c", QStringLiteral("old.c"), false),
        DocumentTarget::commitFile(root, "a.c", first, std::nullopt),
        DocumentTarget::commitOf(root, "a.c", first),
        DocumentTarget::commitOf(root, "a.c", redated),
        DocumentTarget::log(root, "a.c", true),
        DocumentTarget::log(root, "a.c", false),
        DocumentTarget::allChanges(root, "a.c"),
    };
    QSet<DocumentTarget> hashed;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        hashed.insert(distinct[i]);
        // Compares the full square, so each pair is tested in both directions and the diagonal
        // checks that a target equals itself.
        for (qsizetype j = 0; j < distinct.size(); ++j) EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
    }
    // A set drops equal entries, so a smaller size would mean two targets were taken for one.
    EXPECT_EQ(hashed.size(), distinct.size());
    // This target is built anew from equal values. Finding it requires equal targets to have equal
    // hashes, which the size check above cannot show.
    EXPECT_TRUE(hashed.contains(DocumentTarget::commitOf(root, "a.c", commit("Add"))));
}
