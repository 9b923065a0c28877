/*
 * Puts the launcher, new task, add project and welcome views on screen with a loaded model and
 * works them with key presses and clicks. The fixture builds the model over a store in memory and
 * a temporary home, and keeps the screenshots. Input goes to the widgets, while results are read
 * from the visible texts and from the model's sessions, tasks, projects and presented sheet. Work
 * that finishes later is awaited by running the event loop under a deadline, so the steps within a
 * test depend on their order.
 */
#include "Projects/tests/ProjectsTesting.h"

#include "Projects/Creation/AddProjectView.h"
#include "Projects/Creation/LauncherView.h"
#include "Projects/Creation/NewTaskView.h"
#include "Projects/Creation/WelcomeView.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/tests/LaidOut.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

class SheetViewsTest : public TemporaryHome {
protected:
    std::unique_ptr<ProjectsModel> loadedModel(QList<Project> projects,
                                               ProjectsModel::Launcher& launcher = ProjectsModel::Launcher::none()) {
        // Another call replaces this handle. An earlier model keeps its own share of the store it
        // was built with, as in Welcome, which loads two models.
        store = std::make_shared<CountingStore>(ProjectLibrary{std::move(projects), {}, {}});
        auto model = std::make_unique<ProjectsModel>(store, std::make_shared<PlainFolderResolver>(),
                                                     QUrl::fromLocalFile(home()), launcher);
        // Set before the load, so the views find task support in place. The launcher lists "New
        // Task…" on account of it.
        model->worktreeTasks.emplace(std::make_shared<LocalWorkspaceHost>(), WorktreeTaskGit::worktreesDirectory());
        waitFor(model->load());
        return model;
    }
    // A fresh id on every call, so a test that compares ids must keep the project it made. No
    // machine means this computer.
    static Project project(const QString& name, const QString& path, Project::Kind kind = Project::Kind::folder,
                           std::optional<QUuid> machine = std::nullopt) {
        return Project{QUuid::createUuid(), name, path, kind, QDateTime::currentDateTime(), {}, machine, {}};
    }
    void snap(QWidget& widget, const QString& name) { screenshots_.snap(widget, name); }
    std::shared_ptr<CountingStore> store;

private:
    Screenshots screenshots_;
};

// Flattens the list for comparison. A row with a widget gives its labels joined by "|", such as
// "notes|~/notes"; a row without one, such as the heading "Projects", gives the item's text.
QStringList rowTexts(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) {
        QListWidgetItem* item = list.item(i);
        if (QWidget* row = list.itemWidget(item)) {
            QStringList labels;
            for (QLabel* label : row->findChildren<QLabel*>()) labels.append(label->text());
            texts.append(labels.join(u'|'));
        } else {
            texts.append(item->text());
        }
    }
    return texts;
}

TEST_F(SheetViewsTest, Launcher) {
    const QString repo = makeRepository("repo");
    // The server belongs to a machine id that the model doesn't know, so its row reads "Unknown
    // Machine:" with the full path, while local paths are shortened with "~".
    auto model = loadedModel({project("repo", repo, Project::Kind::git), project("notes", path("notes")),
                              project("server", "/srv/app", Project::Kind::folder, QUuid::createUuid())});
    LauncherView view(*model);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowTexts(*view.list()),
              (QStringList{"New Terminal|Starts in your home folder, outside any project",
                           "New Task…|A new branch and worktree with an agent working in it",
                           "Add Project…|Choose a folder or type its path", "Projects", "repo|~/repo", "notes|~/notes",
                           "server|Unknown Machine: /srv/app"}));
    EXPECT_EQ(view.list()->currentRow(), 0);
    snap(view, "launcher");

    QTest::keyClicks(view.searchField(), "note");
    EXPECT_EQ(rowTexts(*view.list()), (QStringList{"Projects", "notes|~/notes"}));
    // Typed after the earlier text, so the field now holds "notezz", which matches nothing.
    QTest::keyClicks(view.searchField(), "zz");
    EXPECT_FALSE(view.findChildren<QPushButton*>().isEmpty());
    const auto buttons = view.findChildren<QPushButton*>();
    // The iterator points into the buttons list above, which stays alive for the test, so the same
    // button is checked again after more typing.
    const auto open = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->text() == "Open"; });
    ASSERT_NE(open, buttons.end());
    EXPECT_FALSE((*open)->isEnabled());
    snap(view, "launcher-no-results");
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), "~/code/zz");
    EXPECT_EQ(rowTexts(*view.list()), QStringList{"Add Project…|Choose a folder or type its path"})
        << "a typed path is for adding a project, not a search without results";
    EXPECT_TRUE((*open)->isEnabled());
    view.searchField()->clear();
    // The keys go to the search field, yet the list's row moves. The second Up below finds row 0
    // already current and stays there.
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.list()->currentRow(), 1);
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(view.list()->currentRow(), 0);

    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_FALSE(view.isVisible()) << "Return opens the highlighted New Terminal and closes the sheet";
    // An upper limit, not a fixed wait: the loop ends as soon as a session appears, and on expiry
    // the assertion below fails.
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->sessions().isEmpty() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->sessions().size(), 1);
    EXPECT_EQ(model->sessions()[0].directory, home());
}

