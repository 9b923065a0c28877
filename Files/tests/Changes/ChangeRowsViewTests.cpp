/*
 * Pins down how a list of changed files is laid out, worded, updated and clicked, working upwards
 * from pure functions to a live widget. Small builders make tree rows by hand, so no repository or
 * tree building is involved. The row's id string ties the tests together: the model is compared by
 * ids, the view finds a row's rectangle by id, and its signals carry the id back. The geometry
 * checked first with plain numbers later tells the click test where to press, so a broken layout
 * can fail both.
 */
#include "Files/Changes/ChangeRowsView.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Kind = GitFileChange::Kind;

namespace {

// A bare path gives a modified file with no earlier path; a rename has to pass both the kind and
// the original path.
LocalChange change(const QString& path, Kind kind = Kind::modified,
                   std::optional<QString> originalPath = std::nullopt) {
    return {path, std::move(originalPath), kind, std::nullopt};
}

// The id comes from the path alone, so the same path at another depth or with another kind is
// still the same row.
ChangeTree::Row fileRow(const LocalChange& file, int depth) {
    return {file, depth, {file.path}, QStringLiteral("f:") + file.path};
}

// The name is what follows the last slash: "src/deep" is shown as "deep", while its id keeps the
// whole path, "d:changes:src/deep". The id's group part is fixed, so these folders belong under
// the changes group.
ChangeTree::Row folderRow(const QString& path, int depth, QStringList files) {
    return {ChangeTree::Folder{path.section(u'/', -1), path}, depth, std::move(files),
            QStringLiteral("d:changes:") + path};
}

ChangeTree::Row groupRow(ChangeTree::Group group, QStringList files) {
    return {group, 0, std::move(files), QStringLiteral("g:") + ChangeTree::rawValue(group)};
}

// Reduces the model to its ids in display order, which lets one comparison check both membership
// and order.
QStringList ids(const ChangeRowsModel& model) {
    QStringList shown;
    for (const TreeRow& each : model.rows()) shown << each.row.id;
    return shown;
}

}  // namespace

// Each depth moves the row by 12 pixels, the disclosure column takes 12 more, and a checkbox
// pushes the label a further 19. The column is reserved for files too, so their labels line up
// with those of folders at the same depth.
TEST(TreeRowGeometry, LabelsStepByDepthAndCheckbox) {
    const QRect row(0, 0, 300, 24);
    const QFont font;
    struct Case {
        const char* name;
        TreeRow shown;
        int chevron;  // the disclosure column's left edge, from the padded edge
        int label;
    };
    const std::vector<Case> cases = {
        {"a file at depth 2 with a box", {fileRow(change("a/b/c"), 2), std::nullopt, CheckState::on}, 24, 36 + 19},
        {"a file at depth 2 without", {fileRow(change("a/b/c"), 2), std::nullopt, std::nullopt}, 24, 36},
        {"a folder at depth 1", {folderRow("a", 1, {"a/x"}), true, CheckState::mixed}, 12, 24 + 19},
        {"a group at depth 0", {groupRow(ChangeTree::Group::changes, {"x"}), false, CheckState::off}, 0, 12 + 19},
    };
    for (const Case& each : cases) {
        const TreeRowGeometry geometry = TreeRowGeometry::make(row, each.shown, {}, font);
        // Taking off the 6 pixels of padding leaves the bare indent: at depth 2 the column starts
        // at x = 30, and 30 - 6 = 24.
        EXPECT_EQ(geometry.disclosure.left() - 6, each.chevron) << each.name;
        EXPECT_EQ(geometry.label.left() - 6, each.label) << each.name;
        EXPECT_EQ(geometry.checkbox.has_value(), each.shown.check.has_value()) << each.name;
    }
}

