/*
 * Drives the git dialogs through a shown window over a real repository: menu items, the
 * inspector's button or the model open a dialog, and the window presents it in a sheet. The source
 * control model holds the one open dialog, and the tests check that sheet and model agree when
 * either side opens, replaces or closes it. Files are changed on disk and the monitor is asked to
 * refresh, after which a test must wait until the monitor reports the change before it reads the
 * menus again.
 */
#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesListView.h"
#include "Files/GitDialogs/CheckoutDialogs.h"
#include "Files/GitDialogs/GitDialogView.h"
#include "Files/GitDialogs/NewRefDialogs.h"
#include "Files/GitDialogs/PushDialog.h"
#include "Files/GitDialogs/ResetDialog.h"
#include "Files/GitDialogs/RollbackDialog.h"
#include "Files/GitDialogs/UpdateDialog.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// A shown window over a real repository "app", watched through the real monitor, with its
// session selected.
struct SheetFixture {
    GitTesting::Repositories repositories;
    Project app;
    std::unique_ptr<RootFixture> fixture;
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<RootWindow> window;

    SheetFixture() {
        repositories.repository("app", {{"a.txt", "a\n"}});
        app = makeProject(QStringLiteral("app"), repositories.path("app"));
        const Session session = makeSession(app);
        fixture = std::make_unique<RootFixture>(ProjectLibrary{{app}, {session}, {}});
        // Set before load, together with the local host, so that the fixture loads with the real
        // monitor in place.
        fixture->watchesRepositories = true;
        fixture->localHost = [] { return std::make_shared<LocalWorkspaceHost>(); };
        fixture->load();
        RootView& root = fixture->open();
        defaults = std::make_unique<Platform::UserDefaults>(fixture->directory.filePath("defaults.ini"));
        window = std::make_unique<RootWindow>(root, *fixture->regions, *defaults);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        fixture->regions->sidebar().select(session.id);
        // The tests start from a first reading of the repository; without this wait, an absent
        // menu action could just mean that nothing had been read yet.
        EXPECT_TRUE(settle([&] { return fixture->monitor.changes().contains(app.id); }));
    }
    // The window refers to the fixture's regions, so it has to go first. The repository is the
    // first member and is removed after both.
    ~SheetFixture() {
        window.reset();
        fixture.reset();
    }

    // Keeps the application running until the condition holds or two minutes pass. Each round
    // handles Qt events, then the work posted to the fixture's executor, then updates the root
    // view, since a change may need all three to reach the window. The condition is asked once
    // more at the end, so one that came true in the last round still counts.
    template <class Condition>
    bool settle(Condition condition) {
        QDeadlineTimer bound(std::chrono::minutes(2));
        while (!condition() && !bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            fixture->executor.runPosted();
            fixture->root->update();
        }
        return condition();
    }
    SourceControlModel& model() { return fixture->sourceControl; }
    // The dialog the window's sheet shows, once it shows one.
    GitDialogFrame* shown() {
        // The outcome of the wait is not returned: after a timeout without a sheet the result is
        // null, as it is for a sheet without a dialog view. Callers assert on the pointer.
        settle([&] { return window->gitSheet() && window->gitSheet()->isVisible(); });
        QDialog* sheet = window->gitSheet();
        if (!sheet) return nullptr;
        auto* view = sheet->findChild<GitDialogView*>();
        return view ? view->content() : nullptr;
    }
};

}  // namespace

TEST(GitDialogSheet, TheGitMenusDialogItemsOpenTheirDialogsInTheWindowsSheet) {
    SheetFixture sheet;
    auto actions = menuActions(*sheet.fixture).gitMenu;
    ASSERT_TRUE(actions);
    EXPECT_FALSE(actions->update) << "the branch has no upstream";
    EXPECT_FALSE(actions->rollback) << "nothing to roll back";
    sheet.repositories.write("app/a.txt", "changed\n");
    sheet.repositories.write("app/new.txt", "unversioned\n");
    sheet.fixture->monitor.refresh(sheet.app.id);
    ASSERT_TRUE(sheet.settle([&] { return !sheet.fixture->monitor.changes().value(sheet.app.id).changes.empty(); }));
    // The actions are fetched again after each change of the repository; the set taken above still
    // describes the earlier state.
    actions = menuActions(*sheet.fixture).gitMenu;
    ASSERT_TRUE(actions->rollback) << "a tracked change";

    struct Item {
        const char* name;
        std::function<void()> action;
        std::function<bool(GitDialogFrame*)> shows;
    };
    const Item items[] = {
        {"push", actions->push, [](GitDialogFrame* dialog) { return qobject_cast<PushDialog*>(dialog); }},
        {"rollback", actions->rollback,
         [](GitDialogFrame* dialog) {
             auto* rollback = qobject_cast<RollbackDialog*>(dialog);
             // Both files differ from the commit, but new.txt is unversioned, so a.txt alone is
             // checked.
             return rollback && rollback->checked() == QSet<QString>{"a.txt"};
         }},
        {"new branch", actions->newBranch,
         [](GitDialogFrame* dialog) {
             auto* branch = qobject_cast<NewBranchDialog*>(dialog);
             return branch && branch->nameField()->text().isEmpty();
         }},
        {"checkout revision", actions->checkoutRevision,
         [](GitDialogFrame* dialog) { return qobject_cast<CheckoutRevisionDialog*>(dialog); }},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        item.action();
        GitDialogFrame* dialog = sheet.shown();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(item.shows(dialog));
        EXPECT_TRUE(sheet.window->gitSheet()->isModal()) << "window-modal";
        // The key goes to the dialog inside the sheet, as if it had the focus. The sheet has to be
        // gone before the next item runs, or shown() would find the old one.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(sheet.settle([&] { return !sheet.window->gitSheet(); }));
        EXPECT_FALSE(sheet.model().dialog()) << "closing the sheet clears the open dialog";
    }

    // With an upstream, Update Project opens its dialog too.
    sheet.repositories.git("", {"init", "-q", "--bare", "-b", "main", "origin"});
    sheet.repositories.git("app", {"remote", "add", "origin", sheet.repositories.path("origin")});
    sheet.repositories.git("app", {"push", "-q", "-u", "origin", "main"});
    sheet.fixture->monitor.refresh(sheet.app.id);
    ASSERT_TRUE(sheet.settle(
        [&] { return sheet.fixture->monitor.changes().value(sheet.app.id).tracking.upstream.has_value(); }));
    actions = menuActions(*sheet.fixture).gitMenu;
    ASSERT_TRUE(actions->update);
    actions->update();
    EXPECT_TRUE(qobject_cast<UpdateDialog*>(sheet.shown()));
}

