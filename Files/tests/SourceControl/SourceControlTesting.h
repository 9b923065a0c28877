#pragma once

#include "Files/Changes/ChangesMonitor.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "TestSupport/Patience.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

// Ten numbered lines with the first and the last given: two changes of them merge cleanly.
inline QByteArray numberedLines(const QString& first, const QString& last) {
    QStringList all{first};
    for (int line = 2; line < 10; ++line) all << QString::number(line);
    all << last;
    return (all.join(u'\n') + u'\n').toUtf8();
}

// The source control model over a changes monitor on the fake clock, with this machine's host
// for every project unless a test gives its own.
struct SourceControlFixture {
    Platform::FakeMainExecutor executor;
    GitTesting::Repositories repositories;
    std::shared_ptr<WorkspaceHost> host = std::make_shared<LocalWorkspaceHost>();
    int hostsAsked = 0;
    WorkspaceHosts hosts{[this] {
        ++hostsAsked;
        return host;
    }};
    ChangesMonitor monitor{hosts, executor};
    SourceControlModel model{monitor, executor};

    // Runs the event loop and the fake clock's posted work until the condition holds.
    template <class Condition>
    bool settle(Condition condition) {
        return Testing::eventually(executor, condition);
    }

    QList<Project> watching;

    // A project of the folder, watched with the others until its first read is in.
    Project watched(const QString& folder) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = folder;
        project.path = repositories.path(folder);
        watching << project;
        monitor.watch(watching);
        EXPECT_TRUE(settle([&] { return monitor.state(project.id).kind != ChangesState::Kind::loading; }));
        return project;
    }
    // Waits for the project's operation and the read after it.
    void finish(const Project& project) {
        EXPECT_TRUE(settle([&] { return !model.isRunning(project.id); }));
    }
    QString git(const QString& folder, const QStringList& arguments, bool mayFail = false) {
        return QString::fromUtf8(repositories.git(folder, arguments, mayFail)).trimmed();
    }
    // "repo" on main, whose a.txt feature changes on its first line and the working tree on
    // its last: checking feature out would overwrite the change, carrying it across merges.
    void featureAndALocalChange() {
        repositories.repository("repo", {{"a.txt", numberedLines("1", "10")}});
        git("repo", {"checkout", "-q", "-b", "feature"});
        repositories.write("repo/a.txt", numberedLines("one", "10"));
        git("repo", {"commit", "-qam", "feature"});
        git("repo", {"checkout", "-q", "main"});
        repositories.write("repo/a.txt", numberedLines("1", "ten"));
    }
};