// Paths are told relative to the folder "app": "app/src/new.c" becomes "src/new.c", which leaves
// "src" as the detail of a flat list. Counts of one and of several are both checked, because the
// noun changes with the number.
TEST(TreeRowText, TitlesDetailsAndToolTips) {
    const TreeRowLabels byFolder{QStringLiteral("app"), true, true};
    const TreeRowLabels flat{QStringLiteral("app"), false, true};
    const LocalChange renamed = change("app/src/new.c", Kind::renamed, QStringLiteral("app/old.c"));
    const LocalChange outside = change("other/x.c");
    EXPECT_EQ(TreeRowText::title(groupRow(ChangeTree::Group::conflicts, {"a"}), byFolder), "Merge Conflicts");
    EXPECT_EQ(TreeRowText::title(groupRow(ChangeTree::Group::unversioned, {}), byFolder), "Unversioned Files");
    EXPECT_EQ(TreeRowText::detail(groupRow(ChangeTree::Group::changes, {"a", "b", "c"}), byFolder), "3 files");
    EXPECT_EQ(TreeRowText::detail(groupRow(ChangeTree::Group::changes, {"a"}), byFolder), "1 file");
    EXPECT_EQ(TreeRowText::title(fileRow(renamed, 2), byFolder), "new.c");
    EXPECT_EQ(TreeRowText::detail(fileRow(renamed, 2), byFolder), "") << "the folder rows tell where it is";
    EXPECT_EQ(TreeRowText::detail(fileRow(renamed, 1), flat), "src");
    EXPECT_EQ(TreeRowText::toolTip(fileRow(renamed, 1), flat), "old.c → src/new.c");
    EXPECT_EQ(TreeRowText::toolTip(fileRow(outside, 1), flat), "other/x.c") << "a path outside the folder stays whole";
    EXPECT_EQ(TreeRowText::toolTip(folderRow("src/deep", 1, {}), byFolder), "deep");
    EXPECT_EQ(TreeRowText::countText(folderRow("src", 1, {"a", "b"})), "2");
    EXPECT_EQ(TreeRowText::notesToolTip(3), "3 notes for the AI");
    EXPECT_EQ(TreeRowText::notesToolTip(1), "1 note for the AI");
}

TEST(ChangeRowsModel, RowsKeepTheirPlaceAcrossUpdates) {
    ChangeRowsModel model;
    const auto rows = [](const QStringList& paths) {
        std::vector<TreeRow> made;
        for (const QString& path : paths)
            made.push_back({fileRow(change(path), 1), std::nullopt, std::nullopt, false, 0});
        return made;
    };
    model.show(rows({"a", "b", "c", "d"}), {});
    // A persistent index follows its row through removals and insertions but is invalidated by a
    // reset, so it shows whether the model updates in place.
    const QPersistentModelIndex c = model.index(2);
    // The spies start after the first fill, so they count the signals of later updates only.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.show(rows({"a", "c", "c2", "d", "e"}), {});
    EXPECT_EQ(ids(model), (QStringList{"f:a", "f:c", "f:c2", "f:d", "f:e"}));
    EXPECT_EQ(resets.count(), 0);
    // These signals come once per contiguous range, not per row. Here b is one range, while c2 and
    // e are separated by d and so make two; taking b out moves c from row 2 to row 1.
    EXPECT_EQ(removed.count(), 1) << "b went alone";
    EXPECT_EQ(inserted.count(), 2) << "c2 and e came in their places";
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(c.row(), 1) << "c kept its identity";

    // A new order (the list turned flat) takes everything out and back in, still without a reset.
    model.show(rows({"e", "a"}), {});
    EXPECT_EQ(ids(model), (QStringList{"f:e", "f:a"}));
    EXPECT_EQ(resets.count(), 0);

    // The same rows with new states keep the rows and take the states.
    std::vector<TreeRow> checked = rows({"e", "a"});
    checked[1].check = CheckState::on;
    // The reordering above has already inserted rows; without clearing, the count below would
    // include them.
    inserted.clear();
    model.show(checked, {});
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.row(1)->check, CheckState::on);
}

