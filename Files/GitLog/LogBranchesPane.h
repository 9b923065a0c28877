#pragma once

#include "Files/GitLog/GitLogController.h"

#include <QListWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

// The left pane of the log: all branches, HEAD, then the local and the remote branches; the
// row selected is the log's branch filter.
class LogBranchesPane final : public QListWidget {
    Q_OBJECT
public:
    // Fills the menu of a branch row; none: the rows have no menu.
    using BranchActions = std::function<void(QMenu& menu, const GitBranchList::Branch& branch)>;
    static constexpr int tagRole = Qt::UserRole + 1;

    LogBranchesPane(std::shared_ptr<GitLogController> controller, BranchActions actions, QWidget* parent = nullptr);

    // The row tag of a branch filter: "all", "head" or the full ref name.
    static QString tag(const GitLogFilter::Branch& branch);
    // The filter a chosen row's tag gives, none for no row (the filter keeps its branch).
    static std::optional<GitLogFilter::Branch> branch(const std::optional<QString>& tag, const GitBranchList& branches);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void showSelection();
    void selectionMoved();
    const GitBranchList::Branch* branchAt(QListWidgetItem* item) const;

    std::shared_ptr<GitLogController> controller_;
    BranchActions actions_;
    bool isShowing_ = false;
};
