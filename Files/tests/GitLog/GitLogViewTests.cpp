/*
 * Drives the log view and its parts as a user would, mostly over real git repositories, and checks
 * the filter, the opened documents, the git runs and the drawn pixels that result. A test with a
 * repository fills it first, then makes the view, and waits with loaded or settle before it reads
 * the controller or the widgets, since git's answers come later. The small functions that word,
 * sort or clamp values are called directly. ThemedLog serves the tests that repeat their checks in
 * a dark and a light theme.
 */
#include "GitLogViewTesting.h"

#include "Files/Changes/ChangeTree.h"
#include "Files/Documents/DocumentView.h"
#include "Files/GitLog/GitLogFilterBar.h"
#include "Files/GitLog/LogDetailsPane.h"
#include "Files/GitLog/LogFailureBanner.h"
#include "Files/GitLog/PaneDivider.h"
#include "Files/SidePanel/PanelStyle.h"
#include "TestSupport/ShapeCorpus.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/tests/LaidOut.h"
#include "TolvaUI/tests/OutsideMarkup.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QGuiApplication>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace GitLogTesting;

namespace {

// The number in the subject tells the commits apart. The log lists the newest first, so two
// commits read as "commit 1", "commit 0".
LogRepositories::Commit numbered(int index) { return {"commit " + QByteArray::number(index)}; }

// The log of the project's folder filling a window of the theme, once loaded.
struct ThemedLog {
    // Declared before colours, because the theme is applied to the window while colours is being
    // initialised.
    QWidget window;
    std::optional<WindowTheme> colours;
    GitLogView* shown = nullptr;

    ThemedLog(LogViewFixture& fixture, const QString& folder, const Project& project, const char* theme, QSize size)
        : colours(applyBuiltInPaneTheme(window, theme)) {
        EXPECT_TRUE(colours);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout gives the view to the window as its child, and the window deletes it. The
        // unique_ptr has to let go, or the view would be deleted twice. The view reads the
        // fixture's models, so the fixture must outlive this object.
        shown = fixture.view(fixture.log(folder, project.id), fixture.repos.host).release();
        layout->addWidget(shown);
        window.resize(size);
        window.show();
        EXPECT_TRUE(fixture.loaded(*shown));
    }
    // The theme's spaces become hyphens to make one plain name: "git-log-toolbar" with "Default
    // Dark" is saved as "git-log-toolbar-Default-Dark".
    void snap(const char* name, const char* theme) {
        snapWidget(window, QStringLiteral("%1-%2").arg(name, QString::fromUtf8(theme).replace(u' ', u'-')));
    }
};

}  // namespace

TEST(GitLogView, ShowsWhatTheLoadGaveInItsCentre) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    struct Case {
        const char* name;
        std::shared_ptr<WorkspaceHost> host;
        std::optional<QString> author;
        GitLogView::Centre centre;
    };
    // Three ways of having no commits must be told apart: no host at all, a host whose every run
    // comes back as none, and a load that worked but matched nothing. The last case shows that the
    // same repository without a filter fills the table.
    const Case cases[] = {
        {"disconnected", nullptr, std::nullopt, GitLogView::Centre::notConnected},
        {"unreadable", std::make_shared<UnreachableHost>(), std::nullopt, GitLogView::Centre::failed},
        {"filtered to nothing", fixture.repos.host, "Nobody", GitLogView::Centre::noCommits},
        {"listed", fixture.repos.host, std::nullopt, GitLogView::Centre::table},
    };
    for (const Case& c : cases) {
        const OpenDocument document = fixture.log("r", QUuid::createUuid());
        // The history gives out the controller by document, so a filter set here, before the view
        // exists, is already in place for the view's first load.
        GitLogFilter filter = fixture.history.controller(document)->filter();
        filter.author = c.author;
        fixture.history.controller(document)->setFilter(filter);
        // Counted before the view is made, so that a load begun by its constructor would show up
        // in the comparison below.
        const int runs = int(fixture.repos.host->runs().size());
        const auto view = fixture.view(document, c.host);
        if (c.host) {
            ASSERT_TRUE(fixture.loaded(*view)) << c.name;
        }
        EXPECT_EQ(view->centre(), c.centre) << c.name;
        if (!c.host) {
            // The disconnected case isn't waited for, as no load is expected to end there. The
            // count of runs must simply be unchanged.
            EXPECT_EQ(int(fixture.repos.host->runs().size()), runs) << "no load without a host";
        }
    }
}

TEST(GitLogView, LoadsAgainOnlyWhenTheHistorysStateOrTheFilterChanges) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    const Project project = fixture.watched("r");
    const auto view = fixture.view(fixture.log("r", project.id), fixture.repos.host);
    ASSERT_TRUE(fixture.loaded(*view));
    // Only runs that begin with these four arguments count as reading commits. The monitor's own
    // git runs go through the same host and would otherwise blur the count.
    const auto pages = [&] {
        return fixture.repos.runs({"log", "--no-color", "--no-show-signature", "--decorate=full"});
    };
    const int first = pages();
    fixture.repos.repositories.write("r/f", "edited\n");
    fixture.monitor.refresh(project.id);
    // Waiting until the added lines appear proves that the monitor has taken in the edit. Without
    // it, the unchanged count below could just mean that the test looked too early.
    ASSERT_TRUE(fixture.settle([&] { return fixture.monitor.changes().value(project.id).total.added > 0; }));
    EXPECT_EQ(pages(), first) << "a working-tree edit keeps the log";
    fixture.repos.git("r", {"commit", "-qam", "edited"});
    fixture.monitor.refresh(project.id);
    // Three commits from the stream and the one just made. The count of page runs afterwards is
    // only required to have grown, so the test doesn't fix how many runs one reload takes.
    ASSERT_TRUE(fixture.settle([&] { return view->controller()->commits().size() == 4; }));
    EXPECT_GT(pages(), first);
}

TEST(GitLogView, TheSearchFieldWritesTheFilterOnceAfterTheLastKey) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    ASSERT_TRUE(fixture.loaded(*view));
    // The signal is counted from after the first load, so only the writes caused by typing are
    // seen.
    QSignalSpy written(view->controller().get(), &GitLogController::filterChanged);
    QLineEdit& field = view->filterBar().searchField();
    for (QChar key : QStringLiteral("fix")) {
        QTest::keyClicks(&field, key);
        fixture.executor.advance(std::chrono::milliseconds(100));
    }
    // The keys come at 0, 100 and 200 ms, and the clock stands at 300. This step reaches 599,
    // which is 399 after the last key; the next one makes it 400 and the filter is written. A wait
    // counted from the first key would have ended at 400 on the clock, and the zero below would
    // fail.
    fixture.executor.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(written.count(), 0);
    fixture.executor.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(view->controller()->filter().text, "fix");
    // Typed and taken back within the wait: nothing is written.
    QTest::keyClicks(&field, "e");
    // The field reads "fix" again, which is what the filter already holds, so the wait ends with
    // nothing to write.
    QTest::keyClick(&field, Qt::Key_Backspace);
    fixture.executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(written.count(), 1);
    QTest::keyClicks(&field, "d");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(view->controller()->filter().text, "fixd") << "Return writes at once";
    // The wait that the "d" started must not write a second time after Return has. The total stays
    // at two: one write for "fix" and one for "fixd".
    fixture.executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(written.count(), 2);
}