TEST(ChangeRowsView, PressesOnTheChevronAndTheBoxAskForThemOthersAreClicks) {
    ChangeRowsView view(InterfaceStyle::shared());
    view.rows().show({{groupRow(ChangeTree::Group::changes, {"a", "b/c"}), true, CheckState::mixed},
                      {fileRow(change("a"), 1), std::nullopt, CheckState::on},
                      {folderRow("b", 1, {"b/c"}), false, CheckState::off},
                      {fileRow(change("x", Kind::conflicted), 1), std::nullopt, std::nullopt}},
                     {});
    // With the full height every row lies inside the viewport, so no click below needs scrolling.
    view.resize(300, view.sizeHint().height());
    EXPECT_EQ(view.sizeHint().height(), 4 * 24) << "the view is as tall as its rows";
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy toggled(&view, &ChangeRowsView::expansionToggled);
    QSignalSpy checks(&view, &ChangeRowsView::checkRequested);
    QSignalSpy clicks(&view, &ChangeRowsView::rowClicked);
    QSignalSpy doubles(&view, &ChangeRowsView::rowDoubleClicked);
    // Works out the row's geometry anew on each call, in viewport coordinates. The id must be one
    // of the shown rows, since the looked-up row is dereferenced unchecked.
    const auto geometry = [&](const QString& id) {
        return TreeRowGeometry::make(view.rowRect(id), *view.rows().row(view.rows().indexOf(id)), {}, view.font());
    };

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, geometry("g:changes").disclosure.center());
    // Asserted rather than expected, because the next line reads the first signal and must not run
    // when there is none.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toString(), "g:changes");
    struct Box {
        QString id;
        bool asks;
    };
    // A click asks for the opposite of a full check: mixed and off ask for true, on asks for
    // false. The row "f:x" is left out because it has no checkbox to take the centre of.
    for (const Box& box : {Box{"g:changes", true}, Box{"f:a", false}, Box{"d:changes:b", true}}) {
        checks.clear();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, geometry(box.id).checkbox->center());
        ASSERT_EQ(checks.count(), 1) << box.id.toStdString();
        EXPECT_EQ(checks[0][1].toBool(), box.asks) << box.id.toStdString();
    }
    EXPECT_EQ(clicks.count(), 0) << "the chevron and the boxes are no clicks on the row";

    // The disclosure column of a file and the row of a file without a box are the row's.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, geometry("f:a").disclosure.center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, geometry("f:x").label.center());
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks[0][0].toString(), "f:a");
    EXPECT_EQ(clicks[0][1].value<Qt::KeyboardModifiers>(), Qt::ControlModifier);
    EXPECT_EQ(clicks[1][0].toString(), "f:x");
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, geometry("f:x").label.center());
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles[0][0].toString(), "f:x");
}

// The owner is declared before the view and so outlives it, which matters as the view calls it for
// keys.
TEST(ChangeRowsView, KeysGoToTheOwnerButNotTheirRepeats) {
    // Takes every key but Tab.
    struct Keys final : ChangeRowsView::Owner {
        bool handleKey(int key, Qt::KeyboardModifiers) override {
            keys << key;
            return key != Qt::Key_Tab;
        }
        QList<int> keys;
    } owner;
    ChangeRowsView view(InterfaceStyle::shared(), owner);
    const QList<int>& keys = owner.keys;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The last argument marks the event as an auto-repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &down);
    QCoreApplication::sendEvent(&view, &repeat);
    QCoreApplication::sendEvent(&view, &tab);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Down, Qt::Key_Tab}));
    // A key event starts out accepted, so the two refusals below show that the view ignored them:
    // the repeat without asking the owner, Tab after the owner returned false.
    EXPECT_TRUE(down.isAccepted());
    EXPECT_FALSE(repeat.isAccepted());
    EXPECT_FALSE(tab.isAccepted()) << "a key the owner leaves goes on";
}
