#pragma once

#include "TolvaCore/Git/GitLogFilter.h"
#include "TolvaCore/Git/GitRecords.h"

#include <QFrame>

#include <functional>

class BranchRowsModel;
class ChoiceList;
class QModelIndex;

// The log's branch menu: "All", "HEAD (Current Branch)", then the local and the remote
// branches in their list order under "Local" and "Remote", each section only when it has
// branches. One list of painted rows in a popup, so tens of thousands of branches open at
// once. The pointer and the keys move its current row; a click or Return chooses it, closing
// the menu first; Escape or a click elsewhere closes it.
class LogBranchChooser final : public QFrame {
    Q_OBJECT
public:
    LogBranchChooser(GitBranchList branches, std::function<void(const GitLogFilter::Branch&)> choose, QWidget* parent);

    // Shown below the button, within its screen; deleted once closed.
    void open(const QWidget& button);

private:
    static constexpr int widest = 480;
    static constexpr int tallest = 460;

    void choose(const QModelIndex& index);
    // As wide as its widest entry, measured over the longest names only, and as tall as its
    // rows, within the bounds.
    QSize fittingSize(int atLeast) const;

    GitBranchList branches_;
    std::function<void(const GitLogFilter::Branch&)> choose_;
    ChoiceList* list_;
    BranchRowsModel* rows_;
};
