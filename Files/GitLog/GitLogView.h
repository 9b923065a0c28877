#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/Documents/WindowDocuments.h"
#include "Files/GitLog/GitLogController.h"
#include "Files/GitLog/GitLogFilterBar.h"
#include "Files/GitLog/GitLogLoadKey.h"
#include "Files/GitLog/GitLogModels.h"
#include "Files/GitLog/GitLogTable.h"
#include "Files/GitLog/LogBranchesPane.h"
#include "Files/GitLog/PaneDivider.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/UserDefaults.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QStackedWidget;
class LogDetailsPane;
class PaneDivider;

// The document view of a git log: the filter bar, the failure banner, the branches pane, the
// commit table and the details pane around the document's controller. It decides when the
// controller loads and opens commits and their files as documents.
class GitLogView final : public QWidget, private GitLogFilterBar::Source {
    Q_OBJECT
public:
    static constexpr double branchesDefault = 170;
    static constexpr double detailsDefault = 300;
    static constexpr PaneDividerRange branchesRange{120, 360};
    static constexpr PaneDividerRange detailsRange{220, 640};
    static constexpr int centreMinimum = 200;

    struct PaneFit {
        bool branches = false;
        bool details = false;
        bool operator==(const PaneFit&) const = default;
    };
    // Which side panes fit beside the table at its minimum, for a view `width` wide: the
    // branches pane (`branches` its width, absent when not wanted) gives way first, then the details.
    static PaneFit fit(double width, std::optional<double> branches, double details);

    enum class Centre { notConnected, failed, progress, table, noCommits };

    GitLogView(OpenDocument document, std::shared_ptr<WorkspaceHost> host, GitLogModels models,
               WindowDocuments& documents, Platform::MainExecutor& executor = Platform::MainExecutor::main(),
               QWidget* parent = nullptr);

    const std::shared_ptr<GitLogController>& controller() const { return controller_; }
    Centre centre() const { return centre_; }
    GitLogTable& table() const { return *table_; }
    GitLogFilterBar& filterBar() const { return *filterBar_; }
    // The commit menu for the clicked commit and the commits the click applies to.
    std::vector<GitLogMenuEntry> menu(const GitCommit& clicked, const std::vector<GitCommit>& targets);
    // Opens the commit as a commit document once its details are at hand.
    void openCommit(const GitCommit& commit);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool showsBranches() const override;
    std::optional<GitChanges> changes() const;
    std::optional<Project> project() const;
    QString prefix() const;
    void loadIfDue();
    // The first page again, whatever the load key says.
    void reload();
    void reloadAfterOperation();
    void refreshCentre();
    void refreshTable();
    void refreshBanner();
    void refreshPanes();
    void openFile(const DocumentTarget& target, bool pinned);

    OpenDocument document_;
    std::shared_ptr<WorkspaceHost> host_;
    GitLogModels models_;
    WindowDocuments& documents_;
    Platform::UserDefaults& defaults_;
    std::shared_ptr<GitLogController> controller_;
    std::optional<GitLogLoadKey> loadKey_;
    bool operationRunning_ = false;
    Centre centre_ = Centre::progress;
    GitLogFilterBar* filterBar_;
    QWidget* bannerSlot_;
    QWidget* branches_;
    PaneDivider* branchesDivider_;
    PaneDivider* detailsDivider_;
    QStackedWidget* centreStack_;
    GitLogTable* table_;
    LogDetailsPane* details_;
    QString detailsPrefix_;
};