TEST(GitLogFilterBar, ListsTheThirtyBusiestAuthorsWithTiesInPlainTextOrder) {
    // Builds a list with as many commits for each author as the pair says. Only the author is
    // filled in, as it is all that the counting is given to work with here.
    const auto commitsBy = [](std::vector<std::pair<QString, int>> counts) {
        std::vector<GitCommit> commits;
        for (const auto& [author, count] : counts)
            for (int index = 0; index < count; ++index) {
                GitCommit commit;
                commit.author = author;
                commits.push_back(commit);
            }
        return commits;
    };
    // Carl leads with 7. Zed and bob tie at 5, and plain text order puts the capital Z before the
    // small b; an order that ignored case would put bob first.
    EXPECT_EQ(GitLogFilterBar::authors(commitsBy({{"bob", 5}, {"Carl", 7}, {"Zed", 5}})),
              (QStringList{"Carl", "Zed", "bob"}));
    // Authors a00 to a31 have one commit each and z has two, 33 in all. z takes the first of the
    // thirty places and the ties fill the other 29 in order, a00 to a28, so a29, a30 and a31 drop
    // out. The zero padding keeps text order and number order the same.
    std::vector<std::pair<QString, int>> many;
    for (int index = 0; index < 32; ++index) many.push_back({QStringLiteral("a%1").arg(index, 2, 10, QChar(u'0')), 1});
    many.push_back({"z", 2});
    const QStringList listed = GitLogFilterBar::authors(commitsBy(many));
    EXPECT_EQ(listed.size(), 30);
    EXPECT_EQ(listed.front(), "z");
    EXPECT_EQ(listed.back(), "a28");
    EXPECT_TRUE(GitLogFilterBar::authors({}).isEmpty());
    EXPECT_EQ(GitLogFilterBar::branchTitle(GitLogFilter::Ref{"refs/heads/x", "x"}), "Branch: x");
    EXPECT_EQ(GitLogFilterBar::sinceTitle(GitLogFilter::Since::week), "Date: Last 7 Days");
    EXPECT_EQ(GitLogFilterBar::authorTitle(std::nullopt), "User: All");
}

namespace {

// The subjects of the commits the log lists.
QStringList subjects(const GitLogView& view) {
    QStringList shown;
    for (const GitCommit& commit : view.controller()->commits()) shown << commit.subject;
    return shown;
}

// Found by the start of its text, because the rest follows the filter: "Branch: All", "Branch:
// side", "Branch: HEAD". The result is null when no button begins that way.
QToolButton* branchButton(const GitLogView& view) {
    for (QToolButton* button : view.filterBar().findChildren<QToolButton*>())
        if (button->text().startsWith("Branch:")) return button;
    return nullptr;
}

// The branch menu as a click on its button opens it: a popup of one list.
QAbstractItemView* openBranchMenu(const GitLogView& view) {
    // Opening and finding go together: the popup that is active right after the click is taken to
    // be the menu. The result is null if none opened. Tests call this again after a menu has
    // closed instead of keeping the old list.
    QTest::mouseClick(branchButton(view), Qt::LeftButton);
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->findChild<QAbstractItemView*>() : nullptr;
}

// A key as the user presses it: to the widget with the focus.
void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

// The title of each row of the menu, a section's title marked so.
QStringList menuRows(const QAbstractItemView& menu, int first, int count) {
    const QAbstractItemModel& rows = *menu.model();
    QStringList titles;
    // The end is clamped to the model's size, so a caller may ask for more rows than there are:
    // ten asked of a menu with four rows gives four titles.
    for (int row = first; row < std::min(first + count, rows.rowCount()); ++row) {
        const QModelIndex index = rows.index(row, 0);
        // A section's title is a row that isn't enabled, and that is the only sign used here. A
        // disabled row "Local" comes out as "# Local", and an enabled row "main" as it is.
        titles << (index.flags().testFlag(Qt::ItemIsEnabled) ? "" : "# ") + index.data().toString();
    }
    return titles;
}

}  // namespace

