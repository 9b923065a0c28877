#pragma once

#include "Files/Changes/CommitArea.h"
#include "Files/Changes/CommitMessageField.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Files/tests/SourceControl/SourceControlTesting.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

// A commit area in a shown window over the source control model of real repositories, with a
// login shell of its own.
struct CommitAreaFixture {
    SourceControlFixture git;
    QTemporaryDir folder;
    Platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ReviewNotesModel notes{std::make_shared<InMemoryReviewNoteStore>(), git.executor};
    ChangesEnvironment environment{git.monitor, git.model, notes, nullptr, defaults, InterfaceStyle::shared()};
    LoginShellEnvironment loginShell{{QStringLiteral("/bin/sh"), folder.path()}};
    QWidget window;
    CommitArea* area = new CommitArea(environment, loginShell, &window);
    Project project;

    explicit CommitAreaFixture(int width = 320) {
        window.resize(width, 260);
        area->setGeometry(0, 0, width, 260);
        window.show();
    }

    // "repo" with a.txt and b.txt committed, both changed since, shown in the area.
    void changedRepository() {
        git.repositories.repository("repo", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
        git.repositories.write("repo/a.txt", "a changed\n");
        git.repositories.write("repo/b.txt", "b changed\n");
        project = git.watched("repo");
        showChanges();
    }
    std::vector<LocalChange> changes() const { return git.monitor.changes().value(project.id).localChanges(); }
    void showChanges() { area->show(project, changes()); }
    // A pre-commit hook that prints the lines to its error output and refuses the commit.
    void refusingHook(const QStringList& lines) {
        QString script = QStringLiteral("#!/bin/sh\n");
        for (const QString& line : lines) script += QStringLiteral("echo '%1' >&2\n").arg(line);
        script += QStringLiteral("exit 1\n");
        const QString hook = QStringLiteral("repo/.git/hooks/pre-commit");
        git.repositories.write(hook, script.toUtf8());
        QFile::setPermissions(git.repositories.path(hook), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void type(const QString& text) {
        area->messageField().setFocus();
        QTest::keyClicks(&area->messageField(), text);
    }
    void click(QWidget& widget) { QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center()); }
    // Sets a commit option through the options menu, as the user does.
    void setOption(int index, bool on) {
        click(area->optionsButton());
        QAction* option = area->optionsMenu().actions().at(index);
        if (option->isChecked() != on) option->trigger();
        area->optionsMenu().close();
    }
    void finish() { git.finish(project); }
    QString log(const QString& format, const QString& revision = QStringLiteral("HEAD")) {
        return git.git("repo", {"log", "-1", "--format=" + format, revision});
    }
};
