/*
 * Renders a changes list over real git repositories and saves each window as a PNG file, once in a
 * dark and once in a light theme. A test builds its repository state through ChangesTestModels,
 * takes a Project from watched(), then opens a new ThemedList per theme over the same models. The
 * checks cover setting up and writing the file; no pixels are compared, so the pictures are for
 * the eye.
 */
#include "Files/Changes/ChangesListView.h"
#include "Files/Changes/NotesSection.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/tests/Changes/ChangesTesting.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Shot {
    QString theme;
    QString suffix;
};

// A list in a window of the theme, as the inspector shows it, saved for a look.
class ThemedList {
public:
    // Uses EXPECT_TRUE because a fatal ASSERT returns from its function in a way a constructor
    // does not allow. A failed step is recorded and construction goes on.
    ThemedList(ChangesTestModels& models, const Project& project, const QString& theme, QSize size) {
        EXPECT_TRUE(applyBuiltInPaneTheme(window, theme));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 8, 0, 0);
        view = new ChangesListView(models.environment(), models.loginShell, project, {}, &window);
        column->addWidget(view);
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void save(const QString& name) {
        // Lets pending layout and model updates reach the widgets before the grab.
        QCoreApplication::processEvents();
        QDir().mkpath(TOLVA_BUILD_DIR "/screenshots");
        EXPECT_TRUE(window.grab().save(QStringLiteral(TOLVA_BUILD_DIR "/screenshots/") + name + ".png"));
    }
    QWidget window;
    // A child of the window, which deletes it.
    ChangesListView* view;
};

const std::vector<Shot> shots = {{"Default Dark", "dark"}, {"Gruvbox Light", "light"}};

}  // namespace

TEST(ChangesScreenshot, TreeHeaderAndNotes) {
    ChangesTestModels models;
    auto& repositories = models.git.repositories;
    repositories.git("", {"init", "-q", "--bare", "origin.git"});
    repositories.repository("r", {{"src/app/main.c", "1\n2\n3\n"},
                                  {"src/app/view.c", "v\n"},
                                  {"docs/old.md", "o\n"},
                                  {"README.md", "r\n"},
                                  {"gone.txt", "g\n"}});
    models.git.git("r", {"remote", "add", "origin", repositories.path("origin.git")});
    models.git.git("r", {"push", "-q", "-u", "origin", "main"});
    // Committed after the push, so main is one commit ahead of its upstream.
    repositories.write("r/README.md", "r\nmore\n");
    models.git.git("r", {"commit", "-qam", "ahead"});
    repositories.write("r/src/app/main.c", "1\ntwo\n3\n4\n");
    repositories.write("r/src/app/view.c", "view\n");
    // Both git mv and git rm stage their change, unlike the plain writes above.
    models.git.git("r", {"mv", "docs/old.md", "docs/guide.md"});
    models.git.git("r", {"rm", "-q", "gone.txt"});
    repositories.write("r/scratch/todo.txt", "t\n");
    repositories.write("r/scratch/plan.txt", "p\n");
    const Project project = models.git.watched("r");
    const QString main = QStringLiteral("src/app/main.c");
    models.notes.add({QUuid::createUuid(), main, 2, 2, "Why two as a word?", QDateTime::currentDateTimeUtc()},
                     project.id);
    models.notes.add({QUuid::createUuid(), main, 4, 4, "A new last line", QDateTime::currentDateTimeUtc()}, project.id);
    for (const Shot& shot : shots) {
        ThemedList list(models, project, shot.theme, {340, 560});
        list.view->list().click("f:src/app/view.c", Qt::NoModifier);
        const auto view = std::find_if(list.view->list().rows().cbegin(), list.view->list().rows().cend(),
                                       [](const auto& row) { return row.id == "f:src/app/view.c"; });
        // Sets the state rather than toggling it, so the second theme also ends unchecked although
        // the models are shared.
        list.view->list().setChecked(*view, false);
        list.view->notes().header().setExpanded(true);
        list.save("changes-list-" + shot.suffix);
    }
}

TEST(ChangesScreenshot, AMergeAndTheEmptyStates) {
    ChangesTestModels models;
    models.git.repositories.diverged();
    models.git.git("r", {"merge", "-q", "other"}, true);
    const Project merging = models.git.watched("r");
    models.git.repositories.repository("clean", {{"a", "a\n"}});
    const Project clean = models.git.watched("clean");
    ASSERT_TRUE(QDir().mkpath(models.git.repositories.path("plain")));
    const Project plain = models.git.watched("plain");
    for (const Shot& shot : shots) {
        // The temporary lives to the end of the statement, so each window is gone before the next
        // opens.
        ThemedList(models, merging, shot.theme, {340, 320}).save("changes-merge-" + shot.suffix);
        ThemedList(models, clean, shot.theme, {340, 200}).save("changes-clean-" + shot.suffix);
        ThemedList(models, plain, shot.theme, {340, 360}).save("changes-not-a-repository-" + shot.suffix);
    }
}
