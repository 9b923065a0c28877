/*
 * Checks the functions that turn the tree's state into what is shown, without any widget or disk.
 * Tables of cases cover where a row for a new entry is inserted and what a click does to the
 * selection and its anchor. Direct calls cover which parts of a name are marked and which ink the
 * name gets.
 */
#include "Files/SidePanel/FileTreeDisplay.h"
#include "Tolva/tests/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

FileTreeRow row(const QString& path, int depth, bool isDirectory = true) {
    // The name is the last part of the path: "a/b/c.txt" gives "c.txt".
    return {{path, path.section('/', -1), isDirectory}, depth, false, false, FileTreeRow::Contents::shown};
}

// A row for a new entry is written as "+" and its depth, so that comparing the lists checks its
// place and its indent together.
QStringList identities(const QList<FileTreeDisplayRow>& rows) {
    QStringList shown;
    for (const FileTreeDisplayRow& each : rows)
        shown.append(each.kind == FileTreeDisplayRow::Kind::creating ? QStringLiteral("+%1").arg(each.depth)
                                                                     : each.identity());
    return shown;
}

TEST(FileTreeDisplay, ACreateRowGoesUnderItsListedFolderElseFirst) {
    const QList<FileTreeRow> rows{row("a", 0), row("a/b", 1), row("a/b/c.txt", 2, false), row("d.txt", 0, false)};
    // Creating in "a/b", which is at depth 1, puts the row right after it at depth 2. An unlisted
    // folder such as "x/y" gives no place to go under, so the row comes first at depth 0 instead
    // of being lost.
    const struct {
        const char* name;
        std::optional<FileTreeEdit> editing;
        QStringList shown;
    } cases[] = {
        {"no edit", std::nullopt, {"a", "a/b", "a/b/c.txt", "d.txt"}},
        {"a rename", FileTreeEdit::rename({"d.txt", "d.txt", false}), {"a", "a/b", "a/b/c.txt", "d.txt"}},
        {"in the root", FileTreeEdit::create("", false), {"+0", "a", "a/b", "a/b/c.txt", "d.txt"}},
        {"in a listed folder", FileTreeEdit::create("a/b", true), {"a", "a/b", "+2", "a/b/c.txt", "d.txt"}},
        {"in a folder not listed", FileTreeEdit::create("x/y", false), {"+0", "a", "a/b", "a/b/c.txt", "d.txt"}},
    };
    for (const auto& c : cases) EXPECT_EQ(identities(FileTreeDisplay::rows(rows, c.editing)), c.shown) << c.name;
    EXPECT_EQ(identities(FileTreeDisplay::rows({}, FileTreeEdit::create("", true))), QStringList({"+0"}))
        << "an empty root lists the create row alone";
    // The control character in front keeps this identity apart from ordinary paths.
    EXPECT_EQ(FileTreeDisplay::rows({}, FileTreeEdit::create("", true)).first().identity(), QString("\u0001new"));
}

TEST(FileTreeDisplay, ClicksSelectTogglesAndRanges) {
    const QStringList listed{"a", "b", "c", "d"};
    using Selection = FileTreeDisplay::Selection;
    // The result holds the selection, the anchor and a flag that is true where the click acts as a
    // plain one. Shift from anchor "d" to "b" takes the rows between them in listed order and
    // leaves the anchor at "d"; an anchor that is not listed spans no range, so the click counts
    // as plain.
    const struct {
        const char* name;
        QSet<QString> selection;
        std::optional<QString> anchor;
        QString path;
        Qt::KeyboardModifiers modifiers;
        Selection result;
    } cases[] = {
        {"plain click", {"a", "b"}, "a", "c", {}, {{"c"}, "c", true}},
        {"ctrl adds", {"a"}, "a", "c", Qt::ControlModifier, {{"a", "c"}, "c", false}},
        {"ctrl on the only selected row empties the selection", {"b"}, "b", "b", Qt::ControlModifier, {{}, "b", false}},
        {"shift selects the range, anchor kept", {"b"}, "b", "d", Qt::ShiftModifier, {{"b", "c", "d"}, "b", false}},
        {"shift backwards", {"d"}, "d", "b", Qt::ShiftModifier, {{"b", "c", "d"}, "d", false}},
        {"shift without an anchor is a plain click", {}, std::nullopt, "c", Qt::ShiftModifier, {{"c"}, "c", true}},
        {"shift from an anchor no longer listed", {"gone"}, "gone", "c", Qt::ShiftModifier, {{"c"}, "c", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTreeDisplay::click(c.selection, c.anchor, c.path, c.modifiers, listed), c.result) << c.name;
}

TEST(FileTreeDisplay, NamesMarkTheFirstOccurrenceOfEachTerm) {
    using Ranges = QList<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(FileTreeDisplay::highlights("MainMain.ts", {"main"}), (Ranges{{0, 4}})) << "only the first occurrence";
    // Each pair is a start and a length, in the order of the terms and not of their places: "ain"
    // gives {1, 3}, "ma" gives {0, 2}, and "x" adds nothing.
    EXPECT_EQ(FileTreeDisplay::highlights("main.ts", {"ain", "ma", "x"}), (Ranges{{1, 3}, {0, 2}})) << "overlaps kept";
    // Places found in the longer lower-cased text would not fit the name as shown, so nothing is
    // marked.
    EXPECT_EQ(FileTreeDisplay::highlights("İstanbul", {"stan"}), Ranges{}) << "lower-casing changes the length";
    using Ink = FileTreeDisplay::Ink;
    EXPECT_EQ(FileTreeDisplay::nameInk(std::nullopt, false), Ink::primary);
    EXPECT_EQ(FileTreeDisplay::nameInk(std::nullopt, true), Ink::tertiary);
    // A change decides the ink, whatever the flag says.
    EXPECT_EQ(FileTreeDisplay::nameInk(GitFileChange::Kind::modified, true), Ink::status);
}

}  // namespace