// A fork's tens of thousands of remote branches: the menu makes a widget or an action for none
// of them, lists them all under their sections in one column, and the keys choose one, which
// the log then shows.
TEST(GitLogFilterBar, TheBranchMenuListsTensOfThousandsOfBranchesAsRowsAndTheKeysChooseOne) {
    constexpr int count = 50'000;
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 2, numbered);
    // Branches off the tip of main, so side holds three commits and main two. This commit bears
    // the time of commit 0, a minute before its parent commit 1, yet it is expected first, because
    // the parent is reached only through it.
    fixture.repos.commits("r", "side", 1, [](int) { return LogRepositories::Commit{"only on side"}; }, "main");
    const QByteArray hash = fixture.repos.git("r", {"rev-parse", "main"}).toLatin1();
    // The refs are written straight into git's packed-refs file, one line for each with a hash and
    // a full name, which spares 50,000 git runs. All point at the tip of main, so they add no
    // commits. The five padded digits make text order the order of the numbers, from b00000 to
    // b49999. The file must be complete before the view is made and reads the branches.
    QByteArray packed;
    for (int index = 0; index < count; ++index)
        packed += hash + " refs/remotes/origin/b" + QByteArray::number(index).rightJustified(5, '0') + '\n';
    QFile refs(fixture.repos.root("r") + "/.git/packed-refs");
    ASSERT_TRUE(refs.open(QIODevice::Append));
    refs.write(packed);
    refs.close();
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    view->resize(900, 400);
    view->show();
    ASSERT_TRUE(fixture.loaded(*view));
    ASSERT_TRUE(branchButton(*view));
    EXPECT_EQ(branchButton(*view)->text(), "Branch: All");

    QAbstractItemView* menu = openBranchMenu(*view);
    ASSERT_TRUE(menu);
    QWidget* popup = menu->window();
    // The limits are far below the number of branches but leave room for the popup's own parts,
    // such as the list, its viewport and scroll bars.
    EXPECT_LT(popup->findChildren<QWidget*>().size(), 20) << "no widget per branch";
    EXPECT_LT(view->findChildren<QAction*>().size(), 20) << "no action per branch";
    EXPECT_LE(popup->width(), 480) << "one column";
    EXPECT_LE(popup->height(), 460) << "which scrolls";
    // All and HEAD, the Local title, main and side, the Remote title, then the remote branches:
    // 50,006 rows. The first remote branch is therefore row 6 and the last is row 50,005.
    EXPECT_EQ(menu->model()->rowCount(), 2 + 1 + 2 + 1 + count);
    EXPECT_EQ(menuRows(*menu, 0, 7),
              (QStringList{"All", "HEAD (Current Branch)", "# Local", "main", "side", "# Remote", "origin/b00000"}));
    EXPECT_EQ(menuRows(*menu, 6 + count - 1, 1), QStringList{"origin/b49999"});

    // Down past the section's title to the second local branch, then Return.
    EXPECT_EQ(QApplication::focusWidget(), menu);
    EXPECT_EQ(menu->currentIndex().row(), 0);
    // The presses go from row 0 to rows 1, 3 and 4, since the Local title in row 2 is passed over.
    // If the title took a step of its own, the third press would end on main.
    for (int step = 0; step < 3; ++step) press(Qt::Key_Down);
    EXPECT_EQ(menu->currentIndex().data().toString(), "side");
    // Closing may delete the popup or only hide it. The QPointer turns null in the first case, so
    // the check after Return holds for both without touching a deleted widget.
    const QPointer<QWidget> closing(popup);
    press(Qt::Key_Return);
    EXPECT_FALSE(closing && closing->isVisible());
    EXPECT_EQ(view->controller()->filter().branch,
              (GitLogFilter::Branch{GitLogFilter::Ref{"refs/heads/side", "side"}}));
    EXPECT_EQ(branchButton(*view)->text(), "Branch: side");
    ASSERT_TRUE(fixture.settle([&] { return !view->controller()->isLoading() && subjects(*view).size() == 3; }));
    EXPECT_EQ(subjects(*view), (QStringList{"only on side", "commit 1", "commit 0"}));

    // End and Home reach the last and the first rows; Escape closes and keeps the filter.
    menu = openBranchMenu(*view);
    ASSERT_TRUE(menu);
    press(Qt::Key_End);
    EXPECT_EQ(menu->currentIndex().data().toString(), "origin/b49999");
    snapWidget(*menu->window(), "git-log-branch-menu-many");
    press(Qt::Key_Home);
    EXPECT_EQ(menu->currentIndex().data().toString(), "All");
    // Up on the first row stays there and doesn't wrap round to the last branch.
    press(Qt::Key_Up);
    EXPECT_EQ(menu->currentIndex().data().toString(), "All");
    press(Qt::Key_Escape);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(view->controller()->filter().branch,
              (GitLogFilter::Branch{GitLogFilter::Ref{"refs/heads/side", "side"}}));

    // A click on a section's title chooses nothing; one on HEAD chooses it.
    menu = openBranchMenu(*view);
    ASSERT_TRUE(menu);
    // An item view takes its mouse events on the viewport, and visualRect answers in the
    // viewport's coordinates, so the click goes there. The row has to be scrolled into view, which
    // rows 1 and 2 are in a menu just opened.
    const auto click = [&](int row) {
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(row, 0)).center());
    };
    // Row 2 is the Local title. The popup must stay open after this click, so the next click can
    // use the same list.
    click(2);
    EXPECT_EQ(QApplication::activePopupWidget(), menu->window());
    click(1);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(view->controller()->filter().branch, GitLogFilter::Branch{GitLogFilter::Head{}});
    EXPECT_EQ(branchButton(*view)->text(), "Branch: HEAD");
    // HEAD is main, which has two commits, so the commit made only on side must leave the list.
    // Waiting for the size as well as for the end of loading keeps the old three rows from being
    // read.
    ASSERT_TRUE(fixture.settle([&] { return !view->controller()->isLoading() && subjects(*view).size() == 2; }));
    EXPECT_EQ(subjects(*view), (QStringList{"commit 1", "commit 0"}));
}

// Without remote branches there is no "Remote" section; the two first entries are always there.
// The row under the pointer is lit, and the rows read on the menu's ground in either theme.
TEST(GitLogFilterBar, TheBranchMenuShowsOnlyTheSectionsThatHaveBranches) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 1, numbered);
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        // Made anew for each theme and destroyed at the end of the turn, so the two windows never
        // exist together.
        ThemedLog log(fixture, "r", fixture.watched("r"), theme, QSize(900, 400));
        QAbstractItemView* menu = openBranchMenu(*log.shown);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menuRows(*menu, 0, 10), (QStringList{"All", "HEAD (Current Branch)", "# Local", "main"}));
        QWidget& rows = *menu->viewport();
        const QPoint over = menu->visualRect(menu->model()->index(3, 0)).center();
        // The event is sent to the viewport directly, so the result doesn't depend on where the
        // real pointer is. No button is held: hovering alone must move the current row to row 3,
        // which is main.
        QMouseEvent moved(QEvent::MouseMove, over, rows.mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&rows, &moved);
        EXPECT_EQ(menu->currentIndex().row(), 3);
        EXPECT_GT(inkContrast(*menu->window(), *menu), 0.4);
        snapWidget(*menu->window(),
                   QStringLiteral("git-log-branch-menu-%1").arg(QString::fromUtf8(theme).replace(u' ', u'-')));
        // openBranchMenu takes whichever popup is active, so this one has to be gone before the
        // next theme opens its own.
        menu->window()->close();
    }
}

TEST(LogBranchesPane, NamesLikeMarkupOrWithAmpersandsShowAsTheyAre) {
    LogViewFixture fixture;
    fixture.repos.repositories.diverged();
    fixture.repos.git("r", {"branch", "R&D"});
    // Git accepts such a name. Shown as rich text it would lose its tag and read as a bare "x".
    fixture.repos.git("r", {"branch", "<i>x"});
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    ASSERT_TRUE(fixture.loaded(*view));
    auto* pane = view->findChild<LogBranchesPane*>();
    ASSERT_TRUE(pane);
    QStringList shown;
    // Both forms are checked at once: the row's text picks the item, and the tooltip is collected
    // as it would appear on screen. A tooltip read as markup would give "x" and fail the
    // comparison.
    for (int index = 0; index < pane->count(); ++index)
        if (pane->item(index)->text() == "R&D" || pane->item(index)->text() == "<i>x")
            shown << ShownToolTip(pane->item(index)->toolTip()).toPlainText();
    // Sorted so that the test doesn't depend on the pane's order; "<" comes before "R".
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"<i>x", "R&D"}));
}

// A mark that reverses what follows shows as itself, not reordering the name: in the pane and
// in the branch's chip on its commit's row, in either theme.
TEST(LogBranchesPane, BidirectionalControlsInBranchNamesShowVisibly) {
    LogViewFixture fixture;
    fixture.repos.repositories.diverged();
    fixture.repos.git("r", {"branch", QString::fromUtf8("rtl\u202etxt.exe")});
    const Project project = fixture.watched("r");
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        ThemedLog log(fixture, "r", project, theme, QSize(1100, 420));
        auto* pane = log.shown->findChild<LogBranchesPane*>();
        ASSERT_TRUE(pane);
        QStringList names;
        for (int index = 0; index < pane->count(); ++index)
            if (pane->item(index)->text().startsWith("rtl"))
                names << pane->item(index)->text() << ShownToolTip(pane->item(index)->toolTip()).toPlainText();
        // One branch matches and adds two entries, its row text and its tooltip, which is why the
        // same string is expected twice.
        EXPECT_EQ(names, (QStringList{"rtl\\u{202e}txt.exe", "rtl\\u{202e}txt.exe"}));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        log.snap("git-log-bidi-branch", theme);
    }
}

