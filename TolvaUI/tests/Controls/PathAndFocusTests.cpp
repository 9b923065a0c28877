/*
 * Checks how a path is shortened for display, and that a widget lying over a tree makes that tree
 * refuse focus. The label cases run without a window; the focus case needs an exposed one, since
 * it works with real focus and laid-out geometry.
 */
#include "TolvaUI/Controls/OutlineFocusRefuser.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/PathLabel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

TEST(PathLabel, AbbreviatesTheHomeFolderAndKeepsTheFullPathAsTooltip) {
    const QString home = QDir::homePath();
    // The home prefix counts only when it ends at a separator: with /home/u as home, /home/ux/y
    // stays whole.
    const std::pair<QString, QString> cases[] = {
        {home, "~"},
        {home + "/src/tolva", "~/src/tolva"},
        {home + "x/y", home + "x/y"},  // a sibling that merely starts alike
        {"/etc/hosts", "/etc/hosts"},
    };
    for (const auto& [path, shown] : cases) {
        PathLabel label(path);
        EXPECT_EQ(label.shownText(), shown);
        EXPECT_EQ(label.toolTip(), path);
    }
    PathLabel label("/very/long/path/to/somewhere/deep/inside/the/project/file.txt");
    label.resize(120, 20);
    label.show();
    // In a width of 120 the ellipsis goes in the middle, so both the root and the file extension
    // stay readable.
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_TRUE(label.text().startsWith("/very"));
    EXPECT_TRUE(label.text().endsWith(".txt"));
}

TEST(OutlineFocusRefuser, OnlyOverlappingTreesRefuseAndLoseFocus) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* under = new QTreeView(&window);
    auto* elsewhere = new QTreeView(&window);
    auto* field = new QLineEdit(&window);
    row->addWidget(under);
    row->addWidget(elsewhere);
    row->addWidget(field);
    // A tree inside another tree is never reached.
    auto* nested = new QTreeView(under->viewport());
    auto* sidebar = new QWidget(&window);  // the decorated view, lying over the first tree
    window.resize(600, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The sidebar is outside the layout, so it is placed by hand once the trees have their
    // geometry, 10 pixels inside the first one.
    sidebar->setGeometry(under->geometry().adjusted(10, 10, -10, -10));
    // The tree must hold focus beforehand, or losing it would prove nothing.
    under->setFocus();
    ASSERT_TRUE(under->hasFocus());
    new OutlineFocusRefuser(*sidebar);
    sidebar->hide();
    sidebar->show();
    EXPECT_TRUE(Testing::eventually([&] { return under->focusPolicy() == Qt::NoFocus; }));
    EXPECT_FALSE(under->hasFocus());
    // The second tree lies beside the sidebar, not under it, and keeps its policy.
    EXPECT_NE(elsewhere->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(nested->focusPolicy(), Qt::NoFocus);

    field->setFocus();
    sidebar->resize(sidebar->size() + QSize(1, 1));  // a later pass leaves other focus alone
    EXPECT_TRUE(field->hasFocus());
}
