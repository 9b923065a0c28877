/*
 * Checks how a list of local changes becomes the rows of the changes tree. Most cases go through
 * one table: the rows are flattened to text by shape, so a single comparison covers order, nesting
 * and ids. The other tests look at what that text leaves out, the paths and folder names a row
 * carries, and at the helpers that pick a group and strip the prefix. The input is written out in
 * each call, so no repository is needed.
 */
#include "Files/Changes/ChangeTree.h"

#include <gtest/gtest.h>

using Kind = GitFileChange::Kind;

namespace {

LocalChange change(const QString& path, Kind kind = Kind::modified) { return {path, std::nullopt, kind, std::nullopt}; }

// Each row as "<depth> <id>".
QStringList shape(const std::vector<ChangeTree::Row>& rows) {
    // A file row two levels down with the id "f:a/f" becomes "2 f:a/f". Other members of a row are
    // not compared here.
    QStringList lines;
    for (const auto& row : rows) lines << QString::number(row.depth) + u' ' + row.id;
    return lines;
}

}  // namespace

TEST(ChangeTree, RowsOfEachLayout) {
    struct Case {
        const char* name;
        std::vector<LocalChange> changes;
        bool byFolder;
        QSet<QString> collapsed;
        QString prefix;
        QStringList rows;
    };
    // Ids start with g: for a group, d: for a folder and f: for a file. A folder's id also names
    // its group, so the same folder under two groups has two ids. By folder, file2 comes before
    // file10 and readme before Setup; in the flat list bytes decide, so the capital S comes before
    // every small letter and file10 before file2.
    const std::vector<Case> cases = {
        {"nothing", {}, true, {}, {}, {}},
        {"only untracked",
         {change("b", Kind::untracked), change("a", Kind::untracked)},
         true,
         {},
         {},
         {"0 g:unversioned", "1 f:a", "1 f:b"}},
        {"groups in their order",
         {change("u", Kind::untracked), change("m"), change("c", Kind::conflicted), change("d", Kind::deleted)},
         true,
         {},
         {},
         {"0 g:conflicts", "1 f:c", "0 g:changes", "1 f:d", "1 f:m", "0 g:unversioned", "1 f:u"}},
        {"a chain of folders is one row",
         {change("a/b/c/y.txt"), change("a/b/c/x.txt")},
         true,
         {},
         {},
         {"0 g:changes", "1 d:changes:a/b/c", "2 f:a/b/c/x.txt", "2 f:a/b/c/y.txt"}},
        {"a folder with a file of its own is not merged",
         {change("a/f"), change("a/b/g")},
         true,
         {},
         {},
         {"0 g:changes", "1 d:changes:a", "2 d:changes:a/b", "3 f:a/b/g", "2 f:a/f"}},
        {"top files after the folders",
         {change("z"), change("a/f")},
         true,
         {},
         {},
         {"0 g:changes", "1 d:changes:a", "2 f:a/f", "1 f:z"}},
        {"the file manager's order by folder",
         {change("file10"), change("Setup"), change("file2"), change("readme")},
         true,
         {},
         {},
         {"0 g:changes", "1 f:file2", "1 f:file10", "1 f:readme", "1 f:Setup"}},
        {"byte order in the flat list",
         {change("file10"), change("Setup"), change("file2"), change("readme")},
         false,
         {},
         {},
         {"0 g:changes", "1 f:Setup", "1 f:file10", "1 f:file2", "1 f:readme"}},
        {"the prefix is left out of folders, not of ids",
         {change("app/src/m.c"), change("docs/x")},
         true,
         {},
         "app",
         {"0 g:changes", "1 d:changes:docs", "2 f:docs/x", "1 d:changes:src", "2 f:app/src/m.c"}},
        {"doubled and trailing slashes",
         {change("a//b/c")},
         true,
         {},
         {},
         {"0 g:changes", "1 d:changes:a/b", "2 f:a//b/c"}},
        {"a collapsed group",
         {change("a/f"), change("u", Kind::untracked)},
         true,
         {"g:changes"},
         {},
         {"0 g:changes", "0 g:unversioned", "1 f:u"}},
        {"a collapsed folder",
         {change("a/f"), change("a/b/g"), change("c/h"), change("z")},
         true,
         {"d:changes:a"},
         {},
         {"0 g:changes", "1 d:changes:a", "1 d:changes:c", "2 f:c/h", "1 f:z"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(shape(ChangeTree::rows(each.changes, each.byFolder, each.collapsed, each.prefix)), each.rows);
    }
}

TEST(ChangeTree, RowsCarryEveryPathBeneathThemAndTheirNames) {
    const std::vector<LocalChange> changes{change("a/b/g"), change("a/f"), change("c", Kind::conflicted)};
    // Collapsing both leaves three rows: g:conflicts, g:changes and d:changes:a, so index 2 is the
    // folder.
    const auto rows = ChangeTree::rows(changes, true, {"d:changes:a", "g:conflicts"}, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].files, QStringList{"c"}) << "a collapsed group still lists its files";
    // Compared as sets, which leaves the order of the paths beneath a folder open.
    EXPECT_EQ(QSet<QString>(rows[2].files.cbegin(), rows[2].files.cend()), (QSet<QString>{"a/b/g", "a/f"}));
    EXPECT_EQ(std::get<ChangeTree::Folder>(rows[2].kind), (ChangeTree::Folder{"a", "a"}));

    const auto chained = ChangeTree::rows({change("x/y/z/f")}, true, {}, {});
    // Row 0 is the group, row 1 the merged chain and row 2 the file. The merged folder is named by
    // the whole chain, not by its last part.
    EXPECT_EQ(std::get<ChangeTree::Folder>(chained[1].kind), (ChangeTree::Folder{"x/y/z", "x/y/z"}));
    EXPECT_EQ(chained[2].change()->path, "x/y/z/f");
}

TEST(ChangeTree, GroupsAndRelativePaths) {
    EXPECT_EQ(ChangeTree::group(Kind::conflicted), ChangeTree::Group::conflicts);
    EXPECT_EQ(ChangeTree::group(Kind::untracked), ChangeTree::Group::unversioned);
    for (const Kind kind : {Kind::modified, Kind::added, Kind::deleted, Kind::renamed, Kind::copied, Kind::typeChanged})
        EXPECT_EQ(ChangeTree::group(kind), ChangeTree::Group::changes);
    EXPECT_EQ(ChangeTree::relativePath("app/src/m.c", "app"), "src/m.c");
    // The prefix counts only as a whole folder name: apps/m.c begins with the letters app but does
    // not lie in that folder, so it comes back unchanged.
    EXPECT_EQ(ChangeTree::relativePath("apps/m.c", "app"), "apps/m.c");
    EXPECT_EQ(ChangeTree::relativePath("docs/x", ""), "docs/x");
}
