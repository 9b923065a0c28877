#pragma once

#include "Files/GitLog/GitLogController.h"
#include "Platform/Async/MainExecutor.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QMenu;
class QToolButton;
class QHBoxLayout;
class QuietIconButton;

// The top row of the log: the branches toggle, the search field, the branch, user and date
// menus, the path chip, the loading mark and Refresh. It edits the controller's filter; the
// text reaches it 0.4 seconds after the last key, or at once on Return.
class GitLogFilterBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto debounce = std::chrono::milliseconds(400);
    static constexpr int authorLimit = 30;

    // What the bar asks of the log; left out, the branches pane is taken as hidden.
    class Source {
    public:
        virtual ~Source() = default;
        virtual bool showsBranches() const { return false; }
    };

    struct Actions {
        std::function<void()> toggleBranches;
        std::function<void()> refresh;
    };

    // The source outlives the bar.
    GitLogFilterBar(std::shared_ptr<GitLogController> controller, const Source& source, Actions actions,
                    Platform::MainExecutor& executor = Platform::MainExecutor::main(), QWidget* parent = nullptr);

    // The authors of the loaded commits, most commits first, ties in plain text order, at most 30.
    static QStringList authors(const std::vector<GitCommit>& commits);
    // The menus' button titles.
    static QString branchTitle(const GitLogFilter::Branch& branch);
    static QString authorTitle(const std::optional<QString>& author);
    static QString sinceTitle(const std::optional<GitLogFilter::Since>& since);

    QLineEdit& searchField() const { return *search_; }

private:
    void refreshControls();
    void textEdited();
    void edit(const std::function<void(GitLogFilter&)>& change);
    void openBranchChooser();
    void fillAuthorMenu(QMenu* menu);
    void fillSinceMenu(QMenu* menu);

    std::shared_ptr<GitLogController> controller_;
    const Source& source_;
    Actions actions_;
    Platform::MainExecutor& executor_;
    Platform::ScheduledAction pending_;
    QuietIconButton* branchesToggle_;
    QLineEdit* search_;
    QToolButton* branch_;
    QToolButton* author_;
    QToolButton* since_;
    QWidget* chip_;
    QWidget* spinner_;
};
