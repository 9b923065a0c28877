#pragma once

#include "Files/Changes/ChangesEnvironment.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class GitBranchesPopover;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QuietIconButton;
class SpinningArc;

// The top of a git project's changes: the branch, whose button opens the branches popover, a
// spinner while a push, update or fetch runs, the working tree's line counts, all changes
// together and the git log, and a line on how the branch stands against its upstream.
class BranchHeader final : public QWidget {
    Q_OBJECT
public:
    BranchHeader(ChangesEnvironment environment, std::function<void()> openAllChanges, std::function<void()> showLog,
                 QWidget* parent = nullptr);

    void setChanges(const GitChanges& changes, const Project& project);

    // While the branches popover is open, the popover.
    GitBranchesPopover* branches() const;
    void toggleBranches();

    QPushButton& branchButton() const { return *branch_; }
    // The branch's name, or "Detached HEAD", whole.
    const QString& branchName() const { return branchName_; }
    QWidget& trackingLine() const { return *tracking_; }
    QLabel& upstreamLabel() const { return *upstream_; }
    QLabel& countsLabel() const { return *counts_; }
    QuietIconButton& allChangesButton() const { return *allChanges_; }
    // The line counts shown, none without.
    QWidget* lineCounts() const { return lines_; }
    bool showsSpinner() const;

    // "↑2 ↓0" and "2 commits ahead of origin/main, 0 behind".
    static QString aheadBehind(const GitBranchStatus& tracking);
    static QString aheadBehindToolTip(const GitBranchStatus& tracking);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshRunning();
    void showBranchName();
    // The symbols and the name in the surrounding ink.
    void shade();

    ChangesEnvironment environment_;
    std::function<void()> showLog_;
    std::optional<Project> project_;
    std::optional<GitChanges> changes_;
    QString branchName_;
    QHBoxLayout* row_;
    QLabel* mark_;
    QPushButton* branch_;
    SpinningArc* spinner_;
    QWidget* lines_ = nullptr;
    QuietIconButton* allChanges_;
    QWidget* tracking_;
    QLabel* upstream_;
    QLabel* counts_;
    QPointer<GitBranchesPopover> branches_;
};