// One click runs a row, as in a command palette, and the project opens once.
TEST_F(SheetViewsTest, AClickOpensARowNotYetHighlighted) {
    const Project notes = project("notes", path("notes"));
    // Only the project that gets opened needs a folder on disk.
    QDir().mkpath(notes.path);
    auto model = loadedModel({project("repo", path("repo")), notes});
    LauncherView view(*model);
    view.show();
    QCoreApplication::processEvents();
    const int notesRow = int(rowTexts(*view.list()).indexOf("notes|~/notes"));
    // indexOf gives -1 for a missing row, so this also proves the row is there. Being past row 0,
    // it isn't the highlighted one.
    ASSERT_GT(notesRow, 0);
    ASSERT_EQ(view.list()->currentRow(), 0);
    QListWidgetItem* row = view.list()->item(notesRow);
    // Through the window, as a real click comes.
    const QPoint at = view.list()->viewport()->mapTo(&view, view.list()->visualItemRect(row).center());
    // The item's rectangle is in viewport coordinates, hence the mapping to the view. Sending the
    // click to the window leaves it to Qt to find the widget under the point.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(view.isVisible()) << "the project opened and the sheet closed";
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->sessions().isEmpty() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Exactly one session: selecting the row and running it must not open the project twice.
    ASSERT_EQ(model->sessions().size(), 1);
    EXPECT_EQ(model->sessions()[0].projectID, notes.id);
}

