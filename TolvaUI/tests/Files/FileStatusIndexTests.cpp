/*
 * Feeds hand-made lists of Git changes to FileStatusIndex::make and compares the file and folder
 * maps that come back, keyed by path below the project folder. The first two tests build their
 * input with one helper, and the later ones check the ranking that settles clashes, the colours,
 * the line count labels and the extension sets. No state passes between tests.
 */
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QLabel>

#include <gtest/gtest.h>

using Kind = GitFileChange::Kind;

namespace {

// Keeps the list's order and its duplicates, since some cases below depend on which change comes
// first.
GitChanges changes(const QString& prefix, std::vector<std::pair<QString, Kind>> list) {
    GitChanges result;
    result.prefix = prefix;
    for (const auto& [path, kind] : list) {
        GitFileChange change;
        change.path = path;
        change.kind = kind;
        result.changes.push_back(change);
    }
    return result;
}

}  // namespace

TEST(FileStatusIndex, KeysPathsInsideTheProjectFolder) {
    const FileStatusIndex root =
        FileStatusIndex::make(changes("", {{"a/b/c.txt", Kind::modified}, {"top.txt", Kind::added}}));
    EXPECT_EQ(root.files, (QHash<QString, Kind>{{"a/b/c.txt", Kind::modified}, {"top.txt", Kind::added}}));
    // Both parents of a/b/c.txt are marked, while top.txt marks nothing: the root has no entry of
    // its own.
    EXPECT_EQ(root.folders, (QHash<QString, Kind>{{"a/b", Kind::modified}, {"a", Kind::modified}}));

    // Only the first path lies below the prefix. app/website merely starts with the same letters,
    // app/web leaves no path once the prefix is gone, and other.txt is outside.
    const FileStatusIndex web = FileStatusIndex::make(changes("app/web", {{"app/web/src/x.ts", Kind::untracked},
                                                                          {"app/website/y.ts", Kind::modified},
                                                                          {"app/web", Kind::modified},
                                                                          {"other.txt", Kind::deleted}}));
    EXPECT_EQ(web.files, (QHash<QString, Kind>{{"src/x.ts", Kind::untracked}}));
    EXPECT_EQ(web.folders, (QHash<QString, Kind>{{"src", Kind::untracked}}));
    EXPECT_EQ(FileStatusIndex::make(std::nullopt), FileStatusIndex{});
}

TEST(FileStatusIndex, FoldersTakeTheMostImportantStatusBelowThem) {
    // The same two changes in both orders: conflicted (4) must beat modified (2) whichever comes
    // first.
    for (const auto& list : {std::vector<std::pair<QString, Kind>>{{"d/a", Kind::modified}, {"d/b", Kind::conflicted}},
                             std::vector<std::pair<QString, Kind>>{{"d/b", Kind::conflicted}, {"d/a", Kind::modified}}})
        EXPECT_EQ(FileStatusIndex::make(changes("", list)).folders.value("d"), Kind::conflicted);

    const FileStatusIndex deleted = FileStatusIndex::make(changes("", {{"gone/file", Kind::deleted}}));
    EXPECT_EQ(deleted.files.value("gone/file"), Kind::deleted);
    // A deletion marks its file but no folder, though it ranks above a modification.
    EXPECT_TRUE(deleted.folders.isEmpty());

    // For a path listed twice the higher rank wins, so deleted (3) replaces modified (2). Added
    // and untracked both rank 1, and on a tie the first stays.
    const FileStatusIndex twice = FileStatusIndex::make(
        changes("", {{"x/f", Kind::modified}, {"x/f", Kind::deleted}, {"y/g", Kind::added}, {"y/g", Kind::untracked}}));
    EXPECT_EQ(twice.files.value("x/f"), Kind::deleted);
    // The folder keeps the modification's mark, as the deletion does not climb.
    EXPECT_EQ(twice.folders.value("x"), Kind::modified);
    EXPECT_EQ(twice.files.value("y/g"), Kind::added);

    // Climbing stops at a folder already marked as important.
    const FileStatusIndex deep = FileStatusIndex::make(
        changes("", {{"a/b/c/one", Kind::conflicted}, {"a/b/c/two", Kind::modified}, {"a/z", Kind::renamed}}));
    EXPECT_EQ(deep.folders.value("a/b/c"), Kind::conflicted);
    // The rename in a/z comes last and ranks 2, so it must not lower the 4 that climbed from
    // a/b/c.
    EXPECT_EQ(deep.folders.value("a"), Kind::conflicted);
}

TEST(FileStatusIndex, PrioritiesAndColours) {
    const std::pair<Kind, int> priorities[] = {{Kind::modified, 2},  {Kind::added, 1},     {Kind::deleted, 3},
                                               {Kind::renamed, 2},   {Kind::copied, 2},    {Kind::typeChanged, 2},
                                               {Kind::untracked, 1}, {Kind::conflicted, 4}};
    for (const auto& [kind, priority] : priorities) EXPECT_EQ(FileStatusIndex::priority(kind), priority);
    InterfaceStyle style;
    style.update("Default Dark");
    EXPECT_EQ(FileStatusIndex::color(Kind::modified, style), QColor("#ff9f0a"));
    EXPECT_EQ(FileStatusIndex::color(Kind::copied, style), QColor("#32d74b"));
    EXPECT_EQ(FileStatusIndex::color(Kind::conflicted, style), QColor("#ff5a4f"));
}

TEST(FileStatusIndex, LineCountLabels) {
    InterfaceStyle style;
    // A zero side is left out, except that no change at all still shows +0. The minus is U+2212,
    // not a hyphen.
    const std::pair<DiffStat, QStringList> cases[] = {
        {{0, 0}, {"+0"}}, {{0, 3}, {"\u22123"}}, {{5, 3}, {"+5", "\u22123"}}, {{2, 0}, {"+2"}}};
    for (const auto& [lines, texts] : cases) {
        LineCountLabel label(lines, style);
        QStringList shown;
        for (QLabel* part : label.findChildren<QLabel*>()) shown.append(part->text());
        EXPECT_EQ(shown, texts);
    }
}

TEST(FileKinds, Extensions) {
    EXPECT_EQ(FileKinds::imageExtensions().size(), 13);
    EXPECT_EQ(FileKinds::previewExtensions().size(), 31);
    EXPECT_TRUE(FileKinds::imageExtensions().contains(QStringLiteral("PNG").toLower()));
    EXPECT_FALSE(FileKinds::imageExtensions().contains("pdf"));
    EXPECT_FALSE(FileKinds::previewExtensions().contains("pdf"));
}