TEST(LogBranchesPane, RowsAreTheFixedTwoThenLocalAndRemoteAndTheirChoiceIsTheFilter) {
    LogViewFixture fixture;
    fixture.repos.repositories.diverged();
    // A branch whose name could be confused with the pane's own entry for all branches. The choice
    // made further down shows that the two are kept apart.
    fixture.repos.git("r", {"branch", "all"});
    // Main now follows the local branch other, which gives its tooltip the arrow. No remote
    // branches are created by this, so the pane has no Remote title.
    fixture.repos.git("r", {"branch", "--set-upstream-to=other"});
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    ASSERT_TRUE(fixture.loaded(*view));
    auto* pane = view->findChild<LogBranchesPane*>();
    ASSERT_TRUE(pane);
    QStringList rows;
    for (int index = 0; index < pane->count(); ++index) rows << pane->item(index)->text();
    // The rows are used by number below: 2 is the Local title, 3 is all, 4 is main, the current
    // branch, and 5 is other.
    EXPECT_EQ(rows, (QStringList{"All Branches", "HEAD (Current Branch)", "Local", "all", "main", "other"}));
    EXPECT_EQ(pane->item(4)->toolTip(), "main → other");
    EXPECT_EQ(pane->item(3)->toolTip(), "all");
    EXPECT_EQ(pane->item(4)->font().weight(), QFont::DemiBold);
    EXPECT_NE(pane->item(5)->font().weight(), QFont::DemiBold);
    // Copies of one QIcon share its cache key, while icons built separately have different ones,
    // so equal keys show that the rows hold the same icon.
    EXPECT_EQ(pane->item(3)->icon().cacheKey(), pane->item(5)->icon().cacheKey())
        << "the rows of one symbol share one picture, drawn once";
    EXPECT_EQ(pane->selectedItems(), QList{pane->item(0)});

    // Making a row current is enough to write the filter. The filter keeps the full ref name
    // beside the short one, and it is "refs/heads/all" that marks this as a branch.
    pane->setCurrentItem(pane->item(3));
    EXPECT_EQ(view->controller()->filter().branch, (GitLogFilter::Branch{GitLogFilter::Ref{"refs/heads/all", "all"}}))
        << "a branch called all is that branch";
    QSignalSpy written(view->controller().get(), &GitLogController::filterChanged);
    // An empty selection isn't a choice: the filter must not be written, and the pane must select
    // the filter's row again by itself.
    pane->clearSelection();
    EXPECT_EQ(written.count(), 0) << "no row chosen keeps the filter";
    EXPECT_EQ(pane->selectedItems(), QList{pane->item(3)});

    using Branch = GitLogFilter::Branch;
    // The ids are turned back into filters with no branches known: "head" is HEAD, a ref that is
    // in no list keeps its whole name as its title, and no id gives no choice at all.
    EXPECT_EQ(LogBranchesPane::branch("head", {}), std::optional<Branch>(GitLogFilter::Head{}));
    EXPECT_EQ(LogBranchesPane::branch("refs/heads/gone", {}),
              std::optional<Branch>(GitLogFilter::Ref{"refs/heads/gone", "refs/heads/gone"}));
    EXPECT_EQ(LogBranchesPane::branch(std::nullopt, {}), std::nullopt);
}

TEST(LogBranchesPane, ABranchRowsMenuActsOnThatBranchAtOnceAndOnlyForAProject) {
    LogViewFixture fixture;
    fixture.repos.repositories.diverged();
    const Project project = fixture.watched("r");
    const auto view = fixture.view(fixture.log("r", project.id), fixture.repos.host);
    // Waits for both local branches and not just for the commits, because rows 3 and 4 exist only
    // once the branches have been read.
    ASSERT_TRUE(fixture.settle([&] { return view->controller()->branches().local.size() == 2; }));
    auto* pane = view->findChild<LogBranchesPane*>();
    ASSERT_TRUE(pane);
    // All Branches, HEAD, the "Local" header, main, other.
    for (int row : {0, 1, 2}) EXPECT_FALSE(pane->menuAt(row)) << row;
    // Separators have no text of their own, so they are written as a dash, and the expected list
    // can show the grouping too.
    const auto titles = [](const QMenu& menu) {
        QStringList shown;
        for (const QAction* action : menu.actions())
            shown << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return shown;
    };
    EXPECT_EQ(titles(*pane->menuAt(3)).front(), "New Branch from main\u2026") << "the current branch's own items";
    // The menu is held here and never opened; its actions are triggered by hand. It is used twice,
    // so it has to live until the checkout below has been started.
    const std::unique_ptr<QMenu> other = pane->menuAt(4);
    ASSERT_TRUE(other);
    EXPECT_EQ(titles(*other), (QStringList{"Checkout", "New Branch from other\u2026", "—", "Merge other into main",
                                           "Rebase main onto other", "—", "Push", "Rename\u2026", "Delete\u2026"}));
    // The last action is Delete, which only asks through a dialog. The branch is still there
    // afterwards, and the checkout that follows relies on that.
    other->actions().back()->trigger();
    ASSERT_TRUE(fixture.sourceControl.dialog()) << "at once, no turn of the loop";
    EXPECT_EQ(fixture.sourceControl.dialog()->id(),
              (GitDialog{project, GitDialog::DeleteBranch{view->controller()->branches().local[1], false}}.id()));
    // The first action is Checkout. It runs git, so the test waits for the operation to end and
    // then asks git itself which branch is current.
    other->actions().front()->trigger();
    fixture.finish();
    EXPECT_EQ(fixture.repos.git("r", {"branch", "--show-current"}), "other");

    // The workspace is a fresh id that belongs to no watched project. The branches are still read
    // and listed, but row 4 now has no menu.
    const auto unowned = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    ASSERT_TRUE(fixture.settle([&] { return unowned->controller()->branches().local.size() == 2; }));
    EXPECT_FALSE(unowned->findChild<LogBranchesPane*>()->menuAt(4)) << "a log of no project";
}

TEST(GitLogView, ARenamedBranchShowsItsNewNameOnceTheRenameEnds) {
    LogViewFixture fixture;
    fixture.repos.repositories.diverged();
    const Project project = fixture.watched("r");
    const auto view = fixture.view(fixture.log("r", project.id), fixture.repos.host);
    ASSERT_TRUE(fixture.settle([&] { return view->controller()->branches().local.size() == 2; }));
    const auto names = [&] {
        QStringList shown;
        for (const auto& branch : view->controller()->branches().local) shown << branch.name;
        return shown;
    };
    // The refs of all commits in one string, searched by substring. That works only while neither
    // "walk" nor "other" is part of another ref's name in this repository.
    const auto badges = [&] {
        QStringList shown;
        for (const GitCommit& commit : view->controller()->commits()) shown << commit.refs;
        return shown.join(u' ');
    };
    ASSERT_EQ(names(), (QStringList{"main", "other"}));
    // Not the current branch, so nothing the load key reads changes.
    fixture.sourceControl.renameBranch(view->controller()->branches().local[1], "walk", project);
    fixture.finish();
    EXPECT_TRUE(fixture.settle([&] { return names() == QStringList{"main", "walk"}; }))
        << names().join(u' ').toStdString();
    // The branch list and the refs on the commits are checked separately, and the old name must be
    // gone as well as the new one present.
    EXPECT_TRUE(fixture.settle([&] { return badges().contains("walk") && !badges().contains("other"); }))
        << badges().toStdString();
}