TEST(GitDialogSheet, TheInspectorsChangesTabListsTheChangesAndRollsBackInTheSheet) {
    SheetFixture sheet;
    sheet.repositories.write("app/a.txt", "changed\n");
    sheet.fixture->monitor.refresh(sheet.app.id);
    ASSERT_TRUE(sheet.settle([&] { return !sheet.fixture->monitor.changes().value(sheet.app.id).changes.empty(); }));
    auto* panel = qobject_cast<InspectorPanel*>(sheet.window->inspector());
    ASSERT_TRUE(panel);
    panel->setTab(InspectorTab::changes);
    ChangesListView* list = panel->changesList();
    ASSERT_TRUE(list);
    // A file's row is known by "f:" and its path. indexOf gives a negative number until the
    // monitor's change has reached the list.
    ASSERT_TRUE(sheet.settle([&] { return list->rows().rows().indexOf("f:a.txt") >= 0; }));
    EXPECT_TRUE(list->rows().isVisible());
    list->toolbarButton("Rollback…")->click();
    auto* rollback = qobject_cast<RollbackDialog*>(sheet.shown());
    ASSERT_TRUE(rollback);
    EXPECT_EQ(rollback->checked(), QSet<QString>{"a.txt"});
}

TEST(GitDialogSheet, ADialogOfAnotherIdentityIsANewSheetAndTheSameOneStays) {
    SheetFixture sheet;
    sheet.model().setDialog(GitDialog{sheet.app, GitDialog::NewBranch{std::nullopt, "main"}});
    auto* branch = qobject_cast<NewBranchDialog*>(sheet.shown());
    ASSERT_TRUE(branch);
    QTest::keyClicks(branch->nameField(), "typed");
    QDialog* first = sheet.window->gitSheet();

    // The same identity keeps the shown dialog and what was typed into it.
    sheet.model().setDialog(GitDialog{sheet.app, GitDialog::NewBranch{std::nullopt, "other name"}});
    // Nothing is expected to change, so there is no condition to wait for; this lets queued
    // updates run before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.window->gitSheet(), first);
    EXPECT_EQ(branch->nameField()->text(), "typed");

    GitCommit commit;
    // git ends its output with a newline, which must not become part of the hash.
    commit.hash = QString::fromUtf8(sheet.repositories.git("app", {"rev-parse", "HEAD"})).trimmed();
    commit.subject = QStringLiteral("first");
    sheet.model().setDialog(GitDialog{sheet.app, GitDialog::Reset{commit}});
    auto* reset = qobject_cast<ResetDialog*>(sheet.shown());
    ASSERT_TRUE(reset);
    EXPECT_NE(sheet.window->gitSheet(), first);
    EXPECT_TRUE(sheet.model().dialog()) << "the replaced sheet's closing leaves the new dialog open";

    // Opened again after closing, a dialog starts afresh.
    sheet.model().setDialog(std::nullopt);
    ASSERT_TRUE(sheet.settle([&] { return !sheet.window->gitSheet(); }));
    sheet.model().setDialog(GitDialog{sheet.app, GitDialog::NewBranch{std::nullopt, "main"}});
    branch = qobject_cast<NewBranchDialog*>(sheet.shown());
    ASSERT_TRUE(branch);
    EXPECT_TRUE(branch->nameField()->text().isEmpty());
    EXPECT_TRUE(branch->checkoutBox()->isChecked());
}

// The application has one open dialog, so two windows show one sheet between them.
TEST(GitDialogSheet, TwoWindowsShowTheOpenDialogOnce) {
    SheetFixture sheet;
    // The second view takes the first one's models and executor, so both windows follow the same
    // open dialog. These objects are declared after the fixture and therefore go before the models
    // they use.
    RootView other(sheet.fixture->root->models(), nullptr, false, sheet.fixture->executor);
    WindowRegions otherRegions(other);
    RootWindow second(other, otherRegions, *sheet.defaults);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    sheet.model().setDialog(GitDialog{sheet.app, GitDialog::CheckoutRevision{}});
    ASSERT_TRUE(sheet.settle([&] { return sheet.window->gitSheet() || second.gitSheet(); }));
    // Comparing as booleans asks for exactly one sheet; which of the windows shows it is left
    // open.
    EXPECT_NE(bool(sheet.window->gitSheet()), bool(second.gitSheet()));
    QDialog* shown = sheet.window->gitSheet() ? sheet.window->gitSheet() : second.gitSheet();
    QTest::keyClick(shown->findChild<GitDialogView*>()->content(), Qt::Key_Escape);
    // Both windows are checked, so that closing the sheet in one does not bring it up in the
    // other.
    ASSERT_TRUE(sheet.settle([&] { return !sheet.window->gitSheet() && !second.gitSheet(); }));
    EXPECT_FALSE(sheet.model().dialog());
}