TEST_F(SheetViewsTest, NewTask) {
    const QString repo = makeRepository("repo");
    write(repo + "/tolva.json", R"({"setup": "npm ci"})");
    // Declared before the model, which is handed a reference to it, so it is destroyed after the
    // model.
    struct TwoAgents : ProjectsModel::Launcher {
        QList<AgentKind> taskAgents() const override { return {AgentKind::claude, AgentKind::codex}; }
    } agents;
    auto model = loadedModel({project("repo", repo, Project::Kind::git)}, agents);
    // A settings file inside the temporary home keeps the user's own agent choice out of the test.
    Platform::UserDefaults defaults(path("defaults.ini"));
    NewTaskView view(*model, std::nullopt, defaults);
    view.show();
    // The form reads the repository in the background, and the caption can name main as the base
    // only once that is done.
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!view.form().repository() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The branch comes from the description, in lower case and with hyphens for spaces: "Add a
    // search box" becomes tolva/add-a-search-box, and the worktree folder takes the last part.
    QTest::keyClicks(view.descriptionEditor(), "Add a search box");
    EXPECT_EQ(view.caption()->text(), "Creates the branch tolva/add-a-search-box from main in a new worktree at "
                                      "~/.tolva/worktrees/repo/add-a-search-box.");
    EXPECT_TRUE(view.createButton()->isEnabled());
    EXPECT_EQ(view.createButton()->toolTip(), "Create the task (Ctrl+Return)");
    snap(view, "new-task");

    // A typed branch takes the place of the derived one. Git allows no space in a branch name, so
    // this one is refused.
    QTest::keyClicks(view.branchField(), "my branch");
    EXPECT_EQ(view.caption()->text(), "“my branch” isn't a valid branch name.");
    EXPECT_EQ(view.caption()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(view.createButton()->isEnabled());
    QTest::keyClick(view.descriptionEditor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(view.isVisible()) << "Ctrl+Return does nothing while Create Task is disabled";
    snap(view, "new-task-invalid-branch");

    // With the field empty the name derived from the description counts again, and the same key
    // now creates the task.
    view.branchField()->clear();
    QTest::keyClick(view.descriptionEditor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(view.isVisible());
    // Waits until the task is listed and no task state is left, so the test doesn't end in the
    // middle of the creation. The deadline is the one set at the start.
    while ((model->tasks().isEmpty() || !model->taskStates().isEmpty()) && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->tasks().size(), 1);
    EXPECT_EQ(model->tasks()[0].branch, "tolva/add-a-search-box");
}

TEST_F(SheetViewsTest, AddProject) {
    for (const char* folder : {"Dev/src", "Dev/tools", "Documents", "Desktop"}) QDir().mkpath(path(folder));
    const Project docs = project("Docs", path("Documents"));
    auto model = loadedModel({docs});
    AddProjectView view(*model, std::nullopt, std::nullopt, std::nullopt);
    view.show();
    // Key events and focus handling depend on an active window, which a test window doesn't surely
    // become by itself.
    QApplication::setActiveWindow(&view);
    // A listing belongs to one parent folder. Comparing it with the parent in the current query
    // tells a fresh listing from the one left by earlier text, and the last round of events lets
    // the view take over the rows.
    const auto settle = [&] {
        QDeadlineTimer bound(std::chrono::minutes(2));
        while (!bound.hasExpired()) {
            const auto query = view.form().folderQuery();
            if (view.form().listing() && query && view.form().listing()->parent == query->parent) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
    };
    // Each row's name, its bold start marked as <b>…</b>.
    const auto rows = [&] {
        QStringList texts;
        // This name hides the projects model outside the lambda; in here it means the rows of the
        // folder list.
        const FolderListModel& model = view.folderList()->rows();
        for (int i = 0; i < model.rowCount(); ++i) {
            const QString name = model.index(i).data().toString();
            const int bold = model.index(i).data(FolderListModel::boldLengthRole).toInt();
            // For Desktop with a bold length of 1 this gives "<b>D</b>esktop"; with 0 the name
            // stands bare.
            texts.append(bold ? "<b>" + name.left(bold) + "</b>" + name.mid(bold) : name);
        }
        return texts;
    };
    settle();
    EXPECT_EQ(view.hint()->text(), "Pick a folder below, or type to filter. Tab completes.");
    EXPECT_EQ(view.folderField()->placeholderText(), "~/code/my-app");
    EXPECT_EQ(view.submitButton()->text(), "Add");
    EXPECT_FALSE(view.submitButton()->isEnabled());
    EXPECT_EQ(view.cancelButton()->text(), "Cancel");

    QTest::keyClicks(view.folderField(), "~/D");
    settle();
    EXPECT_EQ(rows(), (QStringList{"<b>D</b>esktop", "<b>D</b>ev", "<b>D</b>ocuments"}));
    // Adds "ev" to "~/D", which leaves Dev as the one match, so Tab can complete it with a closing
    // slash.
    QTest::keyClick(view.folderField(), Qt::Key_E);
    QTest::keyClick(view.folderField(), Qt::Key_V);
    QTest::keyClick(view.folderField(), Qt::Key_Tab);
    EXPECT_EQ(view.folderField()->text(), "~/Dev/");
    view.folderField()->undo();
    EXPECT_EQ(view.folderField()->text(), "~/Dev") << "completion is undoable like typing";
    // The undo took the slash away again, so Tab completes once more and the list moves on into
    // Dev.
    QTest::keyClick(view.folderField(), Qt::Key_Tab);
    settle();
    // Nothing is typed after the slash, so the whole folder shows, headed by the way up.
    EXPECT_EQ(rows(), (QStringList{"..", "src", "tools"}));
    EXPECT_EQ(view.nameField()->placeholderText(), "Dev");
    snap(view, "add-project");

    QTest::keyClick(view.folderField(), Qt::Key_Down);
    EXPECT_EQ(view.folderList()->rows().highlighted(), 0);
    // No settling is needed: the query still asks for ~/Dev/, whose listing is there, and only the
    // filter on it changes.
    QTest::keyClicks(view.folderField(), "s");
    QTest::keyClick(view.folderField(), Qt::Key_Down);
    EXPECT_EQ(rows(), QStringList{"<b>s</b>rc"});
    snap(view, "add-project-highlighted");
    // Removing the "s" brings ".." back as the first row, so Down highlights it and Return climbs
    // from ~/Dev/ to ~/.
    QTest::keyClick(view.folderField(), Qt::Key_Backspace);
    QTest::keyClick(view.folderField(), Qt::Key_Down);
    QTest::keyClick(view.folderField(), Qt::Key_Return);
    EXPECT_TRUE(view.isVisible()) << "Return chose the row, not Add";
    EXPECT_EQ(view.folderField()->text(), "~/") << "\"..\" climbs";

    // The path of the existing project, with a slash added. It is still recognised, so the sheet
    // offers to open it and locks the name.
    view.folderField()->setText("~/Documents/");
    EXPECT_EQ(view.submitButton()->text(), "Open");
    EXPECT_EQ(view.hint()->text(), "Already in the sidebar as “Docs”.");
    EXPECT_FALSE(view.nameField()->isEnabled());
    snap(view, "add-project-existing");
    // No row is highlighted this time, so Return submits the sheet.
    QTest::keyClick(view.folderField(), Qt::Key_Return);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(SheetViewsTest, AFolderHandedOverWithALineBreakInItsNameShowsItOnOneLine) {
    const QString folder = path("two\nlines");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto model = loadedModel({});
    AddProjectView view(*model, folder, std::nullopt, std::nullopt);
    view.show();
    QCoreApplication::processEvents();
    // The line break is shown as one visible symbol, U+240A. The form's own name below keeps the
    // real break, so the substitution is for display only.
    EXPECT_EQ(view.nameField()->placeholderText(), QStringLiteral("two\u240Alines"));
    EXPECT_EQ(view.form().defaultName(), "two\nlines") << "the project is still named after the folder";
    snap(view, "add-project-line-break");
}

TEST_F(SheetViewsTest, Welcome) {
    QList<Project> seven;
    // Counting from 1 puts "project 5" at index 4, the last that the welcome view has room to
    // list.
    for (int i = 1; i <= 7; ++i)
        seven.append(project(QStringLiteral("project %1").arg(i), path(QStringLiteral("p%1").arg(i))));
    seven[0].kind = Project::Kind::git;
    auto empty = loadedModel({});
    // The program's icon, as it sets it at its start, heads the column.
    QApplication::setWindowIcon(Platform::SymbolImage::applicationIcon());
    WelcomeView bare(*empty);
    bare.resize(700, 560);
    bare.show();
    // Asks for visibility relative to the view and skips labels without text, such as one that
    // holds just a picture.
    const auto texts = [](const QWidget& view) {
        QStringList shown;
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->isVisibleTo(&view) && !label->text().isEmpty()) shown.append(label->text());
        return shown;
    };
    EXPECT_EQ(texts(bare), (QStringList{"Welcome to Tolva", "Run coding agents side by side, each in its own terminal.",
                                        "Add Project…", "New Terminal", "Or drop a folder anywhere in this window."}));
    EXPECT_TRUE(
        std::ranges::any_of(bare.findChildren<QLabel*>(), [](QLabel* label) { return !label->pixmap().isNull(); }));
    snap(bare, "welcome-empty");
    // The height stays at 560 while the width changes, so the narrow pass makes the text wrap and
    // take more of it.
    for (const int width : {420, 700, 1400}) {
        SCOPED_TRACE(testing::Message() << "at " << width);
        bare.resize(width, 560);
        QCoreApplication::processEvents();
        const QList<WelcomeRow*> actions = bare.findChildren<WelcomeRow*>();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(crowding(*actions[0]->parentWidget()), "") << "the wrapped line and the actions each have their room";
    }

    auto model = loadedModel(seven);
    WelcomeView view(*model);
    view.resize(700, 760);
    view.show();
    const QList<WelcomeRow*> rows = view.findChildren<WelcomeRow*>();
    ASSERT_EQ(rows.size(), 2 + 5) << "two actions and the first five projects";
    // Rows 0 and 1 are the actions and rows 2 to 6 the projects, so the last row is the fifth
    // project; the sixth and seventh are left out.
    EXPECT_EQ(rows[6]->accessibleName(), "project 5");
    // An action has a faint fill at rest, a project row none.
    EXPECT_EQ(rows[0]->fillOpacity(), 0.055);
    EXPECT_EQ(rows[2]->fillOpacity(), 0.0);
    snap(view, "welcome");

    QTest::mouseClick(rows[0], Qt::LeftButton);
    // The click is recorded as a sheet on the model; the sheet itself isn't opened here.
    EXPECT_EQ(model->presentedSheet(), ProjectsSheet::addProject(std::nullopt, std::nullopt, std::nullopt));
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->sessions().isEmpty() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->sessions().size(), 1);
    EXPECT_EQ(model->sessions()[0].directory, home());

    write(path("file.txt"), "x");
    QDir().mkpath(path("dropped/one"));
    QDir().mkpath(path("dropped/two"));
    // Calls the view's drop handling directly, without a drag. The data lives only as long as the
    // call, so the view must take what it needs before returning.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        return view.drop(data);
    };
    EXPECT_FALSE(drop({QUrl::fromLocalFile(path("file.txt"))}));
    // One folder among the items is enough for the drop to be accepted; the file beside them is
    // passed over.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(path("file.txt")), QUrl::fromLocalFile(path("dropped/one")),
                      QUrl::fromLocalFile(path("dropped/two"))}));
    // The seven loaded projects and the two dropped folders make 9. They arrive after the drop has
    // returned, in the order of the URLs.
    while (model->projects().size() < 9 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->projects().size(), 9);
    EXPECT_EQ(model->projects()[7].name, "one");
    EXPECT_EQ(model->projects()[8].name, "two");
}

}  // namespace
