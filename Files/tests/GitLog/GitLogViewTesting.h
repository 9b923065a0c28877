/*
 * Wires git repositories made by a test to the models that a log view reads, and hands out
 * documents and views over them. The members stand in order of dependence: the monitor takes the
 * hosts and the executor, and the source control model takes the monitor, so each is built before
 * its user and destroyed after it. The waits in watched, finish and loaded go through settle,
 * which hands the fake executor to Testing::eventually.
 */
#pragma once

#include "GitLogTesting.h"
#include "LogHistoryStream.h"

#include "Files/Changes/ChangesMonitor.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/GitLog/GitHistoryModel.h"
#include "Files/GitLog/GitLogView.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "Files/tests/SourceControl/SourceControlTesting.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

namespace GitLogTesting {

// The models a log view reads, over repositories the test makes, on the fake clock.
struct LogViewFixture {
    LogRepositories repos;
    Platform::FakeMainExecutor executor;
    WorkspaceHosts hosts{[this] { return std::shared_ptr<WorkspaceHost>(repos.host); }};
    ChangesMonitor monitor{hosts, executor};
    SourceControlModel sourceControl{monitor, executor};
    GitHistoryModel history;
    QTemporaryDir settings;
    Platform::UserDefaults defaults{settings.filePath(QStringLiteral("defaults.ini"))};
    DocumentsModel documents;
    QList<Project> watching;

    template <class Condition>
    bool settle(Condition condition) {
        return Testing::eventually(executor, condition);
    }

    // A watched project of the folder, once its state is read.
    Project watched(const QString& folder) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = folder;
        project.path = repos.root(folder);
        // The monitor is given the whole list each time, so a project watched earlier is still in
        // it when a second one joins.
        watching << project;
        monitor.watch(watching);
        EXPECT_TRUE(settle([&] { return monitor.changes().contains(project.id); }));
        return project;
    }
    OpenDocument log(const QString& folder, const QUuid& workspace, const QString& path = {},
                     bool fileHistory = false) const {
        return {QUuid::createUuid(), workspace, DocumentTarget::log(repos.root(folder), path, fileHistory), false};
    }
    std::unique_ptr<GitLogView> view(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host) {
        return std::make_unique<GitLogView>(
            document, std::move(host), GitLogModels{history, sourceControl, monitor, defaults}, documents, executor);
    }
    // Waits for the operations under way and the reads after them.
    void finish() {
        EXPECT_TRUE(settle([&] { return sourceControl.running().isEmpty(); }));
    }
    // A controller that has not begun its first load is not loading either, so hasLoaded must hold
    // as well.
    bool loaded(const GitLogView& view) {
        return settle([&] { return view.controller()->hasLoaded() && !view.controller()->isLoading(); });
    }
};

}  // namespace GitLogTesting