TEST(GitLogView, AFileHistoryShowsNoBranchesEvenWhenTheSettingSaysSo) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    // The setting is turned on and the view made 1000 wide, so neither the setting nor a lack of
    // room can be what hides the branches. The view must also be shown, because every child of a
    // hidden window counts as invisible and the checks would pass for nothing.
    fixture.defaults.setValue("gitLogShowsBranches", true);
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid(), "f", true), fixture.repos.host);
    view->resize(1000, 600);
    view->show();
    ASSERT_TRUE(fixture.loaded(*view));
    EXPECT_FALSE(view->findChild<LogBranchesPane*>()->isVisible());
    for (QToolButton* button : view->filterBar().findChildren<QToolButton*>())
        EXPECT_FALSE(button->isVisible() && button->text().startsWith("Branch:")) << "no branch menu";
}

TEST(GitLogView, AtEveryWidthAPaneAllowsNothingLiesOnAnything) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    const Project project = fixture.watched("r");
    // The window's width and whether the branches pane and the details pane are expected to be
    // visible at it.
    struct Case {
        int width;
        bool branches;
        bool details;
    };
    // The table keeps its 200 points; the branches pane leaves first, then the details.
    const Case cases[] = {
        {250, false, false}, {300, false, false}, {520, false, true}, {700, true, true}, {1200, true, true}};
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << theme << " at " << c.width);
            ThemedLog log(fixture, "r", project, theme, QSize(c.width, 600));
            GitLogFilter filter = log.shown->controller()->filter();
            // A long author and a deep path make the filter bar's contents as wide as they are
            // likely to get, which is when parts would overlap. Setting the filter starts another
            // load, so the test waits again before it measures.
            filter.author = "Someone With a Rather Long Name";
            filter.path = "src/a/rather/long/folder/deep/in/the/repository";
            log.shown->controller()->setFilter(filter);
            ASSERT_TRUE(fixture.loaded(*log.shown));
            QCoreApplication::processEvents();
            EXPECT_EQ(crowding(log.shown->filterBar()), "");
            // The chip is found by its tooltip, which holds the whole path. Counting the matches
            // proves that the check inside the loop really ran, and ran on one visible chip.
            int chips = 0;
            for (const QWidget* chip : log.shown->filterBar().findChildren<QWidget*>())
                if (chip->toolTip() == plainToolTip(filter.path) && chip->isVisible()) {
                    ++chips;
                    EXPECT_EQ(crowding(*chip), "") << "the path chip";
                }
            EXPECT_EQ(chips, 1);
            EXPECT_EQ(crowding(*log.shown), "");
            EXPECT_EQ(log.shown->findChild<LogBranchesPane*>()->isVisible(), c.branches);
            EXPECT_EQ(log.shown->findChild<LogDetailsPane*>()->isVisible(), c.details);
            // Pictures are kept for the two narrowest widths only, 250 and 300. The temporary
            // behind constData lives until the end of the statement, so the pointer is good
            // throughout the call.
            if (c.width <= 300) log.snap(QStringLiteral("git-log-%1").arg(c.width).toUtf8().constData(), theme);
        }
    }
}

