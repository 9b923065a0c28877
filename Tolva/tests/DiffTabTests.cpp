/*
 * Runs a real window over a small git repository and checks that an open diff tab keeps its view
 * while the state around it changes. The fixture stages two changed files, puts the project's git
 * state in by hand, and builds the window on top. A test first gives the diff a layout, an open
 * fold and a note being written, then changes documents or git state directly and emits the
 * matching signal. Each step waits for the load to finish before comparing the view's pointer and
 * state with what was there before.
 */
#include "Files/Diff/DiffDocumentView.h"
#include "Platform/UserDefaults.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace root_test;

// A repository whose a.txt and b.txt changed since their commit, as a project of the window.
struct DiffTab {
    // Members are destroyed in reverse order, so the window goes before the defaults and the
    // fixture it refers to, and the repository folder goes last.
    GitTesting::Repositories repositories;
    Project app;
    std::unique_ptr<RootFixture> fixture;
    RootView* root = nullptr;
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<RootWindow> window;

    DiffTab() {
        repositories.repository("r", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
        repositories.write("r/a.txt", "a changed\n");
        repositories.write("r/b.txt", "b changed\n");
        app = makeProject(QStringLiteral("app"), repositories.path("r"));
        fixture = std::make_unique<RootFixture>(ProjectLibrary{{app}, {makeSession(app)}, {}});
        fixture->changes->reachable = repositories.host();
        fixture->changes->held.insert(app.id, changes(QStringLiteral("main")));
        fixture->load();
        root = &fixture->open();
        defaults =
            std::make_unique<Platform::UserDefaults>(fixture->directory.filePath(QStringLiteral("defaults.ini")));
        window = std::make_unique<RootWindow>(*root, *fixture->regions, *defaults);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        root->update();
    }
    // Describes a state without listing changed files. The branch name is what tests vary to tell
    // one state from the next, as "main" and then "moved".
    GitChanges changes(const QString& branch) const {
        GitChanges changes;
        changes.root = repositories.path("r");
        changes.branch = branch;
        changes.tracking.hasCommits = true;
        return changes;
    }
    DocumentTarget diffOf(const QString& path) const {
        return DocumentTarget::workingTree(repositories.path("r"), path, std::nullopt, false);
    }
    // The shown diff view once its load is in.
    DiffDocumentView* shownDiff() {
        DiffDocumentView* view = nullptr;
        // The view is looked up anew in each round, so a replaced one is noticed. A view that has
        // loaded once but is loading again does not count yet. If a minute passes, the expectation
        // fails and the result may be null, which is why callers check it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                root->update();
                view = window->findChild<DiffDocumentView*>();
                return view && view->loader().loaded() && !view->loader().isLoading();
            },
            60000));
        return view;
    }
    // The diff of a.txt revealed beside a tab of b.txt, side by side, its first fold open and a
    // note being written.
    struct Shown {
        DiffDocumentView* view;
        QUuid diff, other;
    };
    Shown diffWithState() {
        const OpenDocument diff = fixture->documents->add(diffOf("a.txt"), app.id, true);
        const OpenDocument other =
            fixture->documents->add(DocumentTarget::file(repositories.path("r"), "b.txt"), app.id, false);
        root->reveal(diff.id);
        DiffDocumentView* view = shownDiff();
        // The ids are still returned without a view, so the caller's own assertion ends the test
        // instead of a null pointer being used below.
        if (!view) return {nullptr, diff.id, other.id};
        view->chooseLayout(DiffLayout::sideBySide);
        // The part after "expand/" is the fold's key: this link leaves expanded() holding "0:1".
        view->openDiffLink(QUrl("tolva-diff://expand/0:1"));
        view->beginNote(0, 1, view->rendering().right());
        EXPECT_TRUE(view->draft().target().has_value());
        return {view, diff.id, other.id};
    }
    // Changes the target in the list entry itself, so the document keeps its id and place. Writing
    // to the list announces nothing, hence the signal by hand; it is emitted even when no entry
    // has the id.
    void retarget(const QUuid& document, const DocumentTarget& target) {
        for (OpenDocument& open : fixture->documents->list)
            if (open.id == document) open.target = target;
        emit fixture->documents->documentsChanged();
    }
};

TEST(DiffTab, TheDiffTakesNewChangesAndTargetsInPlace) {
    DiffTab tab;
    const auto [view, diff, other] = tab.diffWithState();
    ASSERT_TRUE(view);

    // Another tab showing something else now leaves the diff alone.
    tab.retarget(other, DocumentTarget::file(tab.repositories.path("r"), "a.txt"));
    // New changes of the project reach the same view.
    tab.fixture->changes->held.insert(tab.app.id, tab.changes(QStringLiteral("moved")));
    emit tab.fixture->changes->changesChanged();
    // The same pointer means the view was updated rather than rebuilt; the layout, fold and draft
    // checks below rest on that.
    ASSERT_EQ(tab.shownDiff(), view);
    EXPECT_EQ(view->loader().changes()->branch, "moved");
    EXPECT_EQ(view->layout(), DiffLayout::sideBySide);
    EXPECT_EQ(view->expanded(), QSet<QString>{"0:1"});
    EXPECT_TRUE(view->draft().target().has_value()) << "the note being written stays";

    // The preview tab following another file keeps the view and its layout; the folds go.
    tab.retarget(diff, tab.diffOf("b.txt"));
    ASSERT_EQ(tab.shownDiff(), view);
    EXPECT_EQ(view->loader().target().path, "b.txt");
    EXPECT_EQ(view->layout(), DiffLayout::sideBySide);
    EXPECT_TRUE(view->expanded().isEmpty());
    EXPECT_FALSE(view->draft().target().has_value());
}

TEST(DiffTab, AnotherTabChangingKindLeavesTheDiffsLayoutFoldsAndDraft) {
    DiffTab tab;
    const QString root = tab.repositories.path("r");
    const DiffTab::Shown shown = tab.diffWithState();
    DiffDocumentView* view = shown.view;
    ASSERT_TRUE(view);
    // A copy taken before the changes, to compare with the live draft after each of them.
    const auto draft = view->draft().target();

    const struct {
        const char* name;
        DocumentTarget target;
    } kinds[] = {
        {"a file becomes a log", DocumentTarget::log(root, "", false)},
        {"the log becomes a file again", DocumentTarget::file(root, "a.txt")},
    };
    // The cases share one window and build on each other: the second starts from the log that the
    // first left in the other tab.
    for (const auto& c : kinds) {
        tab.retarget(shown.other, c.target);
        ASSERT_EQ(tab.shownDiff(), view) << c.name;
        EXPECT_EQ(view->layout(), DiffLayout::sideBySide) << c.name;
        EXPECT_EQ(view->expanded(), QSet<QString>{"0:1"}) << c.name;
        EXPECT_EQ(view->draft().target(), draft) << c.name;
    }
}

}  // namespace
