#pragma once

#include "Files/GitDialogs/GitDialogView.h"
#include "Files/tests/SourceControl/SourceControlTesting.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QPushButton>
#include <QTest>

#include <memory>

// A git dialog shown off screen over the real source control model, in repositories made
// by the test. Closing it counts a dismissal.
struct DialogFixture : SourceControlFixture {
    QTemporaryDir settings;
    Platform::UserDefaults defaults{settings.filePath(QStringLiteral("defaults.ini"))};
    int dismissed = 0;
    std::unique_ptr<GitDialogView> view;

    // The dialog as built, before any event reached it.
    template <class Dialog = GitDialogFrame>
    Dialog& build(const Project& project, GitDialog::Case shown) {
        view = std::make_unique<GitDialogView>(GitDialog{project, std::move(shown)},
                                               GitDialogContext{model, defaults, [this] { ++dismissed; }});
        ViewEnvironment::setStandardInk(*view);
        auto* dialog = dynamic_cast<Dialog*>(view->content());
        EXPECT_TRUE(dialog);
        return *dialog;
    }
    // The dialog built and shown.
    template <class Dialog = GitDialogFrame>
    Dialog& open(const Project& project, GitDialog::Case shown) {
        Dialog& dialog = build<Dialog>(project, std::move(shown));
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return dialog;
    }
    // Types into the focused widget, as the user does.
    void type(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Return, then the operation and the read after it.
    void confirm(QWidget* focus, const Project& project) {
        QTest::keyClick(focus, Qt::Key_Return);
        finish(project);
    }
    // A picture of the dialog, to be looked at.
    void snap(const QString& name) {
        // For the picture only, nothing is asserted on it: the layout and the controls' easings settle.
        QTest::qWait(300);
        snapWidget(*view, name);
    }
    // The commit at the revision, with its subject.
    GitCommit commitOf(const QString& folder, const QString& revision = QStringLiteral("HEAD")) {
        GitCommit commit;
        commit.hash = git(folder, {"rev-parse", revision});
        commit.subject = git(folder, {"log", "-1", "--format=%s", revision});
        return commit;
    }
};

inline GitBranchList::Branch branchNamed(const QString& name, const QString& refname) {
    GitBranchList::Branch branch;
    branch.name = name;
    branch.refname = refname;
    return branch;
}
