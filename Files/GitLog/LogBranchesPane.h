#pragma once

#include "Files/GitLog/GitLogController.h"
#include "TolvaCore/Project.h"

#include <QListWidget>

class SourceControlModel;

#include <memory>
#include <optional>

class QMenu;

// The left pane of the log: all branches, HEAD, then the local and the remote branches; the
// row selected is the log's branch filter. With a project a branch row's menu holds the
// branch's actions.
class LogBranchesPane final : public QListWidget {
    Q_OBJECT
public:
    static constexpr int tagRole = Qt::UserRole + 1;

    LogBranchesPane(std::shared_ptr<GitLogController> controller, std::optional<Project> project,
                    SourceControlModel& sourceControl, QWidget* parent = nullptr);

    // The row tag of a branch filter: "all", "head" or the full ref name.
    static QString tag(const GitLogFilter::Branch& branch);
    // The filter a chosen row's tag gives, none for no row (the filter keeps its branch).
    static std::optional<GitLogFilter::Branch> branch(const std::optional<QString>& tag, const GitBranchList& branches);
    // The menu a right click on the row opens; none for the fixed rows, the headers or without
    // a project.
    std::unique_ptr<QMenu> menuAt(int row);

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void showSelection();
    void selectionMoved();
    const GitBranchList::Branch* branchAt(QListWidgetItem* item) const;

    std::shared_ptr<GitLogController> controller_;
    std::optional<Project> project_;
    SourceControlModel& sourceControl_;
    bool isShowing_ = false;
};
