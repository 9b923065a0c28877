/*
 * Adapts the application's changes monitor and source control model to the interfaces a window
 * reads. Calls go straight through to the model behind each class. Both classes hold references
 * and own neither model, so the models must outlive them.
 */
#pragma once

#include "Files/Changes/ChangesMonitor.h"
#include "Files/GitLog/GitHistoryModel.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "Tolva/Window/WindowNeighbours.h"

// A window's changes: the application's changes monitor.
class MonitoredChanges final : public WindowChanges {
public:
    explicit MonitoredChanges(ChangesMonitor& monitor);

    const QHash<QUuid, GitChanges>& changes() const override { return monitor_.changes(); }
    std::shared_ptr<WorkspaceHost> host(const Project& project) const override {
        return monitor_.hosts().host(project);
    }
    // Looked up by id alone, so a project value with other fields out of date still finds its
    // state.
    ChangesState state(const Project& project) const override { return monitor_.state(project.id); }
    void watch(const QList<Project>& projects) override { monitor_.watch(projects); }

private:
    ChangesMonitor& monitor_;
};

// A window's git: the source control model and, in the application, the git log of documents.
class SourceControlGit final : public WindowGit {
public:
    // Without log models the window has no git log: logModels() returns none and prune() does
    // nothing.
    explicit SourceControlGit(SourceControlModel& model, std::optional<GitLogModels> log = std::nullopt)
        : model_(model), log_(log) {}

    void present(const GitDialog& dialog) override { model_.setDialog(dialog); }
    SourceControlModel& model() const override { return model_; }
    void requestCommitFocus(const Project& project) override { model_.requestCommitFocus(project.id); }
    void fetch(const Project& project) override { model_.fetch(project); }
    void prune(const QSet<QUuid>& documents) override {
        if (log_) log_->history.prune(documents);
    }
    std::optional<GitLogModels> logModels() const override { return log_; }

private:
    SourceControlModel& model_;
    std::optional<GitLogModels> log_;
};