TEST(PaneDivider, DragsFromTheWidthAtTheStartWithinItsRange) {
    struct Case {
        double start, translation;
        PaneDivider::Range range;
        bool growsRight;
        double width;
    };
    // A pane that grows to the right adds the movement: 170 and 50 give 220. One that grows to the
    // left subtracts it: 300 and 50 give 250. The result is then held to the range, so 170 and 500
    // stop at 360, and a start of 100, below the range, comes out as 120.
    const Case cases[] = {
        {170, 500, {120, 360}, true, 360},   {170, -500, {120, 360}, true, 120}, {170, 50, {120, 360}, true, 220},
        {300, -500, {220, 640}, false, 640}, {300, 500, {220, 640}, false, 220}, {300, 50, {220, 640}, false, 250},
        {100, 1, {120, 360}, true, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaneDivider::dragged(c.start, c.translation, c.range, c.growsRight), c.width)
            << c.start << " " << c.translation;

    double width = 170;
    // The divider keeps no width of its own here: it reads the current one through the first
    // function and hands the new one to the second.
    PaneDivider divider([&] { return width; }, [&](double to) { width = to; }, {120, 360}, true);
    divider.resize(8, 100);
    divider.show();
    const auto drag = [&](int by) {
        QTest::mousePress(&divider, Qt::LeftButton, {}, QPoint(4, 50));
        // The drag arrives as four moves, each measured from where the button went down. For -100
        // they are -25, -50, -75 and -100. Adding each to the width left by the one before would
        // take away 250 and end at the lower limit of 120; counted from the start, 360 becomes
        // 260.
        for (int step = 1; step <= 4; ++step) {
            QMouseEvent move(QEvent::MouseMove, QPointF(4 + by * step / 4.0, 50),
                             divider.mapToGlobal(QPointF(4 + by * step / 4.0, 50)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&divider, &move);
        }
        QTest::mouseRelease(&divider, Qt::LeftButton, {}, QPoint(4 + by, 50));
    };
    drag(500);
    EXPECT_EQ(width, 360);
    drag(-100);
    EXPECT_EQ(width, 260) << "a second drag starts from the width the first left";
    EXPECT_EQ(divider.cursor().shape(), Qt::SizeHorCursor);
}

TEST(LogDetailsPane, WordsTheCommitsParts) {
    using Pair = std::pair<QString, QString>;
    // The blank line after the subject and the last newline belong to neither part. Leading blank
    // lines are skipped to find the title, but a message of nothing except newlines is returned
    // unchanged as the title.
    EXPECT_EQ(LogDetailsPane::titleAndBody("Subject\n\nBody line\n"), (Pair{"Subject", "Body line"}));
    EXPECT_EQ(LogDetailsPane::titleAndBody("\n\nSubject"), (Pair{"Subject", ""}));
    EXPECT_EQ(LogDetailsPane::titleAndBody("\n\n"), (Pair{"\n\n", ""}));
    EXPECT_EQ(LogDetailsPane::titleAndBody(""), (Pair{"", ""}));
    // A path loses the folder only at a slash: "application/x" begins with the letters of "app"
    // but isn't inside it, and "docs/x" lies elsewhere, so both stay whole.
    const std::pair<const char*, const char*> paths[] = {
        {"app/src/x", "src/x"}, {"app/x", "x"}, {"docs/x", "docs/x"}, {"application/x", "application/x"}};
    for (const auto& [path, shown] : paths) EXPECT_EQ(ChangeTree::relativePath(path, "app"), shown);
    EXPECT_EQ(ChangeTree::relativePath("app/x", ""), "app/x");
    EXPECT_EQ(LogDetailsPane::fileCountText(1), "1 file changed");
    EXPECT_EQ(LogDetailsPane::fileCountText(0), "0 files changed");
    QStringList twelve;
    for (int index = 0; index < 12; ++index) twelve << QStringLiteral("b%1").arg(index);
    // At most eight names are written out, and the count in front gives the true total. Twelve
    // names end with an ellipsis, exactly eight do not.
    EXPECT_EQ(LogDetailsPane::containingText(twelve), "In 12 branches: b0, b1, b2, b3, b4, b5, b6, b7…");
    EXPECT_EQ(LogDetailsPane::containingText(twelve.mid(0, 8)), "In 8 branches: b0, b1, b2, b3, b4, b5, b6, b7");
    EXPECT_EQ(LogDetailsPane::containingText({}), "Not on any branch");
}

TEST(LogDetailsPane, ShowsTheLastSelectedCommitAndOpensItsFiles) {
    LogViewFixture fixture;
    fixture.repos.repositories.repository("r", {{"app/src/a.txt", "a\n"}, {"docs/b.txt", "b\n"}});
    // Git stages the rename itself, and the commit with -a adds the edit to the tracked file, so
    // one commit holds a rename and a change.
    fixture.repos.git("r", {"mv", "docs/b.txt", "docs/c.txt"});
    fixture.repos.repositories.write("r/app/src/a.txt", "a\nmore\n");
    fixture.repos.git("r", {"commit", "-qam", "Rename and grow\n\nThe body."});
    const Project project = fixture.watched("r");
    const auto view = fixture.view(fixture.log("r", project.id), fixture.repos.host);
    view->resize(1100, 600);
    view->show();
    ASSERT_TRUE(fixture.loaded(*view));
    const auto controller = view->controller();
    const QString tip = controller->commits().front().hash;
    // The oldest commit comes first and the tip last. The pane must show the last one, so
    // everything checked below belongs to the tip.
    controller->setSelection({controller->commits().back().hash, tip});
    ASSERT_TRUE(fixture.settle([&] { return controller->details().contains(tip); }));
    auto* pane = view->findChild<LogDetailsPane*>();
    // The file rows are built once they are painted in view.
    ASSERT_TRUE(fixture.settle([&] { return pane->findChildren<InspectorRow*>().size() == 2; }));
    QStringList texts;
    for (QLabel* label : pane->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("2 files changed"));
    EXPECT_TRUE(texts.contains("Rename and grow"));
    EXPECT_TRUE(texts.contains("The body."));
    auto* hash = pane->findChild<PathLabel*>();
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->shownText(), tip);
    // Half the width of the full hash forces it to be shortened. shownText still gives the whole
    // hash, while text gives what is drawn, which must keep both ends.
    hash->resize(QFontMetrics(hash->font()).horizontalAdvance(tip) / 2, hash->height());
    EXPECT_TRUE(hash->text().startsWith(tip.left(4)) && hash->text().endsWith(tip.right(4)) &&
                hash->text().contains(u'…'))
        << "cut in the middle: " << hash->text().toStdString();
    const GitCommitDetails details = controller->details().value(tip);
    ASSERT_EQ(details.files.size(), 2u);
    // Only the renamed file carries an original path; the edited one has none, and that tells them
    // apart.
    const auto renamed = std::find_if(details.files.cbegin(), details.files.cend(),
                                      [](const GitFileChange& f) { return f.originalPath.has_value(); });
    ASSERT_NE(renamed, details.files.cend());
    EXPECT_EQ(*renamed->originalPath, "docs/b.txt");
    // A click opens a preview, a double click keeps it.
    QWidget* row = nullptr;
    // The tooltip of a renamed file names both paths, so it identifies the row without relying on
    // the order of the files.
    for (QWidget* candidate : pane->findChildren<QWidget*>())
        if (candidate->toolTip() == "docs/b.txt → docs/c.txt") row = candidate;
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_EQ(fixture.documents.documents().size(), 1);
    // This is a copy, which doesn't follow later changes. After the double click the list is
    // therefore read again.
    OpenDocument opened = fixture.documents.documents().front();
    EXPECT_TRUE(opened.isPreview);
    EXPECT_EQ(opened.target.kind, DocumentTarget::Kind::commitFile);
    EXPECT_EQ(opened.target.path, "docs/c.txt");
    EXPECT_EQ(opened.target.originalPath, "docs/b.txt");
    EXPECT_EQ(opened.target.commit->hash, tip);
    EXPECT_EQ(fixture.documents.selectionRequest()->document.id, opened.id);
    QTest::mouseDClick(row, Qt::LeftButton);
    EXPECT_FALSE(fixture.documents.documents().front().isPreview);

    // Called on the spot to give the button or null. isVisibleTo passes over a button that has
    // been hidden within the pane, even if its text matches.
    auto* find = [&]() -> QPushButton* {
        for (QPushButton* button : pane->findChildren<QPushButton*>())
            if (button->text() == "Show Branches Containing This Commit" && button->isVisibleTo(pane)) return button;
        return nullptr;
    }();
    ASSERT_TRUE(find);
    find->click();
    // The branches that contain the commit are looked up by git after the click, so the answer has
    // to be waited for.
    ASSERT_TRUE(fixture.settle([&] { return controller->containing().contains(tip); }));
    EXPECT_EQ(controller->containing().value(tip), QStringList{"main"});
}

// A one-line message of 200 KB: the pane lays out its first characters, and copies it whole.
TEST(LogDetailsPane, AHugeMessageShowsItsStartAndCopiesWhole) {
    LogViewFixture fixture;
    QDir().mkpath(fixture.repos.root("r"));
    fixture.repos.git("r", {"init", "-q", "-b", "main"});
    // 40,960 times five bytes, less the trailing space, makes 204,799 bytes without a single line
    // break.
    const QByteArray message = QByteArray("word ").repeated(40 * 1024).trimmed();
    // The stream is written by hand because the commit needs this exact message.
    // LogRepositories::data puts the length in front, so the text needs no escaping.
    fixture.repos.repositories.git("r", {"fast-import", "--quiet"}, false,
                                   "commit refs/heads/main\ncommitter Tolva Tests <tests@tolva.invalid> 1700000000 "
                                   "+0000\n" +
                                       LogRepositories::data(message) + "M 100644 inline a.txt\n" +
                                       LogRepositories::data("a"));
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    view->resize(1100, 600);
    view->show();
    ASSERT_TRUE(fixture.loaded(*view));
    const auto controller = view->controller();
    const QString tip = controller->commits().front().hash;
    controller->setSelection({tip});
    ASSERT_TRUE(fixture.settle([&] { return controller->details().contains(tip); }));
    auto* pane = view->findChild<LogDetailsPane*>();
    qsizetype longest = 0;
    // The message is the longest text in the pane by far, so the longest label is the one that
    // shows it.
    for (QLabel* label : pane->findChildren<QLabel*>()) longest = std::max(longest, label->text().size());
    EXPECT_EQ(longest, LogDetailsPane::messageShown + 1) << "the first characters and an ellipsis";
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    snapWidget(*view, QStringLiteral("git-log-huge-message"));
    QPushButton* copy = nullptr;
    for (QPushButton* button : pane->findChildren<QPushButton*>())
        if (button->text() == "Copy Full Message") copy = button;
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(message));
    EXPECT_EQ(LogDetailsPane::shownPart("short"), "short");
    // The emoji takes two UTF-16 units, and the limit falls between them. Keeping messageShown
    // units would leave half of a pair, so the cut has to come one unit earlier, after the last x.
    const QString emoji = QString(LogDetailsPane::messageShown - 1, u'x') + QStringLiteral("\U0001F600");
    EXPECT_EQ(LogDetailsPane::shownPart(emoji), QString(LogDetailsPane::messageShown - 1, u'x') + u'\u2026')
        << "never half a character";
}

