/*
 * Checks how the folder list model moves from one set of rows to the next, by counting the signals
 * it sends and holding on to a row across the change. A list that contains the other one is
 * reached by removing or inserting runs of rows; unrelated lists and changes in too many places
 * end in one reset. The last test covers the bold length of the typed start and the single
 * highlighted row.
 */
#include "Projects/Creation/FolderList.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QList<FolderSuggestion> folders(const QStringList& names) {
    QList<FolderSuggestion> rows;
    for (const QString& name : names) rows.append(FolderSuggestion::folder(name));
    return rows;
}

QStringList names(const FolderListModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) shown.append(model.index(row).data().toString());
    return shown;
}

// Rows that stay keep their identity while the list narrows or widens; another list starts over.
TEST(FolderListModel, ChangesRowsInPlaceWhereOneListHoldsTheOther) {
    QStringList many;
    // Padding to three digits gives f000 to f199. Keeping the even ones leaves 100 gaps of one
    // row, far more runs than the model changes singly.
    for (int i = 0; i < 200; ++i) many.append(QStringLiteral("f%1").arg(i, 3, 10, QChar(u'0')));
    QStringList everyOther;
    for (int i = 0; i < 200; i += 2) everyOther.append(many[i]);
    struct Case {
        const char* what;
        QStringList before, after;
        // These count signals, one for a run of neighbouring rows. Narrowing drops Desktop before
        // and src after the rows that stay, hence 2.
        int removals, insertions;
        bool reset;
    };
    // In "another folder" the row a is in both lists, yet neither list holds the other, so it
    // still resets.
    const Case cases[] = {
        {"narrowing", {"Desktop", "Dev", "Documents", "src"}, {"Dev", "Documents"}, 2, 0, false},
        {"widening", {"Dev"}, {"Desktop", "Dev", "Documents"}, 0, 2, false},
        {"the same rows", {"a", "b"}, {"a", "b"}, 0, 0, false},
        {"another folder", {"a", "b"}, {"c", "a"}, 0, 0, true},
        {"too many runs to change one by one", many, everyOther, 0, 0, true},
    };
    for (const Case& c : cases) {
        FolderListModel model;
        model.setRows(folders(c.before), {});
        const auto stays =
            std::find_if(c.before.begin(), c.before.end(), [&](const QString& name) { return c.after.contains(name); });
        // A persistent index follows its row: when narrowing, Dev moves from row 1 to row 0 and
        // the index must still read Dev.
        const QPersistentModelIndex kept = model.index(int(stays - c.before.begin()));
        // The spies start after the first fill, so its signals aren't counted.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setRows(folders(c.after), {});
        EXPECT_EQ(names(model), c.after) << c.what;
        EXPECT_EQ(removed.size(), c.removals) << c.what;
        EXPECT_EQ(inserted.size(), c.insertions) << c.what;
        EXPECT_EQ(reset.size(), c.reset ? 1 : 0) << c.what;
        // A reset invalidates persistent indexes, so there is no kept row to compare.
        if (!c.reset) {
            EXPECT_EQ(kept.data().toString(), *stays) << c.what << ": the row stays the same row";
        }
    }
}

TEST(FolderListModel, BoldsTheTypedStartAndHighlightsOneRow) {
    FolderListModel model;
    model.setRows({FolderSuggestion::folder("Src"), FolderSuggestion::folder("srv")}, "sr");
    // Two letters were typed, and "sr" matches "Src" whatever the case.
    EXPECT_EQ(model.index(0).data(FolderListModel::boldLengthRole), 2);
    model.setRows({FolderSuggestion::parent(), FolderSuggestion::folder("src")}, "");
    EXPECT_EQ(model.index(0).data().toString(), "..");
    EXPECT_EQ(model.index(1).data(FolderListModel::boldLengthRole), 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setHighlighted(1);
    model.setHighlighted(0);
    // Highlighting row 1 sends one change; moving to row 0 sends one for row 1 and one for row 0.
    EXPECT_EQ(changed.size(), 3) << "the new row, then the old and the new";
    EXPECT_TRUE(model.index(0).data(FolderListModel::isHighlightedRole).toBool());
    EXPECT_FALSE(model.index(1).data(FolderListModel::isHighlightedRole).toBool());
    model.setHighlighted(5);
    EXPECT_EQ(model.highlighted(), std::nullopt) << "outside the rows is no highlight";
}

}  // namespace