TEST(LogDetailsPane, BuildsOnlyTheFileRowsInView) {
    LogViewFixture fixture;
    constexpr int files = 3000;
    QDir().mkpath(fixture.repos.root("r"));
    fixture.repos.git("r", {"init", "-q", "-b", "main"});
    QByteArray stream = "commit refs/heads/main\ncommitter Tolva Tests <tests@tolva.invalid> 1700000000 +0000\n" +
                        LogRepositories::data("A huge commit");
    // One commit that adds 3,000 files of one letter each, so every file is a row of the details
    // pane.
    for (int file = 0; file < files; ++file)
        stream += "M 100644 inline src/f" + QByteArray::number(file) + ".txt\n" + LogRepositories::data("x");
    fixture.repos.repositories.git("r", {"fast-import", "--quiet"}, false, stream);
    const auto view = fixture.view(fixture.log("r", QUuid::createUuid()), fixture.repos.host);
    view->resize(1100, 600);
    view->show();
    ASSERT_TRUE(fixture.loaded(*view));
    const auto controller = view->controller();
    controller->setSelection({controller->commits().front().hash});
    ASSERT_TRUE(fixture.settle([&] { return controller->details().contains(controller->commits().front().hash); }));
    auto* pane = view->findChild<LogDetailsPane*>();
    const auto built = [&] { return pane->findChildren<InspectorRow*>().size(); };
    ASSERT_TRUE(fixture.settle([&] { return built() > 0; }));
    // The number of rows built before any scrolling is the measure for the check at the end.
    const qsizetype first = built();
    EXPECT_LT(first, 40) << "about a screenful";
    auto* area = pane->findChildren<QScrollArea*>().front();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // The path is taken from the details and not worked out from the count: in byte order
    // src/f999.txt comes after src/f2999.txt, so the highest number needn't be the last row.
    const QString last = controller->details().value(controller->commits().front().hash).files.back().path;
    const auto lastShown = [&] {
        for (const InspectorRow* row : pane->findChildren<InspectorRow*>())
            if (row->toolTip() == last) return true;
        return false;
    };
    ASSERT_TRUE(fixture.settle(lastShown));
    // The rows of the first screen may still exist, so about two screenfuls are allowed. With 30
    // rows at first, fewer than 62 of the 3,000 may have been built.
    EXPECT_LT(built(), 2 * first + 2) << "the rows at the end, not those on the way";
}

TEST(GitLogView, DismissingTheBannerDropsOnlyThisProjectsFailure) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 2, numbered);
    fixture.repos.commits("s", "main", 2, numbered);
    const Project project = fixture.watched("r");
    const Project other = fixture.watched("s");
    const auto view = fixture.view(fixture.log("r", project.id), fixture.repos.host);
    ASSERT_TRUE(fixture.loaded(*view));
    EXPECT_FALSE(view->findChild<LogFailureBanner*>());
    // Each checkout names a revision that doesn't exist and so must fail. Both failures are in
    // place before the banner is looked for, which lets the test see that dismissing one leaves
    // the other.
    for (const Project& failing : {project, other}) {
        fixture.sourceControl.checkout("no-such-revision", failing);
        ASSERT_TRUE(fixture.settle([&] { return fixture.sourceControl.failures().contains(failing.id); }));
    }
    // A QPointer, because dismissing may delete the banner or only hide it; the last check accepts
    // either.
    const QPointer<LogFailureBanner> banner = view->findChild<LogFailureBanner*>();
    ASSERT_TRUE(banner);
    QStringList texts;
    for (QLabel* label : banner->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Checkout Failed"));
    banner->findChild<QAbstractButton*>()->click();
    EXPECT_FALSE(fixture.sourceControl.failures().contains(project.id));
    EXPECT_TRUE(fixture.sourceControl.failures().contains(other.id));
    EXPECT_TRUE(!banner || banner->isHidden());
}

TEST(GitLogView, TheGraphOfTenThousandCommitsInTwoThemes) {
    LogViewFixture fixture;
    QDir().mkpath(fixture.repos.root("big"));
    fixture.repos.git("big", {"init", "-q", "-b", "main"});
    fixture.repos.repositories.git("big", {"fast-import", "--quiet"}, false, historyStream(10000));
    // fast-import writes commits and moves the branch but leaves the working tree alone. The
    // forced checkout fills it, or the files of main would count as deleted.
    fixture.repos.git("big", {"checkout", "-q", "-f", "main"});
    const Project project = fixture.watched("big");
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        QWidget window;
        const std::optional<WindowTheme> colours = applyBuiltInPaneTheme(window, theme);
        ASSERT_TRUE(colours);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto view = fixture.view(fixture.log("big", project.id), fixture.repos.host);
        GitLogView* shown = view.release();
        layout->addWidget(shown);
        window.resize(1300, 720);
        window.show();
        ASSERT_TRUE(fixture.loaded(*shown));
        const auto controller = shown->controller();
        // Only the first page of the 10,000 commits is loaded, so the graph is drawn from 200
        // rows.
        ASSERT_EQ(controller->commits().size(), 200u);
        controller->setSelection({controller->commits()[3].hash});
        ASSERT_TRUE(fixture.settle([&] { return controller->details().contains(controller->commits()[3].hash); }));
        // The rebuilt details pane shows its new rows on the next turns of the loop.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        // The "Subject" title stands out from what is behind it, in either theme, and what is
        // behind it is the window, not the system's button face nor a hole.
        QHeaderView* header = shown->table().horizontalHeader();
        // Widget coordinates are used below as pixels of this picture, which fits a device pixel
        // ratio of 1.
        const QImage picture = window.grab().toImage();
        const QPoint corner = header->mapTo(&window, QPoint(0, 0));
        // Each starts at the other's extreme, so the first pixel sets both. The scan covers the
        // left end of the header, where the title is drawn, and leaves out three pixels at the top
        // and bottom to miss the border lines.
        int lightest = 0, darkest = 255;
        for (int y = 3; y < header->height() - 3; ++y)
            for (int x = 2; x < 60; ++x) {
                const int lightness = QColor(picture.pixel(corner + QPoint(x, y))).lightness();
                lightest = std::max(lightest, lightness);
                darkest = std::min(darkest, lightness);
            }
        EXPECT_GT(lightest - darkest, 60) << theme;
        // The middle of the first column lies clear of the title, so the pixel there is pure
        // ground and can be compared exactly with the theme's background.
        EXPECT_EQ(QColor(picture.pixel(corner + QPoint(header->sectionSize(0) / 2, header->height() / 2))),
                  colours->background)
            << theme;
        snapWidget(window, QStringLiteral("git-log-%1").arg(QString::fromUtf8(theme).replace(u' ', u'-')));
    }
}

// Below a merge of 200 branches the graph column is as wide as the folded lanes, not 200 of them.
TEST(GitLogView, AMergeOfManyBranchesIsDrawnInTheFoldedLanes) {
    LogViewFixture fixture;
    QDir().mkpath(fixture.repos.root("wide"));
    fixture.repos.git("wide", {"init", "-q", "-b", "main"});
    const auto wide = std::find_if(ShapeCorpus::histories().begin(), ShapeCorpus::histories().end(),
                                   [](const ShapeCorpus::History& history) { return history.name == u"wide-merge"; });
    ASSERT_NE(wide, ShapeCorpus::histories().end());
    // The corpus makes a fast-import stream for a given size, here a merge of 200 branches.
    fixture.repos.repositories.git("wide", {"fast-import", "--quiet"}, false, wide->make(200));
    const auto view = fixture.view(fixture.log("wide", QUuid::createUuid()), fixture.repos.host);
    view->resize(1100, 600);
    view->show();
    ASSERT_TRUE(fixture.loaded(*view));
    // Lanes are numbered from 0 and foldedLane is the highest one used, so the count is one more,
    // however many branches the merge has.
    EXPECT_EQ(view->controller()->laneCount(), CommitGraph::foldedLane + 1);
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    snapWidget(*view, QStringLiteral("git-log-wide-merge"));
}

TEST(GitLogView, TheLinesUnderTheToolbarAndAboveTheCommitsDetailsAreHairlinesInEitherTheme) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    const Project project = fixture.watched("r");
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        SCOPED_TRACE(theme);
        ThemedLog log(fixture, "r", project, theme, QSize(900, 400));
        ASSERT_TRUE(log.colours);
        QCoreApplication::processEvents();
        const auto detailsLine = [&]() -> const QFrame* {
            for (const QFrame* frame : log.shown->findChild<LogDetailsPane*>()->findChildren<QFrame*>())
                if (frame->frameShape() == QFrame::HLine && frame->isVisible()) return frame;
            return nullptr;
        };
        // The details are laid out anew as they load: the line is taken with no event after it.
        const QFrame* details = nullptr;
        ASSERT_TRUE(fixture.settle([&] {
            QCoreApplication::processEvents();
            return (details = detailsLine()) != nullptr;
        })) << "the first commit's details";
        const QImage picture = log.window.grab().toImage();
        const QRect bar = log.shown->filterBar().geometry();
        const int ground = QColor(log.colours->background).lightness();
        const int ink = ViewEnvironment::ink(*log.shown, InkLevel::primary).lightness();
        // The first point is in the middle of the pixel row just below the filter bar, as QRect's
        // bottom is the last row inside it. The second is the centre of the line in the details.
        for (const QPoint at : {log.shown->mapTo(&log.window, QPoint(bar.center().x(), bar.bottom() + 1)),
                                details->mapTo(&log.window, details->rect().center())}) {
            const int line = QColor(picture.pixel(at)).lightness();
            EXPECT_NE(line, ground) << "a line is drawn at " << at.y();
            // Distances in lightness make one rule serve both themes. With a ground of 30 and ink
            // of 230, the line must differ from 30 but stay less than 100 away from it.
            EXPECT_LT(std::abs(line - ground), std::abs(ink - ground) / 2) << "not in the full ink at " << at.y();
        }
        log.snap("git-log-toolbar", theme);
    }
}

TEST(DocumentView, ALogDocumentShowsTheLogWhereTheWindowHasItsModels) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 2, numbered);
    const OpenDocument document = fixture.log("r", QUuid::createUuid());
    // With the log's models the document view makes a GitLogView, and the history then holds one
    // controller. The second view gets the same document but no models, and must not show a log.
    const DocumentView withLogs(
        document, fixture.repos.host, fixture.documents, CodeTheme(), std::nullopt, DiffEnvironment{},
        GitLogModels{fixture.history, fixture.sourceControl, fixture.monitor, fixture.defaults}, fixture.executor);
    EXPECT_TRUE(withLogs.findChild<GitLogView*>());
    EXPECT_EQ(fixture.history.count(), 1);
    const DocumentView without(document, fixture.repos.host, fixture.documents, CodeTheme(), std::nullopt,
                               DiffEnvironment{}, std::nullopt, fixture.executor);
    EXPECT_FALSE(without.findChild<GitLogView*>());
    // The load begun by the first view is left to finish before the views and the fixture are
    // destroyed.
    ASSERT_TRUE(fixture.settle([&] { return fixture.history.controller(document)->hasLoaded(); }));
}

TEST(GitLogView, OpensACommitAsADocumentReadingItsDetailsOnlyWhenUnknown) {
    LogViewFixture fixture;
    fixture.repos.commits("r", "main", 3, numbered);
    const OpenDocument log = fixture.log("r", QUuid::createUuid());
    const auto view = fixture.view(log, fixture.repos.host);
    ASSERT_TRUE(fixture.loaded(*view));
    const auto controller = view->controller();
    ASSERT_EQ(controller->commits().size(), 3u);
    // Copies, so they stay valid whatever becomes of the controller's list. Only the first one has
    // its details read in advance.
    const GitCommit cached = controller->commits()[0], unknown = controller->commits()[1];
    controller->loadDetails(cached, "", fixture.repos.host);
    ASSERT_TRUE(fixture.settle([&] { return controller->details().contains(cached.hash); }));
    const std::size_t runs = fixture.repos.host->runs().size();
    view->openCommit(cached);
    // Checked with no wait in between: a commit whose details are known must open within the call,
    // and without a git run.
    ASSERT_EQ(fixture.documents.documents().size(), 1);
    EXPECT_EQ(fixture.repos.host->runs().size(), runs) << "known details open at once";
    const OpenDocument opened = fixture.documents.documents().front();
    EXPECT_EQ(opened.target.kind, DocumentTarget::Kind::commit);
    EXPECT_EQ(opened.target.commit->hash, cached.hash);
    EXPECT_EQ(opened.workspace, log.workspace);
    EXPECT_FALSE(opened.isPreview);
    EXPECT_EQ(fixture.documents.selectionRequest()->document.id, opened.id);
    view->openCommit(unknown);
    // This commit's details have to come from git first, so its document appears later and the
    // number of runs grows.
    ASSERT_TRUE(fixture.settle([&] { return fixture.documents.documents().size() == 2; }));
    EXPECT_GT(fixture.repos.host->runs().size(), runs);
    EXPECT_FALSE(controller->details().contains(unknown.hash)) << "read for the document only";
    // A second view of the same log without a host. It is given the third commit, whose details
    // were not read, so it has nothing to open and no way to fetch it.
    const auto disconnected = fixture.view(log, nullptr);
    disconnected->openCommit(controller->commits()[2]);
    EXPECT_EQ(fixture.documents.documents().size(), 2) << "nothing opens without a host";
}
